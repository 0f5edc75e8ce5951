// What the checker accepts, and where and why it refuses the rest.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "xpath/query.h"
#include "xpath/query_check.h"

namespace brindlex::xpath {
namespace {

// Runs whole queries through check_query and compares the kind of problem, and for refused queries
// also its byte position, with what is expected. Accepted queries must give IssueKind::None;
// refused ones are grouped by cause and fed to RefusalTest as parameters. A separate test covers
// node_query_problem, which takes an already parsed query and also refuses expressions that cannot
// yield nodes. The last test keeps the descriptions distinct, which RefusalTest needs because it
// compares kinds by their text.
TEST(QueryCheckTest, AcceptsTheWholeGrammar) {
  // Several entries hold readings that are easy to confuse: "*[* = 1]" uses "*" as a name test,
  // "a[count(*) * 2]" uses it both ways, and "2--2" is a subtraction of a negated number.
  // "$v[1]/x" passes because a variable's type is unknown until evaluation.
  const char* const good[] = {
      "/", "//a", "a/b[1]", "//a[@id = 'x'] | //b", "  //a  ", "//a\n",
      "//x[count(*) > 1]", "//x[../y]", "//x/following::y[1]", "preceding::*[last()]",
      "*[* = 1]", "a[count(*) * 2]", "a[./x/y][.//z]", "a[text() = 'x'][node()][comment()]",
      "a[b[c[@d]]]", "a[concat('x', \"y\", 1, 2)]", "a[ (1 + 2) div 3 mod 4 ]",
      "a[not(@x) and position() < last()]", "(//a)[1]", "(//a | //b)[last()]/c",
      "//a[b | c]", "count(a | b)", "$v", "$v[1]/x", "1 < 2 < 3", "2--2", "--1",
      "id('a b')/c", "processing-instruction('t')", "//p:*", "//\xC3\xA9t\xC3\xA9",
      "lang('en')", "namespace-uri()", "string-length()", "normalize-space()",
      "substring('abc', 1, 2)", "translate('a', 'b', 'c')", "round(1.5) + floor(1) + ceiling(1)",
      "sum(//a) + number() + abs(-1)", "ends-with('a', 'b')", "local-name(//a) = name()",
      "boolean(1) != false()", "substring-before('a', 'b') = substring-after('a', 'b')",
  };
  for (const char* query : good) {
    // Set before the check so that a failure names its query; the escaping keeps the line feed in
    // "//a\n" visible.
    SCOPED_TRACE(::testing::PrintToString(std::string(query)));
    const QueryProblem problem = check_query(query);
    EXPECT_EQ(problem.kind, IssueKind::None) << describe(problem.kind) << " at " << problem.position;
  }
}

struct RefusalCase {
  std::string_view query;
  IssueKind kind;
  // Byte offset from zero; it equals the query's length when the problem is found at the end, as
  // with 3 for "1 +".
  std::size_t position;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.query)); }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, NamesTheProblemAndWhereItIs) {
  const QueryProblem problem = check_query(GetParam().query);
  // Comparing descriptions makes a failure print words instead of a bare enum value. Making one
  // side a std::string compares the texts themselves.
  EXPECT_EQ(describe(problem.kind), std::string(describe(GetParam().kind)));
  EXPECT_EQ(problem.position, GetParam().position);
}

// Axis and function names are case-sensitive, so "Child" and "Count" are unknown. After a complete
// operand a name is read as an operator, which is why "a b" is refused at "b".
INSTANTIATE_TEST_SUITE_P(UnknownNames, RefusalTest, ::testing::Values(
    RefusalCase{"//a/foo::b", IssueKind::UnknownAxis, 4},
    RefusalCase{"a[b/Child::c]", IssueKind::UnknownAxis, 4},
    RefusalCase{"frob()", IssueKind::UnknownFunction, 0},
    RefusalCase{"a[upper-case(b) = 'X']", IssueKind::UnknownFunction, 2},
    RefusalCase{"a[b[Count(c)]]", IssueKind::UnknownFunction, 4},
    RefusalCase{"a b", IssueKind::UnknownOperator, 2},
    RefusalCase{"1 plus 1", IssueKind::UnknownOperator, 2}));

