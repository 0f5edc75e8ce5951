#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "xpath/expr_parser.h"
#include "xpath/expr_print.h"

namespace brindlex::xpath {
namespace {

ExprCursor cursor_over(std::string_view text) { return ExprCursor{text.data(), text.size(), 0}; }

// ---- cursor primitives ----------------------------------------------------

TEST(ExprCursorTest, ParseNumberReadsDigitsAndOneDot) {
  struct Case {
    std::string_view text;
    double value;
    std::uint64_t end;
  };
  const std::string huge(400, '9');
  const std::string huge_fraction = huge + ".5";
  const std::vector<Case> cases = {
      {"12.50x", 12.5, 5},
      {"7.", 7.0, 2},
      {".5", 0.5, 2},
      {"1e5", 1.0, 1},  // no exponent syntax
      {"1.2.3", 1.2, 3},
      {"0042", 42.0, 4},
      {"3]", 3.0, 1},
      {huge, 0.0, 400},  // beyond the double range: 0, not infinity
      {huge_fraction, 0.0, 402},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.substr(0, 20)));
    ExprCursor cur = cursor_over(c.text);
    EXPECT_EQ(cur.parse_number(), c.value);
    EXPECT_EQ(cur.pos, c.end);
  }
}

TEST(ExprCursorTest, SkipSpacesTakesOnlyFourBlanks) {
  struct Case {
    std::string_view text;
    std::uint64_t end;
  };
  const std::vector<Case> cases = {
      {" \t\r\nx", 4}, {"\fx", 0}, {"\vx", 0}, {"   ", 3}, {"", 0}, {"x ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    ExprCursor cur = cursor_over(c.text);
    cur.skip_spaces();
    EXPECT_EQ(cur.pos, c.end);
  }
}

// The text is a view, not a C string: bytes past `length` are never read.
TEST(ExprCursorTest, StopsAtLengthNotAtNul) {
  const char text[] = "abc=1";
  ExprCursor cur{text, 2, 0};
  EXPECT_EQ(to_sexpr(*cur.parse_or()), R"((Path "ab"))");
  EXPECT_EQ(cur.pos, 2u);

  const char with_nul[] = {'1', '\0', '=', '1'};
  ExprCursor nul{with_nul, sizeof with_nul, 0};
  EXPECT_EQ(to_sexpr(*nul.parse_or()), "(Num 1)");
  EXPECT_EQ(nul.pos, 1u);
}

// ---- whole expressions -----------------------------------------------------

struct ExprCase {
  std::string_view text;
  const char* tree;
  std::string_view unread;  // what parse_or leaves after `pos`
};

void check_cases(const std::vector<ExprCase>& cases) {
  for (const ExprCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    ExprCursor cur = cursor_over(c.text);
    ExprPtr tree = cur.parse_or();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(to_sexpr(*tree), c.tree);
    ASSERT_LE(cur.pos, c.text.size());
    EXPECT_EQ(c.text.substr(cur.pos), c.unread);
  }
}

TEST(ExprParserTest, Literals) {
  check_cases({
      {"1", "(Num 1)", ""},
      {"  12.5  ", "(Num 12.5)", ""},
      {".5", "(Num 0.5)", ""},
      {"1e5", "(Num 1)", "e5"},
      {"'x'", R"((Str "x"))", ""},
      {R"('a"b')", R"((Str "a\"b"))", ""},
      {R"("c'd")", R"((Str "c'd"))", ""},
      {"'abc", R"((Str "abc"))", ""},  // unterminated literal runs to the end
      {"'']", R"((Str ""))", "]"},
      {"''", R"((Str ""))", ""},
  });
}

TEST(ExprParserTest, MissingOrUnusableOperands) {
  check_cases({
      {"", "(Num 0)", ""},
      {"   ", "(Num 0)", ""},
      {"$", R"((Str ""))", "$"},
      {"$x = 1", R"((Str ""))", "$x = 1"},
      {")", R"((Str ""))", ")"},
      {"1 +", "(Add (Num 1) (Num 0))", ""},
      {"a and", R"((And (Path "a") (Num 0)))", ""},
      {"-", "(Neg (Num 0))", ""},
      {"1 * * 2", R"((Mul (Num 1) (Path "*")))", "2"},  // the second "*" is a name test
      {"(1", "(Num 1)", ""},  // missing ")" is tolerated
      {"( 1 + 2 ", "(Add (Num 1) (Num 2))", ""},
  });
}

TEST(ExprParserTest, PrecedenceAndAssociativity) {
  check_cases({
      {"1 + 2 * 3", "(Add (Num 1) (Mul (Num 2) (Num 3)))", ""},
      {"(1 + 2) * 3", "(Mul (Add (Num 1) (Num 2)) (Num 3))", ""},
      {"8 - 2 - 1", "(Sub (Sub (Num 8) (Num 2)) (Num 1))", ""},
      {"8 div 2 mod 3 * 4", "(Mul (Mod (Div (Num 8) (Num 2)) (Num 3)) (Num 4))", ""},
      {"a or b and c", R"((Or (Path "a") (And (Path "b") (Path "c"))))", ""},
      {"a and b or c", R"((Or (And (Path "a") (Path "b")) (Path "c")))", ""},
      {"@a = 1 and @b != 2", "(And (Eq (Attr a) (Num 1)) (Ne (Attr b) (Num 2)))", ""},
      {"1 + 2 = 3 - 0", "(Eq (Add (Num 1) (Num 2)) (Sub (Num 3) (Num 0)))", ""},
      {"a\n=\r\n'x'", R"((Eq (Path "a") (Str "x")))", ""},
  });
}

TEST(ExprParserTest, MinusSignsAndHyphenatedNames) {
  check_cases({
      {"-2 * 3", "(Mul (Neg (Num 2)) (Num 3))", ""},
      {"2 * -3", "(Mul (Num 2) (Neg (Num 3)))", ""},
      {"6 div-3", "(Div (Num 6) (Neg (Num 3)))", ""},
      {"1-2", "(Sub (Num 1) (Num 2))", ""},
      {"a-b", R"((Path "a-b"))", ""},
      {"a - b", R"((Sub (Path "a") (Path "b")))", ""},
      {"a -b", R"((Sub (Path "a") (Path "b")))", ""},
      {"a-", R"((Path "a-"))", ""},
      {"1 -", "(Num 1)", "-"},  // a trailing "-" is no operator
      {"1 -- 2", "(Num 1)", "-- 2"},
      {"--1", R"((Sub (Neg (Str "")) (Num 1)))", ""},  // only one prefix "-"
      {"- (1)", "(Neg (Num 1))", ""},
  });
}

TEST(ExprParserTest, Comparisons) {
  check_cases({
      {"x < 3", R"((Lt (Path "x") (Num 3)))", ""},
      {"x <= 3", R"((Le (Path "x") (Num 3)))", ""},
      {"x > 3", R"((Gt (Path "x") (Num 3)))", ""},
      {"x >= 3", R"((Ge (Path "x") (Num 3)))", ""},
      {"x != 3", R"((Ne (Path "x") (Num 3)))", ""},
      {"x<3", R"((Lt (Path "x") (Num 3)))", ""},
      {"x << 3", R"((Path "x"))", "<< 3"},
      {"x </ 3", R"((Path "x"))", "</ 3"},
      {"x >> 3", R"((Path "x"))", ">> 3"},
      {"x >/ 3", R"((Path "x"))", ">/ 3"},
      {"x ! 3", R"((Path "x"))", "! 3"},
      {"a == b", R"((Path "a"))", "== b"},
      {"a = b = c", R"((Eq (Path "a") (Path "b")))", "= c"},  // no chaining
      {"x =", R"((Eq (Path "x") (Num 0)))", ""},
      {"x <", R"((Lt (Path "x") (Num 0)))", ""},
  });
}

TEST(ExprParserTest, KeywordOperatorsNeedABoundary) {
  check_cases({
      {"5 mod 2", "(Mod (Num 5) (Num 2))", ""},
      {"5 modx 2", "(Num 5)", "modx 2"},
      {"5 mod2", "(Num 5)", "mod2"},
      {"6 div 3", "(Div (Num 6) (Num 3))", ""},
      {"1 andy", "(Num 1)", "andy"},
      {"a or_b", R"((Or (Path "a") (Path "_b")))", ""},
      {"a or.b", R"((Or (Path "a") (Path ".b")))", ""},
      {"a orb", R"((Path "a"))", "orb"},
      {"1 or", "(Or (Num 1) (Num 0))", ""},
      {"or", R"((Path "or"))", ""},
      {"div", R"((Path "div"))", ""},
      {"mod", R"((Path "mod"))", ""},
      {"and = 1", R"((Eq (Path "and") (Num 1)))", ""},
  });
}

TEST(ExprParserTest, FunctionCalls) {
  check_cases({
      {"position()=1", "(Eq (Call position) (Num 1))", ""},
      {"last()", "(Call last)", ""},
      {"last ( )", "(Call last)", ""},
      {"text ()", R"~((Path "text ()"))~", ""},  // a node-type test, not a call
      {"text(1)", R"((Call text (Num 1)))", ""},
      {"a.b(1)", R"((Call a.b (Num 1)))", ""},
      {R"(concat('a', "b"))", R"((Call concat (Str "a") (Str "b")))", ""},
      {"f( 1 , 2 )", "(Call f (Num 1) (Num 2))", ""},
      {"count(", "(Call count (Num 0))", ""},
      {"count(a", R"((Call count (Path "a")))", ""},
      {"f(,a)", R"((Call f (Str "") (Path "a")))", ""},
      {"f(a,)", R"((Call f (Path "a") (Str "")))", ""},
      {"f(g(1), -2)", "(Call f (Call g (Num 1)) (Neg (Num 2)))", ""},
      {"not(@x) or 1", "(Or (Call not (Attr x)) (Num 1))", ""},
      {"f(1 2)", "(Call f (Num 1))", "2)"},
  });
}

TEST(ExprParserTest, AttributesAndDots) {
  check_cases({
      {"@id='x'", R"((Eq (Attr id) (Str "x")))", ""},
      {"@*", R"((Path "@*"))", ""},
      {"@a.b", "(Attr a.b)", ""},
      {"@id[1]", R"((Path "@id[1]"))", ""},
      {"@id /..", R"((Path "@id /.."))", ""},
      {"@", "(Attr)", ""},
      {"@ id", "(Attr)", "id"},
      {"@ns:a-b", "(Attr ns:a-b)", ""},
      {".", R"((Path "."))", ""},
      {"..", R"((Path ".."))", ""},
      {"...", R"((Path ".."))", "."},
      {"./x", R"((Path "./x"))", ""},
      {"../@id", R"((Path "../@id"))", ""},
      {".x", R"((Path ".x"))", ""},
      {". =1", R"((Eq (Path ".") (Num 1)))", ""},
      {". = 'a'", R"((Eq (Path ".") (Str "a")))", ""},
  });
}

TEST(ExprParserTest, PathTexts) {
  check_cases({
      {"/a/b[1]", R"((Path "/a/b[1]"))", ""},
      {"//item", R"((Path "//item"))", ""},
      {"/ a / b", R"((Path "/ a / b"))", ""},
      {"/", R"((Path "/"))", ""},
      {"/@*", R"((Path "/@*"))", ""},
      {"/a//b/text()", R"~((Path "/a//b/text()"))~", ""},
      {"/a [1] / b", R"((Path "/a [1] / b"))", ""},
      {"/a )", R"((Path "/a"))", ")"},
      {"f(/)", R"((Call f (Path "/")))", ""},
      {"a/@id", R"((Path "a/@id"))", ""},
      {"a/*", R"((Path "a/*"))", ""},
      {"a/text()", R"~((Path "a/text()"))~", ""},
      {"a//b", R"((Path "a//b"))", ""},
      {"a[1][2]", R"((Path "a[1][2]"))", ""},
      {"a [1]", R"((Path "a [1]"))", ""},  // blanks may stand before "[" and around "/"
      {"a / b", R"((Path "a / b"))", ""},
      {"a/b/\n c = 1", "(Eq (Path \"a/b/\n c\") (Num 1))", ""},
      {"a|b", R"((Path "a"))", "|b"},
      {"a[b[c]]/d", R"((Path "a[b[c]]/d"))", ""},
      {"a[']']", R"((Path "a[']']"))", ""},  // a quoted "]" does not end the predicate
      {"a[1", R"((Path "a[1"))", ""},
      {"a = /b", R"((Eq (Path "a") (Path "/b")))", ""},
  });
}

// At an operand's place "*" is a name test; after an operand it multiplies.
TEST(ExprParserTest, StarAsNameTestOrMultiplication) {
  check_cases({
      {"2 * 3", "(Mul (Num 2) (Num 3))", ""},
      {"count(*) * 2", R"((Mul (Call count (Path "*")) (Num 2)))", ""},
      {"* = 1", R"((Eq (Path "*") (Num 1)))", ""},
      {"*[* = 1]", R"((Path "*[* = 1]"))", ""},
      {"a*b", R"((Mul (Path "a") (Path "b")))", ""},
      {"* * *", R"((Mul (Path "*") (Path "*")))", ""},
      {"-*", R"((Neg (Path "*")))", ""},
      {"(*)*2", R"((Mul (Path "*") (Num 2)))", ""},
  });
}

// Path operands are read by the location path parser: every form a branch
// takes, with predicates, names with dots and blanks between the parts.
TEST(ExprParserTest, PathOperandsTakeEveryBranchForm) {
  struct Case {
    std::string_view text;
    const char* steps;
  };
  const std::vector<Case> cases = {
      {"*", "child::*"},
      {"node()", "child::node()"},
      {"text ( )", "child::text()"},
      {"comment()", "child::comment()"},
      {"child::*", "child::*"},
      {"following::y[1]", "following::y[(Num 1)]"},
      {"../b", "parent::node() / child::b"},
      {"./x/y", "self::node() / child::x / child::y"},
      {".//z", "self::node() / descendant-or-self::node() / child::z"},
      {"@*", "attribute::*"},
      {"@id[. = 'x']", R"(attribute::id[(Eq (Path ".") (Str "x"))])"},
      {"b[c[@d]]", R"(child::b[(Path "c[@d]")])"},
      {"a.b/@c.d", "child::a.b / attribute::c.d"},
      {"/ a / b", "/ child::a / child::b"},
      {"a [1] / b", "child::a[(Num 1)] / child::b"},
      {"a\n/\nb", "child::a / child::b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    ExprCursor cur = cursor_over(c.text);
    ExprPtr tree = cur.parse_or();
    ASSERT_EQ(tree->kind, ExprKind::Path);
    ASSERT_NE(tree->path, nullptr);
    EXPECT_EQ(to_string(*tree->path), c.steps);
    EXPECT_EQ(cur.pos, c.text.size());
  }
}

}  // namespace
}  // namespace brindlex::xpath
