#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "xpath/query_check.h"

namespace brindlex::xpath {
namespace {

struct CheckCase {
  std::string_view query;
  IssueKind kind;
  std::size_t position;
};

TEST(QueryCheckTest, QueriesTheEngineReadsCompletely) {
  const char* const good[] = {
      "",  "/", "//a", "a/b[1]", "//a[@id = 'x'] | //b", "  //a  ", "//a\n",
      "//x[count(*) > 1]", "//x[../y]", "//x/following::y[1]", "preceding::*[last()]",
      "//a[@combine.children]", "*[* = 1]", "a[count(*) * 2]", "a[2 * 3]", "a[./x/y][.//z]",
      "a[text() = 'x'][node()][comment()]", "a[child::*][@*]", "a[b[c[@d]]]",
      "a[f]", "a[concat('x', \"y\")]", "a[ (1 + 2) div 3 mod 4 ]", "a[b\n=\n1]",
      "a[not(@x) and position() < last()]", "a[b [1] / c]", "a[text ()]",
  };
  for (const char* query : good) {
    SCOPED_TRACE(::testing::PrintToString(std::string(query)));
    QueryProblem problem = check_query(query);
    EXPECT_EQ(problem.kind, IssueKind::None) << describe(problem.kind) << " at " << problem.position;
  }
}

TEST(QueryCheckTest, WhereAndWhyTheEngineStops) {
  const std::vector<CheckCase> cases = {
      {"//[", IssueKind::UnexpectedByte, 2},
      {"//a/foo::b", IssueKind::UnknownAxis, 4},
      {"//a[@id = 'x'", IssueKind::MissingBracket, 13},
      {"//a[@id = 'x]", IssueKind::MissingQuote, 13},
      {"a[count(b]", IssueKind::MissingParenthesis, 9},
      {"a[(1]", IssueKind::MissingParenthesis, 4},
      {"a[abs(1 2)]", IssueKind::UnexpectedByte, 8},
      {"a[upper-case(b) = 'X']", IssueKind::UnknownFunction, 2},
      {"a[b[frob()]]", IssueKind::UnknownFunction, 4},
      {"a[b/foo::c]", IssueKind::UnknownAxis, 4},
      {"a$b", IssueKind::UnexpectedByte, 1},
      {"a [1]", IssueKind::UnexpectedByte, 2},  // a blank before "[" ends a branch
      {"a\n/b", IssueKind::UnexpectedByte, 2},
      {"a[1 = 1 = 1]", IssueKind::UnexpectedByte, 8},
      {"a[b | c]", IssueKind::UnexpectedByte, 4},  // no union inside predicates
      {"a[$x]", IssueKind::UnexpectedByte, 2},
      {"a[concat(,b)]", IssueKind::UnexpectedByte, 9},
      {"a[]", IssueKind::MissingOperand, 2},
      {"a[1 +]", IssueKind::MissingOperand, 5},
      {"a/", IssueKind::MissingStep, 2},
      {"//", IssueKind::MissingStep, 2},
      {"a[b/ = 1]", IssueKind::MissingStep, 5},
      {"a | | b", IssueKind::MissingStep, 4},
      {"a |", IssueKind::MissingStep, 3},
      {"@", IssueKind::MissingName, 1},
      {"child::", IssueKind::MissingName, 7},
      {"a[@ = 1]", IssueKind::MissingName, 3},
      // The earliest problem wins, wherever it was found.
      {"a[frob(]", IssueKind::UnknownFunction, 2},
      {"a[1]$ | b[", IssueKind::UnexpectedByte, 4},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.query)));
    QueryProblem problem = check_query(c.query);
    EXPECT_EQ(describe(problem.kind), std::string(describe(c.kind)));
    EXPECT_EQ(problem.position, c.position);
  }
}

TEST(QueryCheckTest, NestingPastTheBoundIsAProblem) {
  std::string deep = "a";
  for (int i = 0; i < 300; ++i) deep += "[a";
  deep += std::string(300, ']');
  QueryProblem problem = check_query(deep);
  EXPECT_EQ(problem.kind, IssueKind::TooDeep);
  EXPECT_LT(problem.position, deep.size());
  EXPECT_EQ(deep.substr(problem.position, 2), "a[");  // the path whose predicate is one too many

  std::string parens = "a[" + std::string(300, '(') + "1" + std::string(300, ')') + "]";
  EXPECT_EQ(check_query(parens).kind, IssueKind::TooDeep);
}

}  // namespace
}  // namespace brindlex::xpath