// The position is that of the function's name, not of the surplus argument or the closing
// parenthesis: "1 + last(1)" gives 4, where "last" starts.
INSTANTIATE_TEST_SUITE_P(ArgumentCounts, RefusalTest, ::testing::Values(
    RefusalCase{"count()", IssueKind::ArgumentCount, 0},
    RefusalCase{"a[count(b, c)]", IssueKind::ArgumentCount, 2},
    RefusalCase{"concat('a')", IssueKind::ArgumentCount, 0},
    RefusalCase{"substring('a')", IssueKind::ArgumentCount, 0},
    RefusalCase{"substring('a', 1, 2, 3)", IssueKind::ArgumentCount, 0},
    RefusalCase{"true(1)", IssueKind::ArgumentCount, 0},
    RefusalCase{"1 + last(1)", IssueKind::ArgumentCount, 4},
    RefusalCase{"translate('a', 'b')", IssueKind::ArgumentCount, 0},
    RefusalCase{"a[not()]", IssueKind::ArgumentCount, 2}));

// An unclosed string is reported at its opening quote, 10 in "//a[@id = 'x]"; the other kinds
// point to where the missing token was expected, after any blanks, so "   " gives 3. "count("
// lacks an operand at 6, whereas "count()" is complete and has the wrong argument count.
INSTANTIATE_TEST_SUITE_P(UnclosedAndMissing, RefusalTest, ::testing::Values(
    RefusalCase{"//a[@id = 'x'", IssueKind::MissingBracket, 13},
    RefusalCase{"a[1 2]", IssueKind::MissingBracket, 4},
    RefusalCase{"a[1", IssueKind::MissingBracket, 3},
    RefusalCase{"(1", IssueKind::MissingParenthesis, 2},
    RefusalCase{"a[count(b]", IssueKind::MissingParenthesis, 9},
    RefusalCase{"concat('a' 'b')", IssueKind::MissingParenthesis, 11},
    RefusalCase{"text(1)", IssueKind::MissingParenthesis, 5},
    RefusalCase{"processing-instruction(t)", IssueKind::MissingParenthesis, 23},
    RefusalCase{"//a[@id = 'x]", IssueKind::MissingQuote, 10},
    RefusalCase{"\"abc", IssueKind::MissingQuote, 0},
    RefusalCase{"", IssueKind::MissingOperand, 0},
    RefusalCase{"   ", IssueKind::MissingOperand, 3},
    RefusalCase{"1 +", IssueKind::MissingOperand, 3},
    RefusalCase{"a and", IssueKind::MissingOperand, 5},
    RefusalCase{"-", IssueKind::MissingOperand, 1},
    RefusalCase{"a |", IssueKind::MissingOperand, 3},
    RefusalCase{"count(", IssueKind::MissingOperand, 6},
    RefusalCase{"//[", IssueKind::MissingStep, 2},
    RefusalCase{"//", IssueKind::MissingStep, 2},
    RefusalCase{"a/", IssueKind::MissingStep, 2},
    RefusalCase{"a[]", IssueKind::MissingOperand, 2},
    RefusalCase{"a | | b", IssueKind::MissingOperand, 4},
    RefusalCase{"1 = = 2", IssueKind::MissingOperand, 4},
    RefusalCase{"concat('a',)", IssueKind::MissingOperand, 11},
    RefusalCase{"@", IssueKind::MissingName, 1},
    RefusalCase{"child::", IssueKind::MissingName, 7},
    RefusalCase{"a[@ = 1]", IssueKind::MissingName, 4},
    RefusalCase{"child::count(a)", IssueKind::MissingName, 7},
    RefusalCase{"a/@[1]", IssueKind::MissingName, 3},
    RefusalCase{"a/(b)", IssueKind::MissingStep, 2},
    RefusalCase{"(a)/1", IssueKind::MissingStep, 4}));

