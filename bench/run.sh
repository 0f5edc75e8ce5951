#!/usr/bin/env bash
# The benchmark suite in one command: sets up like scripts/setup.sh, installs
# the benchmark-only dependencies (lxml, matplotlib and the pugixml binding
# from PyPI; pugixml and Google Benchmark from Debian), builds the module and
# the C++ core benchmark,
# then runs bench/suite.py and bench/bench_processes.py (start-up and the
# table command as whole processes). Arguments go to suite.py: real XML files
# to add, --quick for fewer repetitions (both scripts), --no-large to leave out
# the 200 MB document.
#
#     bash bench/run.sh [FILE.xml ...] [--quick] [--no-large]
source "$(dirname "$0")/../scripts/setup.sh"
ensure_debian_packages /usr/include/pugixml.hpp:libpugixml-dev \
  /usr/include/benchmark/benchmark.h:libbenchmark-dev
make_venv
"$VENV_PY" -m pip install -q --disable-pip-version-check "lxml>=5" matplotlib pugixml
install_module

BUILD="$ROOT/build/bench"
echo "==> building the C++ core benchmark"
"$VENV/bin/cmake" -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEX_BENCH=ON >/dev/null
"$VENV/bin/cmake" --build "$BUILD" -j 2 >/dev/null

# Generate the documents once (they are cached under bench/data), so that the
# core benchmark runs over the very bytes the suite uses.
"$VENV_PY" - <<PY
import sys
sys.argv = ["suite.py"] + """$*""".split()
sys.path.insert(0, "$ROOT/bench")
import suite
for name, generator, size, *_ in suite.GENERATED:
    if "--no-large" in sys.argv and size > 100 * suite.MB:
        continue
    suite.generated_document(name, generator, size)
PY
CORE_FILES=()
for f in "$ROOT"/bench/data/*.xml "$@"; do
  case "$f" in
    -*) ;;
    *200000000.xml) [[ " $* " == *" --no-large "* ]] || CORE_FILES+=("$f") ;;
    *) [ -f "$f" ] && CORE_FILES+=("$f") ;;
  esac
done
echo "==> C++ core: shred against pugixml and a memchr pass"
# Repetitions in random order across benchmarks: the machine's speed drifts.
"$BUILD/brindlex_core_bench" --benchmark_min_time=0.2 --benchmark_repetitions=7 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$BUILD/core.json" --benchmark_out_format=json "${CORE_FILES[@]}"

echo "==> Python: Brindlex, lxml and ElementTree"
"$VENV_PY" "$ROOT/bench/suite.py" --core-json "$BUILD/core.json" "$@"

echo "==> whole processes: start-up and the table command, against lxml"
if [[ " $* " == *" --quick "* ]]; then
  "$VENV_PY" "$ROOT/bench/bench_processes.py" --quick
else
  "$VENV_PY" "$ROOT/bench/bench_processes.py"
fi
