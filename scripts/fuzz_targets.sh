# Sourced by test.sh and fuzz.sh (after setup.sh): building the libFuzzer
# targets and running one of them.

FUZZ_DIR="$ROOT/build/fuzz"
FUZZ_TARGETS=(parse scan split xpath xpath_grammar validate extract stream_blocks)

ensure_fuzz_packages() {
  ensure_debian_packages /usr/bin/clang++:clang \
    /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a:libclang-rt-14-dev
}

build_fuzz_targets() {
  "$VENV/bin/cmake" -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DBRINDLEX_FUZZ=ON -DBRINDLEX_PYTHON=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  "$VENV/bin/cmake" --build "$FUZZ_DIR" -j "${JOBS:-2}"
}

# run_fuzz_target TARGET SECONDS CORPUS ARTIFACTS LOG [libFuzzer flags...]
# Runs TARGET for SECONDS from the seeds in tests/fuzz/corpus/TARGET, adding
# what it finds to the scratch CORPUS. Any crash, leak, sanitizer report, slow
# unit (-timeout) or memory blow-up (-rss_limit_mb) fails it; the input is
# then in ARTIFACTS.
run_fuzz_target() {
  local target="$1" seconds="$2" corpus="$3" artifacts="$4" log="$5"
  shift 5
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
  case "$target" in
    # The grammar target reads its input as a stream of choices, not as text.
    xpath_grammar) options+=(-max_len=1024) ;;
    xpath) options+=(-max_len=1024 -dict="$ROOT/tests/fuzz/xml_xpath.dict") ;;
    *) options+=(-max_len=8192 -dict="$ROOT/tests/fuzz/xml_xpath.dict") ;;
  esac
  mkdir -p "$corpus" "$artifacts"
  "$FUZZ_DIR/fuzz_$target" "${options[@]}" "$@" -artifact_prefix="$artifacts/" \
    "$corpus" "$ROOT/tests/fuzz/corpus/$target" 2>"$log"
}

# The last coverage line and the final statistics of a run's log.
fuzz_summary() {
  grep -E '^#[0-9]+[[:space:]]+(DONE|NEW|REDUCE|pulse|INITED)' "$1" | tail -n 1 || true
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$1" || true
}
