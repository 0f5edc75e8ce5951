// The C++ core alone against pugixml on the same bytes, with a single memchr
// pass for '<' as the floor no parser can go below. Each XML file named on the
// command line gets four benchmarks, reported in bytes per second:
//
//   core_bench [--benchmark_...] FILE.xml...
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/shred.h"

namespace {

std::string read_whole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Without a slash the whole path is the name. For "data/a.xml" the slash is at 4, so substr(5)
// gives "a.xml".
std::string base_name(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The table is built and destroyed inside the timed loop, so each iteration also pays for
// releasing its memory. DoNotOptimize keeps the compiler from dropping the result as unused.
void shred_bytes(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    brindlex::NodeTable table = brindlex::shred(text->data(), text->size());
    benchmark::DoNotOptimize(table.count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

// The document is local to the iteration, so its teardown is timed as in shred_bytes. load_buffer
// parses a private copy of the const input, which leaves the text intact for the next iteration.
void pugixml_parse(benchmark::State& state, const std::string* text, unsigned options) {
  for (auto _ : state) {
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(text->data(), text->size(), options);
    benchmark::DoNotOptimize(result.status);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

void memchr_pass(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    std::size_t found = 0;
    const char* p = text->data();
    const char* end = p + text->size();
    // Each search resumes one past the last hit and stops on null, also when no bytes are left. In
    // "<a><b/>" the hits are at 0 and 3, so found ends at 2.
    while (const void* hit = std::memchr(p, '<', static_cast<std::size_t>(end - p))) {
      ++found;
      p = static_cast<const char*>(hit) + 1;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}

}  // namespace

int main(int argc, char** argv) {
  // Must precede the argc test: it takes the flags it recognises out of argv and lowers argc.
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [--benchmark_...] FILE.xml...\n", argv[0]);
    return 2;
  }
  // The texts live until the benchmarks have run.
  std::vector<std::string> texts(static_cast<std::size_t>(argc - 1));
  // A separate pass, so that a bad option ends the run before any file is read.
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "unknown option: %s\n", argv[i]);
      return 2;
    }
  }
  for (int i = 1; i < argc; ++i) {
    // The benchmarks keep this pointer; the vector has its full size already and never
    // reallocates, so it stays valid.
    std::string* text = &texts[static_cast<std::size_t>(i - 1)];
    *text = read_whole(argv[i]);
    std::string name = base_name(argv[i]);
    benchmark::RegisterBenchmark(("shred/" + name).c_str(), shred_bytes, text)->UseRealTime();
    benchmark::RegisterBenchmark(("pugixml_default/" + name).c_str(), pugixml_parse, text,
                                 pugi::parse_default)->UseRealTime();
    benchmark::RegisterBenchmark(("pugixml_minimal/" + name).c_str(), pugixml_parse, text,
                                 pugi::parse_minimal)->UseRealTime();
    benchmark::RegisterBenchmark(("memchr/" + name).c_str(), memchr_pass, text)->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
