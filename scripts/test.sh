#!/usr/bin/env bash
# Sets everything up and runs every test: the C++ suite (plain and under
# AddressSanitizer/UndefinedBehaviorSanitizer) and the Python suite.
source "$(dirname "$0")/setup.sh"
ensure_debian_packages /usr/include/gtest/gtest.h:libgtest-dev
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

install_module
echo "==> Python tests"
cd "$ROOT"
"$VENV_PY" -m pytest -q tests/python
