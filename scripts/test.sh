#!/usr/bin/env bash
# Sets everything up and runs every test: the C++ suite (plain and under
# AddressSanitizer/UndefinedBehaviorSanitizer), a bounded run of each fuzz
# target and the Python suite; then it builds the sdist and the wheels and runs
# the Python suite against each installed wheel (Python 3.12, and 3.13 when
# present). FUZZ_SECONDS sets the length of each fuzz run.
source "$(dirname "$0")/setup.sh"
ensure_debian_packages /usr/include/gtest/gtest.h:libgtest-dev \
  /usr/bin/clang++:clang \
  /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a:libclang-rt-14-dev
make_venv
JOBS="$(nproc 2>/dev/null || echo 2)"
CMAKE="$VENV/bin/cmake"

run_cpp_suite() {
  local dir="$ROOT/build/$1"; shift
  echo "==> C++ tests ($(basename "$dir"))"
  "$CMAKE" -S "$ROOT" -B "$dir" -G Ninja -DBRINDLEX_TESTS=ON -DBRINDLEX_PYTHON=OFF "$@" >/dev/null
  "$CMAKE" --build "$dir" -j "$JOBS"
  (cd "$dir" && "$VENV/bin/ctest" --output-on-failure -j "$JOBS")
}

run_cpp_suite tests -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_cpp_suite tests-sanitized -DCMAKE_BUILD_TYPE=Debug -DBRINDLEX_SANITIZE=ON

# Each target starts from the seeds in tests/fuzz/corpus/<target>; what it
# finds goes to a scratch corpus under build/. Any crash, leak, sanitizer
# report, slow unit (-timeout) or memory blow-up (-rss_limit_mb) fails the run.
run_fuzz_targets() {
  local dir="$ROOT/build/fuzz" target max_len
  echo "==> fuzz targets (${FUZZ_SECONDS:-60} s each)"
  "$CMAKE" -S "$ROOT" -B "$dir" -G Ninja -DBRINDLEX_FUZZ=ON -DBRINDLEX_PYTHON=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  "$CMAKE" --build "$dir" -j "$JOBS"
  for target in parse xpath validate extract; do
    max_len=8192
    [ "$target" = xpath ] && max_len=1024
    rm -rf "$dir/corpus-$target" "$dir/artifacts-$target"
    mkdir -p "$dir/corpus-$target" "$dir/artifacts-$target"
    echo "--> fuzz_$target"
    "$dir/fuzz_$target" -dict="$ROOT/tests/fuzz/xml_xpath.dict" -max_len="$max_len" \
      -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/artifacts-$target/" \
      "$dir/corpus-$target" "$ROOT/tests/fuzz/corpus/$target" 2>"$dir/fuzz_$target.log" \
      || { tail -n 60 "$dir/fuzz_$target.log"; echo "fuzz_$target failed; input in $dir/artifacts-$target" >&2; return 1; }
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units)' "$dir/fuzz_$target.log" || true
  done
}
run_fuzz_targets

install_module
echo "==> Python tests"
cd "$ROOT"
"$VENV_PY" -m pytest -q tests/python

# The release files as users get them: the sdist, wheels built from it for
# Python 3.12 (and 3.13 when present), each installed into a fresh environment
# and run against the Python suite there.
bash "$ROOT/scripts/build_dist.sh"
bash "$ROOT/scripts/check_wheel.sh"
