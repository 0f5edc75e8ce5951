#!/usr/bin/env bash
# Long fuzzing: scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Runs each target (all of them by default) for SECONDS (600 unless given),
# one after the other, then merges the inputs that reached new coverage into
# its seed corpus in tests/fuzz/corpus/<target> (-merge=1 keeps only inputs
# that add coverage to what the seeds already reach) and prints the final
# statistics. A crash stops nothing: the other targets still run, the
# crashing input is left under build/fuzz/long/artifacts-<target> and the
# script exits non-zero at the end.
source "$(dirname "$0")/setup.sh"
source "$(dirname "$0")/fuzz_targets.sh"
SECONDS_PER_TARGET="${1:-600}"
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=("${FUZZ_TARGETS[@]}")

ensure_fuzz_packages
make_venv "$ROOT/requirements-build.txt"
JOBS="$(nproc 2>/dev/null || echo 2)"
build_fuzz_targets

LONG="$FUZZ_DIR/long"
failed=()
for target in "${TARGETS[@]}"; do
  corpus="$LONG/corpus-$target"
  artifacts="$LONG/artifacts-$target"
  log="$LONG/fuzz_$target.log"
  rm -rf "$corpus" "$artifacts"
  echo "==> fuzz_$target for $SECONDS_PER_TARGET s"
  if ! run_fuzz_target "$target" "$SECONDS_PER_TARGET" "$corpus" "$artifacts" "$log"; then
    tail -n 60 "$log"
    echo "fuzz_$target failed; input in $artifacts" >&2
    failed+=("$target")
  fi
  fuzz_summary "$log"
  echo "--> merging into tests/fuzz/corpus/$target"
  "$FUZZ_DIR/fuzz_$target" -merge=1 -timeout=10 -rss_limit_mb=2048 \
    "$ROOT/tests/fuzz/corpus/$target" "$corpus" 2>"$LONG/merge_$target.log"
  grep -E 'MERGE-OUTER: [0-9]+ new files' "$LONG/merge_$target.log" || tail -n 5 "$LONG/merge_$target.log"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
