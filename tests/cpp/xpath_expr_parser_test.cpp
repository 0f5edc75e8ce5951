// The tokenizer and the expression grammar: which token a character run
// is, how operators bind, and the trees whole expressions read as.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "xpath/parser.h"
#include "xpath_text.h"

namespace brindlex::xpath {
namespace {

using testing::parsed_text;
using testing::tokens_text;

// Shared by the token and the expression suites: the first compares a token list, the second a
// tree, both as text.
struct TextCase {
  // A view of a string literal, which lives as long as the program; a temporary string put here
  // would leave the view dangling once the suite is registered.
  std::string_view query;
  // The tokens or the tree, or, for a query that must fail, "refused: " with the reason and the
  // zero-based offset of the offending place.
  const char* expected;
};

// Prints the query quoted and with control characters escaped, so parameters made of tabs, line
// feeds or a form feed stay readable in a failure. GoogleTest finds this overload through the
// namespace of TextCase.
void PrintTo(const TextCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.query)); }

// ---- tokens ----------------------------------------------------------------

class TokenizeTest : public ::testing::TestWithParam<TextCase> {};

// Successful and refused queries go through the same comparison, because tokens_text returns the
// refusal as text too. Tokens are checked without regard to grammar: "..." passes here as DotDot
// Dot, though no expression reads that way.
TEST_P(TokenizeTest, ReadsTokens) { EXPECT_EQ(tokens_text(GetParam().query), GetParam().expected); }

// A name after an operand is an operator name, "*" after an operand
// multiplies; a name before "(" is a function or node type, before "::"
// an axis.
INSTANTIATE_TEST_SUITE_P(Disambiguation, TokenizeTest, ::testing::Values(
    TextCase{"div div div", "NameTest(div) Div NameTest(div)"},
    TextCase{"and or mod", "NameTest(and) Or NameTest(mod)"},
    TextCase{"* * *", "NameTest(*) Multiply NameTest(*)"},
    TextCase{"a*b", "NameTest(a) Multiply NameTest(b)"},
    TextCase{"@*", "At NameTest(*)"},
    TextCase{"a/*", "NameTest(a) Slash NameTest(*)"},
    TextCase{"(*)*2", "LParen NameTest(*) RParen Multiply Number(2)"},
    TextCase{"count(*) * 2", "FunctionName(count) LParen NameTest(*) RParen Multiply Number(2)"},
    TextCase{"1 or (2)", "Number(1) Or LParen Number(2) RParen"},
    TextCase{"or (2)", "FunctionName(or) LParen Number(2) RParen"},
    TextCase{"$x div 2", "Variable(x) Div Number(2)"},
    TextCase{"'a' mod .5", "Literal(a) Mod Number(0.5)"},
    TextCase{".. and .", "DotDot And Dot"},
    TextCase{"a[1] or b", "NameTest(a) LBracket Number(1) RBracket Or NameTest(b)"},
    TextCase{"text ()", "NodeType(text) LParen RParen"},
    TextCase{"text", "NameTest(text)"},
    TextCase{"processing-instruction\n('t')", "NodeType(processing-instruction) LParen Literal(t) RParen"},
    TextCase{"concat\t(", "FunctionName(concat) LParen"},
    TextCase{"child ::a", "AxisName(child) ColonColon NameTest(a)"},
    TextCase{"child:: a", "AxisName(child) ColonColon NameTest(a)"},
    TextCase{"frob::a", "AxisName(frob) ColonColon NameTest(a)"},
    TextCase{"p:*", "NameTest(p:*)"},
    TextCase{"p:q", "NameTest(p:q)"},
    TextCase{"@p:q", "At NameTest(p:q)"},
    TextCase{"a-b", "NameTest(a-b)"},
    TextCase{"a -b", "NameTest(a) Minus NameTest(b)"},
    TextCase{"a.b_c-1", "NameTest(a.b_c-1)"},
    TextCase{"\xC3\xA9t\xC3\xA9", "NameTest(\xC3\xA9t\xC3\xA9)"}));

