/*
 * Runs check_well_formed on literal inputs and on two generated ones, comparing the returned
 * messages with the expected ones. In the table-driven test the whole list is compared, so
 * wording, number and order of the messages all count. The generated inputs nest 100000 levels
 * deep, which a checker that used the call stack for each level might not survive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "validate/check_well_formed.h"

namespace brindlex {
namespace {

using Messages = std::vector<std::string>;

struct CheckCase {
  std::string input;
  Messages expected;
};

// The expected lists show that a mismatched end tag still closes the innermost open element. In
// <a><b></a> the end tag closes b, so a is reported as unclosed; in <a><b></b></c></a> the </c>
// closes a, so the final </a> finds nothing open.
TEST(CheckWellFormed, ReportsTagStructureProblemsInOrder) {
  const std::vector<CheckCase> cases = {
      {"", {}},
      {"only text", {}},
      {"<a/><b/>", {}},
      {"<a><b></b></a>", {}},
      {"<a><b></a>", {"Mismatched tags: expected </b>, got </a>", "Unclosed tag: <a>"}},
      {"</a>", {"End tag </a> without matching start tag"}},
      {"<a><b>", {"Unclosed tag: <b>", "Unclosed tag: <a>"}},
      {"<a><b></b></c></a>",
       {"Mismatched tags: expected </a>, got </c>", "End tag </a> without matching start tag"}},
      {"<A></a>", {"Mismatched tags: expected </A>, got </a>"}},
      {"<\xc3\xa9><\xc3\xbc></\xc3\xa9>",
       {"Mismatched tags: expected </\xc3\xbc>, got </\xc3\xa9>", "Unclosed tag: <\xc3\xa9>"}},
      // Names end at whitespace (all six bytes), '>' and, in start tags, '/'.
      {"<a></a >", {}},
      {"<a\tx='1'></a\n>", {}},
      {"<a\x0b></a\x0c>", {}},
      {"<a\r></a\r>", {}},
      {"<a/b></a>", {}},
      {"<a path=\"x/y\">t</a>", {}},
      {"<br/><br /><img src=\"x\"/>", {}},
      // A '>' inside a quoted value ends the tag early.
      {"<a b=\">\"></a>", {}},
      {"<a b=\"/>\"></a>", {"End tag </a> without matching start tag"}},
      // The end of the input.
      {"<a", {"Unclosed tag: <a>"}},
      {"<a><", {"Unclosed tag: <a>"}},
      {"<", {}},
      {"</a", {"End tag </a> without matching start tag"}},
      {"<a></a", {}},
      // Skipped constructs, terminated or not.
      {"<a><!-- <b> --></a>", {}},
      {"<a><![CDATA[</b>]]></a>", {}},
      {"<?xml version=\"1.0\"?><a/>", {}},
      {"<!DOCTYPE a><a/>", {}},
      {"<!DOCTYPE a [<!ELEMENT a ANY>]><a></a>", {}},
      {"<a><!-x --></a>", {}},
      {"<?><a>", {"Unclosed tag: <a>"}},
      {"<a><!-- x", {"Unclosed tag: <a>"}},
      {"<a><!-- x --</a>", {"Unclosed tag: <a>"}},
      {"<!-->x</a>", {}},
      {"<a><![CDATA[ x", {"Unclosed tag: <a>"}},
      {"<a><![CDATA[]]></b>", {"Mismatched tags: expected </a>, got </b>"}},
      {"<a><![CDATA", {"Unclosed tag: <a>"}},
      {"<a><?pi </b>", {"Unclosed tag: <a>"}},
      {"<a><!DOCTYPE", {"Unclosed tag: <a>"}},
      // Empty names are never pushed.
      {"< a></a>", {"End tag </a> without matching start tag"}},
      {"<></>", {"End tag </> without matching start tag"}},
      {"<a></>", {"Mismatched tags: expected </a>, got </>"}},
      // Character data is not examined.
      {"<a>1 > 0 & x</a>", {}},
  };
  for (const CheckCase& c : cases) {
    // Names the input in a failure, as the cases share one assertion.
    SCOPED_TRACE(c.input);
    EXPECT_EQ(check_well_formed(c.input), c.expected);
  }
}

// For 3 levels this gives <e0><e1><e2>; the distinct names let a message show which level it is
// about.
std::string nested_start_tags(int levels) {
  std::string xml;
  for (int i = 0; i < levels; ++i) xml += "<e" + std::to_string(i) + ">";
  return xml;
}

TEST(CheckWellFormed, DeepUnclosedNestingIsReportedInnermostFirst) {
  const int levels = 100000;
  const Messages messages = check_well_formed(nested_start_tags(levels));
  // Must stop the test on a wrong size, since front(), back() and [1] need elements to read.
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(levels));
  EXPECT_EQ(messages.front(), "Unclosed tag: <e99999>");
  EXPECT_EQ(messages[1], "Unclosed tag: <e99998>");
  EXPECT_EQ(messages.back(), "Unclosed tag: <e0>");
}

TEST(CheckWellFormed, DeepNestingClosedInOrderIsClean) {
  const int levels = 100000;
  std::string xml = nested_start_tags(levels);
  // Counts down so that the end tags mirror the start tags; counting up would mismatch at once.
  for (int i = levels - 1; i >= 0; --i) xml += "</e" + std::to_string(i) + ">";
  EXPECT_EQ(check_well_formed(xml), Messages{});
}

}  // namespace
}  // namespace brindlex
