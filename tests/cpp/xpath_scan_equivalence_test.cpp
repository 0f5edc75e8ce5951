// Tables from the parser take index-scan shortcuts for "//" steps; a table
// that does not promise contiguous subtrees is evaluated the plain way. Both
// must list the same nodes in the same order, duplicates included.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "document/shred.h"
#include "xpath/query.h"

namespace brindlex::xpath {
namespace {

std::string random_document(std::mt19937& rng, int elements) {
  const char* names[] = {"a", "b", "c"};
  std::string out = "<r>";
  int depth = 1;
  for (int i = 0; i < elements; ++i) {
    switch (rng() % 5) {
      case 0:
      case 1:
        out += std::string("<") + names[rng() % 3] + (rng() % 2 ? " x='1'" : " x='2' y='3'") + ">";
        ++depth;
        break;
      case 2:
        if (depth > 1) {
          out += "</e>";
          --depth;
        }
        break;
      case 3:
        out += std::string("<") + names[rng() % 3] + "/>";
        break;
      default:
        out += rng() % 2 ? "text" : " ";
    }
  }
  return out;
}

const char* const kQueries[] = {
    "//a",        "//a[1]",     "//a[last()]", "//*",      "//text()",    "//node()",
    "//a[b]",     "/r//a",      "//a//a",      "//a/b",    "//*[2]",      "//b[@x='1']",
    "a//b",       "//a[@y]/..", "//c[position() mod 2 = 0]", ".//a",      "//a//*[1]",
    "//@x",       "//a/@*",     "descendant::a", "//comment()", "//b[.//a]",
    "//a/preceding::b", "//b/preceding::*[1]", "//@x/preceding::a[2]", "//a/following::b[1]",
    "//text()/following::*[last()]", "//@y/following::node()", "//c[preceding::a[@y]]",
    "//*[following::b][3]", "//text()/preceding::text()[2]",
};

void expect_same_results(const std::string& source) {
  NodeTable fast = shred(source.data(), source.size());
  NodeTable plain = shred(source.data(), source.size());
  plain.contiguous_subtrees = false;
  for (const char* query : kQueries) {
    SCOPED_TRACE(query);
    EXPECT_EQ(run_query(fast, {fast.root_index}, query), run_query(plain, {plain.root_index}, query));
    for (NodeIndex element : run_query(fast, {fast.root_index}, "//*[position() < 4]")) {
      EXPECT_EQ(run_element_query(fast, element, query), run_element_query(plain, element, query));
    }
  }
}

TEST(ScanEquivalence, RandomDocuments) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 60; ++round) {
    std::string source = random_document(rng, 5 + round * 3);
    SCOPED_TRACE(source);
    expect_same_results(source);
  }
}

TEST(ScanEquivalence, FlattenedDeepNesting) {
  std::string source;
  for (int i = 0; i < 300; ++i) source += i % 2 ? "<a x='1'>t" : "<b>";
  expect_same_results(source);
}

TEST(ScanEquivalence, TextAroundSeveralTopLevelElements) {
  expect_same_results(" <a><b/>x</a> <a y='1'><a/></a> tail <b><a>z</a></b>");
}

}  // namespace
}  // namespace brindlex::xpath