// A number takes one decimal point at most, so 1.2.3 splits into 1.2 and .3. The longest symbol
// wins from left to right: "..5" is DotDot and 5, not Dot and .5, and "<<=" is Lt and Le. Literals
// know no escapes: a quote of the other kind is plain content, and a doubled quote ends one
// literal and starts the next. Numbers are compared by value, so 0042 reads as 42. Blanks alone
// give no tokens rather than a refusal.
INSTANTIATE_TEST_SUITE_P(NumbersLiteralsAndSymbols, TokenizeTest, ::testing::Values(
    TextCase{"12.50", "Number(12.5)"},
    TextCase{"7.", "Number(7)"},
    TextCase{".5", "Number(0.5)"},
    TextCase{"0042", "Number(42)"},
    TextCase{"1.2.3", "Number(1.2) Number(0.3)"},
    TextCase{"1-2", "Number(1) Minus Number(2)"},
    TextCase{"2--2", "Number(2) Minus Minus Number(2)"},
    TextCase{"...", "DotDot Dot"},
    TextCase{"..5", "DotDot Number(5)"},
    TextCase{R"('a"b')", "Literal(a\"b)"},
    TextCase{R"("c'd")", "Literal(c'd)"},
    TextCase{"''", "Literal()"},
    TextCase{"'a''b'", "Literal(a) Literal(b)"},
    TextCase{"$p:v", "Variable(p:v)"},
    TextCase{"!= <= >= < > = | + -", "Ne Le Ge Lt Gt Eq Pipe Plus Minus"},
    TextCase{"<<=", "Lt Le"},
    TextCase{"a//b/c", "NameTest(a) DoubleSlash NameTest(b) Slash NameTest(c)"},
    TextCase{"f(a,b)", "FunctionName(f) LParen NameTest(a) Comma NameTest(b) RParen"},
    TextCase{" \t\r\n", ""}));

// The offset names the character that cannot be used: for "p:" it is the colon at 1, for "$1" the
// dollar sign at 0. A missing closing quote is reported where the literal opens, as in a["b'],
// where the quote at 2 is never matched by the single quote. A name after an operand must be an
// operator name. There is no exponent form, so 1e5 is the number 1 followed by the name e5 at
// offset 1. A form feed is not a blank, and "!" must touch its "=".
INSTANTIATE_TEST_SUITE_P(Refusals, TokenizeTest, ::testing::Values(
    TextCase{"#", "refused: unexpected character at 0"},
    TextCase{"a!b", "refused: unexpected character at 1"},
    TextCase{"a ! = b", "refused: unexpected character at 2"},
    TextCase{"$", "refused: unexpected character at 0"},
    TextCase{"$1", "refused: unexpected character at 0"},
    TextCase{"p:", "refused: unexpected character at 1"},
    TextCase{"$v:", "refused: unexpected character at 2"},
    TextCase{"a:1", "refused: unexpected character at 1"},
    TextCase{":a", "refused: unexpected character at 0"},
    TextCase{"\f", "refused: unexpected character at 0"},
    TextCase{"'abc", "refused: missing closing quote at 0"},
    TextCase{"a[\"b']", "refused: missing closing quote at 2"},
    TextCase{"1 x", "refused: expected an operator at 2"},
    TextCase{"a b", "refused: expected an operator at 2"},
    TextCase{"1e5", "refused: expected an operator at 1"}));

// ---- expressions -----------------------------------------------------------

class ExpressionTest : public ::testing::TestWithParam<TextCase> {};

// Runs the tokenizer and the grammar together, so a refusal expected here can come from either: "6
// div-3" already fails as tokens, while "/ * 2" has valid tokens and fails in the grammar.
TEST_P(ExpressionTest, ReadsTree) { EXPECT_EQ(parsed_text(GetParam().query), GetParam().expected); }

// From loosest to tightest the levels are or, and, equality, relational, additive, multiplicative,
// unary minus, union. Operators of one level group to the left, which changes results: 8 - 2 - 1
// is (8 - 2) - 1 = 5, not 7, and 8 div 2 mod 3 * 4 is ((8 div 2) mod 3) * 4 = 4. Parentheses leave
// no node of their own, they only shape the tree. For that reason (a | b) | c keeps a union inside
// a union, while a | b | c becomes one flat node.
INSTANTIATE_TEST_SUITE_P(PrecedenceAndAssociativity, ExpressionTest, ::testing::Values(
    TextCase{"1 + 2 * 3", "(Add (Num 1) (Mul (Num 2) (Num 3)))"},
    TextCase{"(1 + 2) * 3", "(Mul (Add (Num 1) (Num 2)) (Num 3))"},
    TextCase{"8 - 2 - 1", "(Sub (Sub (Num 8) (Num 2)) (Num 1))"},
    TextCase{"8 div 2 mod 3 * 4", "(Mul (Mod (Div (Num 8) (Num 2)) (Num 3)) (Num 4))"},
    TextCase{"1 or 2 and 3", "(Or (Num 1) (And (Num 2) (Num 3)))"},
    TextCase{"1 and 2 or 3", "(Or (And (Num 1) (Num 2)) (Num 3))"},
    TextCase{"1 = 2 and 3 != 4", "(And (Eq (Num 1) (Num 2)) (Ne (Num 3) (Num 4)))"},
    TextCase{"1 < 2 = 3 > 4", "(Eq (Lt (Num 1) (Num 2)) (Gt (Num 3) (Num 4)))"},
    TextCase{"1 + 2 <= 3 - 4", "(Le (Add (Num 1) (Num 2)) (Sub (Num 3) (Num 4)))"},
    TextCase{"1 * 2 >= 3", "(Ge (Mul (Num 1) (Num 2)) (Num 3))"},
    // Comparisons chain, left to right.
    TextCase{"1 < 2 < 3", "(Lt (Lt (Num 1) (Num 2)) (Num 3))"},
    TextCase{"a = b = c", "(Eq (Eq (Path child::a) (Path child::b)) (Path child::c))"},
    TextCase{"1 != 2 = 3", "(Eq (Ne (Num 1) (Num 2)) (Num 3))"},
    // Union binds tighter than unary minus, which binds tighter than "*".
    TextCase{"-a | b * 2", "(Mul (Neg (Union (Path child::a) (Path child::b))) (Num 2))"},
    TextCase{"a | b = c", "(Eq (Union (Path child::a) (Path child::b)) (Path child::c))"},
    // A union holds all its branches.
    TextCase{"a | b | c", "(Union (Path child::a) (Path child::b) (Path child::c))"},
    TextCase{"(a | b) | c", "(Union (Union (Path child::a) (Path child::b)) (Path child::c))"}));

// A number token has no sign, so -2 is Neg applied to 2, and repeated signs stay as nested Neg
// nodes instead of cancelling out. In 2--2 the first minus follows an operand and subtracts, the
// second stands where an operand is due and negates. A hyphen directly after a name character
// belongs to the name: a-b is one name test, but the blank in "a -b" ends the name and makes it a
// subtraction.
INSTANTIATE_TEST_SUITE_P(MinusSigns, ExpressionTest, ::testing::Values(
    TextCase{"-2 * 3", "(Mul (Neg (Num 2)) (Num 3))"},
    TextCase{"2 * -3", "(Mul (Num 2) (Neg (Num 3)))"},
    TextCase{"6 div -3", "(Div (Num 6) (Neg (Num 3)))"},
    TextCase{"6 div-3", "refused: expected an operator at 2"},  // "div-3" is one name
    TextCase{"2--2", "(Sub (Num 2) (Neg (Num 2)))"},
    TextCase{"--1", "(Neg (Neg (Num 1)))"},
    TextCase{"- - -1", "(Neg (Neg (Neg (Num 1))))"},
    TextCase{"1 - -1", "(Sub (Num 1) (Neg (Num 1)))"},
    TextCase{"a-b", "(Path child::a-b)"},
    TextCase{"a - b", "(Sub (Path child::a) (Path child::b))"},
    TextCase{"a -b", "(Sub (Path child::a) (Path child::b))"},
    TextCase{"-(1)", "(Neg (Num 1))"},
    TextCase{"-*", "(Neg (Path child::*))"}));

// Operator names and "*" by position: the same word is a name test at an
// operand's place and an operator after one.
INSTANTIATE_TEST_SUITE_P(OperatorNames, ExpressionTest, ::testing::Values(
    TextCase{"div div div", "(Div (Path child::div) (Path child::div))"},
    TextCase{"mod mod mod", "(Mod (Path child::mod) (Path child::mod))"},
    TextCase{"and and or", "(And (Path child::and) (Path child::or))"},
    TextCase{"or or or or or", "(Or (Or (Path child::or) (Path child::or)) (Path child::or))"},
    TextCase{"div/div", "(Path child::div/child::div)"},
    TextCase{"//div[div]", "(Path /descendant-or-self::node()/child::div[(Path child::div)])"},
    TextCase{"@and = 1", "(Eq (Path attribute::and) (Num 1))"},
    TextCase{"* * *", "(Mul (Path child::*) (Path child::*))"},
    TextCase{"*[* = 1]", "(Path child::*[(Eq (Path child::*) (Num 1))])"},
    TextCase{"a*b", "(Mul (Path child::a) (Path child::b))"},
    TextCase{"count(*) * 2", "(Mul (Call count (Path child::*)) (Num 2))"},
    TextCase{"(*)*2", "(Mul (Path child::*) (Num 2))"},
    // After "/" an operator name or "*" is a name test: "/" alone must be
    // grouped to be multiplied.
    TextCase{"/ * 2", "refused: unexpected token at 4"},
    TextCase{"/ div 2", "refused: unexpected token at 6"},
    TextCase{"(/) * 2", "(Mul (Path /) (Num 2))"},
    TextCase{"1div 2", "(Div (Num 1) (Num 2))"}));

// The tree keeps abbreviations in their long form: "." reads as self::node(), "@x" as
// attribute::x, and "//a" passes through descendant-or-self::node(). In //a[1] the predicate
// belongs to the child::a step, so it counts among the children of each parent. A numeric
// predicate stays a plain number in the tree. Function names are checked while parsing: f(1) is
// refused at the name, although the tokenizer accepts f as a function name. Variables are not
// looked up, so $var parses without any binding.
INSTANTIATE_TEST_SUITE_P(PrimariesAndCalls, ExpressionTest, ::testing::Values(
    TextCase{"1", "(Num 1)"},
    TextCase{"  12.5  ", "(Num 12.5)"},
    TextCase{"'x'", "(Str \"x\")"},
    TextCase{"\"\"", "(Str \"\")"},
    TextCase{"$var", "(Var var)"},
    TextCase{"$p:v + 1", "(Add (Var p:v) (Num 1))"},
    TextCase{"((1))", "(Num 1)"},
    TextCase{"position()=1", "(Eq (Call position) (Num 1))"},
    TextCase{"last ( )", "(Call last)"},
    TextCase{"concat('a', \"b\", 1)", "(Call concat (Str \"a\") (Str \"b\") (Num 1))"},
    TextCase{"substring( 'abc' , 2 )", "(Call substring (Str \"abc\") (Num 2))"},
    TextCase{"not(@x) or true()", "(Or (Call not (Path attribute::x)) (Call true))"},
    TextCase{"count(a | b)", "(Call count (Union (Path child::a) (Path child::b)))"},
    TextCase{"sum(//a[1] | $v)",
             "(Call sum (Union (Path /descendant-or-self::node()/child::a[(Num 1)]) (Var v)))"},
    TextCase{"string(.)", "(Call string (Path self::node()))"},
    TextCase{"f(1)", "refused: unknown function at 0"}));

// Filter expressions: predicates and steps after a primary expression.
INSTANTIATE_TEST_SUITE_P(FiltersAndUnions, ExpressionTest, ::testing::Values(
    TextCase{"(//a)[1]", "(Filter (Path /descendant-or-self::node()/child::a) [(Num 1)])"},
    TextCase{"(a | b)[last()][@x]",
             "(Filter (Union (Path child::a) (Path child::b)) [(Call last)][(Path attribute::x)])"},
    TextCase{"(a)/b", "(Filter (Path child::a) / child::b)"},
    TextCase{"(a)[1]//b",
             "(Filter (Path child::a) [(Num 1)] / descendant-or-self::node()/child::b)"},
    TextCase{"$v[2]/@id", "(Filter (Var v) [(Num 2)] / attribute::id)"},
    TextCase{"id('x')/b", "(Filter (Call id (Str \"x\")) / child::b)"},
    TextCase{"//a[b | c]",
             "(Path /descendant-or-self::node()/child::a[(Union (Path child::b) (Path child::c))])"},
    TextCase{"a[(b | c)[2]]", "(Path child::a[(Filter (Union (Path child::b) (Path child::c)) [(Num 2)])])"},
    TextCase{"/ | //a", "(Union (Path /) (Path /descendant-or-self::node()/child::a))"},
    TextCase{"$a | $b", "(Union (Var a) (Var b))"}));

// Blanks (space, tab, carriage return, line feed) may stand between any
// two tokens.
INSTANTIATE_TEST_SUITE_P(Blanks, ExpressionTest, ::testing::Values(
    TextCase{"1\n+\t2", "(Add (Num 1) (Num 2))"},
    TextCase{"a\n=\r\n'x'", "(Eq (Path child::a) (Str \"x\"))"},
    TextCase{"f\n(1)", "refused: unknown function at 0"},
    TextCase{"count (\n a\n )", "(Call count (Path child::a))"},
    TextCase{"( a | b ) [ 1 ] / c", "(Filter (Union (Path child::a) (Path child::b)) [(Num 1)] / child::c)"},
    TextCase{"- 1", "(Neg (Num 1))"},
    TextCase{"$v [1]", "(Filter (Var v) [(Num 1)])"}));

}  // namespace
}  // namespace brindlex::xpath