// Predicates, unions, steps and the node-set functions need node-sets.
INSTANTIATE_TEST_SUITE_P(NotNodeSets, RefusalTest, ::testing::Values(
    RefusalCase{"1[1]", IssueKind::NotNodeSet, 0},
    RefusalCase{"'a' | //b", IssueKind::NotNodeSet, 0},
    RefusalCase{"//b | 'a'", IssueKind::NotNodeSet, 6},
    RefusalCase{"//a | //b | count(c)", IssueKind::NotNodeSet, 12},
    RefusalCase{"(1)/a", IssueKind::NotNodeSet, 0},
    RefusalCase{"string(.)[1]", IssueKind::NotNodeSet, 0},
    RefusalCase{"a[(1 + 1)[1]]", IssueKind::NotNodeSet, 2},
    RefusalCase{"count(1)", IssueKind::NotNodeSet, 6},
    RefusalCase{"sum('x')", IssueKind::NotNodeSet, 4},
    RefusalCase{"name(1)", IssueKind::NotNodeSet, 5}));

// Whatever is left after a whole expression.
INSTANTIATE_TEST_SUITE_P(TrailingJunk, RefusalTest, ::testing::Values(
    RefusalCase{"//a )", IssueKind::UnexpectedToken, 4},
    RefusalCase{"//a]", IssueKind::UnexpectedToken, 3},
    RefusalCase{"1 2", IssueKind::UnexpectedToken, 2},
    RefusalCase{"a$b", IssueKind::UnexpectedToken, 1},
    RefusalCase{"a,b", IssueKind::UnexpectedToken, 1},
    // "." and ".." take no predicates.
    RefusalCase{".[1]", IssueKind::UnexpectedToken, 1},
    RefusalCase{"a/..[1]", IssueKind::UnexpectedToken, 4},
    RefusalCase{"a#", IssueKind::UnexpectedByte, 1},
    RefusalCase{"a[1]$ | b[", IssueKind::UnexpectedByte, 4},
    // The earliest problem wins.
    RefusalCase{"frob(]", IssueKind::UnknownFunction, 0}));

// node_query_problem: a query for nodes must yield a node-set (or a
// variable, which may hold one).
TEST(NodeQueryProblemTest, ValuesOfOtherKindsNeedEvaluate) {
  const struct {
    const char* query;
    IssueKind kind;
  } cases[] = {
      {"1 + 1", IssueKind::NeedsEvaluate},    {"count(//a)", IssueKind::NeedsEvaluate},
      {"//a = 1", IssueKind::NeedsEvaluate},  {"'s'", IssueKind::NeedsEvaluate},
      {"true()", IssueKind::NeedsEvaluate},   {"-//a", IssueKind::NeedsEvaluate},
      {"//a", IssueKind::None},               {"//a | //b", IssueKind::None},
      {"(//a)[1]", IssueKind::None},          {"$v", IssueKind::None},
      {"id('x')", IssueKind::None},           {"//[", IssueKind::MissingStep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // A parse problem comes through unchanged, as "//[" shows. Otherwise the type of the whole
    // expression decides: "-//a" is a number although its operand is a node-set, so it needs
    // evaluate.
    EXPECT_EQ(node_query_problem(parse_query(c.query)).kind, c.kind);
    // The checker reads expressions of every kind.
    EXPECT_EQ(check_query(c.query).kind == IssueKind::None, c.kind != IssueKind::MissingStep);
  }
}

TEST(QueryCheckTest, EveryProblemHasItsOwnDescription) {
  std::set<std::string> seen;
  // The walk relies on the enumerators being consecutive from None to NeedsEvaluate. A kind added
  // after NeedsEvaluate would go unchecked unless this bound moves with it.
  for (int k = static_cast<int>(IssueKind::None); k <= static_cast<int>(IssueKind::NeedsEvaluate); ++k) {
    const std::string text = describe(static_cast<IssueKind>(k));
    EXPECT_NE(text, "unknown problem") << k;
    // insert returns false in second when the text is already in the set, so two kinds sharing a
    // description fail here.
    EXPECT_TRUE(seen.insert(text).second) << text;
  }
}

}  // namespace
}  // namespace brindlex::xpath
