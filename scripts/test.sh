#!/usr/bin/env bash
# Sets everything up and runs every test: the C++ suite (plain and under
# AddressSanitizer/UndefinedBehaviorSanitizer), a bounded run of each fuzz
# target; then it builds the sdist and the wheels and runs the Python suite
# against each installed wheel (Python 3.12, and 3.13 when present).
# FUZZ_SECONDS sets the length of each fuzz run.
source "$(dirname "$0")/setup.sh"
source "$(dirname "$0")/fuzz_targets.sh"
source "$(dirname "$0")/zig_toolchain.sh"
ensure_debian_packages /usr/include/gtest/gtest.h:libgtest-dev
ensure_fuzz_packages
make_venv "$ROOT/requirements-build.txt"
JOBS="$(nproc 2>/dev/null || echo 2)"
CMAKE="$VENV/bin/cmake"

run_cpp_suite() {
  local dir="$ROOT/build/$1"; shift
  echo "==> C++ tests ($(basename "$dir"))"
  "$CMAKE" -S "$ROOT" -B "$dir" -G Ninja -DBRINDLEX_TESTS=ON -DBRINDLEX_PYTHON=OFF "$@" >/dev/null
  "$CMAKE" --build "$dir" -j "$JOBS"
  (cd "$dir" && "$VENV/bin/ctest" --output-on-failure -j "$JOBS")
}

# Zig's C++ runtime, which the wheel builds need first, takes minutes on one
# core: it is built from the start at idle priority, on whatever core the
# steps before the wheels leave free (links, test runs, package installs).
mkdir -p "$ROOT/build"
WARM_LOG="$ROOT/build/zig-warm.log"
(command -v chrt >/dev/null && chrt --idle -p 0 "$BASHPID" >/dev/null 2>&1
 warm_zig_cache "$ROOT/build/zig-warm") >"$WARM_LOG" 2>&1 &
WARM_PID="$!"

run_cpp_suite tests -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_cpp_suite tests-sanitized -DCMAKE_BUILD_TYPE=Debug -DBRINDLEX_SANITIZE=ON

# Each target starts from the seeds in tests/fuzz/corpus/<target>; what it
# finds goes to a scratch corpus under build/. A target runs on one core, so
# they run JOBS at a time, each for the whole of its time.
fuzz_one() {
  local target="$1"
  rm -rf "$FUZZ_DIR/corpus-$target" "$FUZZ_DIR/artifacts-$target"
  run_fuzz_target "$target" "${FUZZ_SECONDS:-20}" "$FUZZ_DIR/corpus-$target" \
    "$FUZZ_DIR/artifacts-$target" "$FUZZ_DIR/fuzz_$target.log"
}

run_fuzz_targets() {
  local target i status=0 pids=() names=()
  echo "==> fuzz targets (${FUZZ_SECONDS:-20} s each, $JOBS at a time)"
  build_fuzz_targets
  for target in "${FUZZ_TARGETS[@]}"; do
    # Wait for a free core.
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
    fuzz_one "$target" &
    pids+=("$!")
    names+=("$target")
  done
  for i in "${!pids[@]}"; do
    target="${names[$i]}"
    echo "--> fuzz_$target"
    if wait "${pids[$i]}"; then
      fuzz_summary "$FUZZ_DIR/fuzz_$target.log"
    else
      tail -n 60 "$FUZZ_DIR/fuzz_$target.log"
      echo "fuzz_$target failed; input in $FUZZ_DIR/artifacts-$target" >&2
      status=1
    fi
  done
  return "$status"
}
run_fuzz_targets

# The Python suite runs against the release files as users get them: the
# sdist, wheels built from it for Python 3.12 (and 3.13 when present), each
# installed into a fresh environment.
wait "$WARM_PID" || echo "==> warming Zig's cache failed (the wheel builds do it themselves):" \
  "$(tail -n 3 "$WARM_LOG")"
bash "$ROOT/scripts/build_dist.sh"
bash "$ROOT/scripts/check_wheel.sh"
