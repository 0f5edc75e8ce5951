// Values of expressions: XPath's number formatting, its string-to-number
// conversion, booleans, the string and number of a node-set, and the
// comparison rules for every pair of value kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "document/shred.h"
#include "xpath/query.h"
#include "xpath/value.h"

namespace brindlex::xpath {
namespace {

// Several rows turn on how doubles are stored. 0.1 + 0.2 needs 17 digits to be told apart from
// 0.3, so it prints them all. 9007199254740993 is 2^53 + 1, which no double holds; the literal is
// already 9007199254740992 before format_number sees it. Negative zero prints without its sign.
TEST(FormatNumber, ShortestDigitsWithoutExponent) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {3.0, "3"},
      {-42.0, "-42"},
      {0.5, "0.5"},
      {-0.5, "-0.5"},
      {0.1, "0.1"},
      {1.25, "1.25"},
      {1.0 / 3.0, "0.3333333333333333"},
      {2.0 / 3.0, "0.6666666666666666"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "0.0000001"},
      {-1.5e-10, "-0.00000000015"},
      {9007199254740993.0, "9007199254740992"},
      {1e20, "100000000000000000000"},
      {1e21, "1000000000000000000000"},
      {-1e22, "-10000000000000000000000"},
      {123456789012.5, "123456789012.5"},
      {-0.0, "0"},
      {0.0, "0"},
      {NAN, "NaN"},
      {INFINITY, "Infinity"},
      {-INFINITY, "-Infinity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(format_number(c.value), c.expected);
  }
}

// The longest forms: the largest double has 309 integer digits, the
// smallest subnormal 324 decimals; both read back to the same double.
TEST(FormatNumber, ExtremesReadBack) {
  for (double x : {1.7976931348623157e308, -1.7976931348623157e308, 4.9406564584124654e-324,
                   2.2250738585072014e-308}) {
    SCOPED_TRACE(x);
    const std::string text = format_number(x);
    // An exponent would also spoil the read-back below, because string_to_number takes "1e3" as
    // NaN.
    EXPECT_EQ(text.find('e'), std::string::npos);
    EXPECT_EQ(string_to_number(text.data(), text.size()), x);
  }
  // 1.79...e308 has 308 digits after its leading one, and neither sign nor point is printed.
  EXPECT_EQ(format_number(1.7976931348623157e308).size(), 309u);
}

// Fixes the narrow XPath grammar: an optional minus, digits and at most one point, with blanks
// allowed only around the whole. Forms that strtod accepts, such as "+5", "0x10", "inf" and "1e3",
// must give NaN. Only space, tab, CR and LF count as blanks, so "\v5" and "5\f" are NaN too.
TEST(StringToNumber, XPathNumberSyntaxOnly) {
  const struct {
    const char* text;
    double expected;  // NaN: expect NaN
  } cases[] = {
      {" 12 ", 12},      {"\t12\r\n", 12}, {"12", 12},        {"-12", -12},  {"0042", 42},
      {".5", 0.5},       {"-.5", -0.5},    {"5.", 5},         {"1.25", 1.25}, {"-0", -0.0},
      {"12abc", NAN},    {"abc", NAN},     {"0x10", NAN},     {"inf", NAN},  {"Infinity", NAN},
      {"NaN", NAN},      {"1e3", NAN},     {"", NAN},         {" ", NAN},    {".", NAN},
      {"-", NAN},        {"+5", NAN},      {"- 5", NAN},      {"1 2", NAN},  {"1.2.3", NAN},
      {"\v5", NAN},      {"5\f", NAN},     {"--5", NAN},      {"1,5", NAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    const double got = string_to_number(c.text, std::strlen(c.text));
    // NaN compares unequal to itself, so these rows need their own test and cannot go through
    // EXPECT_EQ.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_EQ(got, c.expected);
      // -0.0 == 0.0 holds, so only the sign bit shows that "-0" kept its minus.
      EXPECT_EQ(std::signbit(got), std::signbit(c.expected));
    }
  }
}

TEST(StringToNumber, ReadsOnlyItsSliceAndAcceptsNoData) {
  // With length 2 only "12" may be read. Taking in the "e" would turn the result into NaN, and
  // reading all four characters as an exponent form would give 1200000.
  const char text[] = "12e5";
  EXPECT_EQ(string_to_number(text, 2), 12.0);
  // A missing attribute reaches the conversions as a slice without data.
  EXPECT_TRUE(std::isnan(string_to_number(nullptr, 0)));
}

TEST(StringToNumber, DigitsPastTheDoubleRange) {
  const std::string nines(400, '9');
  // The value is 1e-401, far below the smallest subnormal of about 4.9e-324, so it rounds to zero;
  // with a minus in front it becomes negative zero.
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const std::string minus_tiny = "-" + tiny;
  EXPECT_EQ(string_to_number(nines.data(), nines.size()), INFINITY);
  const std::string minus_nines = "-" + nines;
  EXPECT_EQ(string_to_number(minus_nines.data(), minus_nines.size()), -INFINITY);
  EXPECT_EQ(string_to_number(tiny.data(), tiny.size()), 0.0);
  const double negative_zero = string_to_number(minus_tiny.data(), minus_tiny.size());
  EXPECT_EQ(negative_zero, 0.0);
  EXPECT_TRUE(std::signbit(negative_zero));
  // As many integer digits as the overflowing case, but the value is zero, so the digit count
  // alone must not decide that a number is infinite.
  const std::string zeros = std::string(400, '0') + "." + std::string(400, '0');
  EXPECT_EQ(string_to_number(zeros.data(), zeros.size()), 0.0);
}

// Numbers are false only for zero and NaN, and strings only when empty, so "0" and "false" are
// true. A node-set counts by whether it has nodes; to_boolean gets no table, so index 2 here is
// never looked up.
TEST(ToBoolean, ByKind) {
  EXPECT_FALSE(to_boolean(XPathValue::of_number(NAN)));
  EXPECT_FALSE(to_boolean(XPathValue::of_number(-0.0)));
  EXPECT_TRUE(to_boolean(XPathValue::of_number(-INFINITY)));
  EXPECT_TRUE(to_boolean(XPathValue::of_number(1e-300)));
  EXPECT_TRUE(to_boolean(XPathValue::of_string("0")));
  EXPECT_TRUE(to_boolean(XPathValue::of_string("false")));
  EXPECT_TRUE(to_boolean(XPathValue::of_string(" ")));
  EXPECT_FALSE(to_boolean(XPathValue::of_string("")));
  EXPECT_FALSE(to_boolean(XPathValue::of_nodes({})));
  EXPECT_TRUE(to_boolean(XPathValue::of_nodes({2})));
}

class ValueOnDocument : public ::testing::Test {
 protected:
  // Records: 2 r, 3 @id, 4 a, 5 "x", 6 b, 7 "y", 8 "z", 9 a, 10 " 5 ",
  // 11 c, 12 "10", 13 c, 14 "abc".
  const std::string source = R"(<r id="7"><a>x<b>y</b>z</a><a> 5 </a><c>10</c><c>abc</c></r>)";
  // Members are initialised in declaration order, so source must stay above table, which is built
  // from it.
  NodeTable table = shred(source.data(), source.size());

  XPathValue nodes(NodeList list) const { return XPathValue::of_nodes(std::move(list)); }
  // Paths start at the root element r, so "a" selects records 4 and 9 and "@id" selects record 3.
  XPathValue query(const char* text) const { return nodes(run_query(table, table.root_index, text)); }
};

// Later nodes must not count: {4, 9} gives "xyz" and ignores " 5 ", while {9, 11} gives 5 after
// the blanks are trimmed. An empty set is the empty string and therefore NaN as a number. The
// string of r leaves out its attribute's "7", because attributes are not part of an element's
// text.
TEST_F(ValueOnDocument, NodeSetStringAndNumberAreThoseOfItsFirstNode) {
  EXPECT_EQ(to_string(nodes({}), table), "");
  EXPECT_EQ(to_string(nodes({3, 4}), table), "7");
  EXPECT_EQ(to_string(nodes({4, 9}), table), "xyz");
  EXPECT_EQ(to_string(nodes({1}), table), "xyz 5 10abc");  // the document: all its text
  EXPECT_EQ(to_number(nodes({3}), table), 7.0);
  EXPECT_EQ(to_number(nodes({9, 11}), table), 5.0);
  EXPECT_TRUE(std::isnan(to_number(nodes({}), table)));
  EXPECT_TRUE(std::isnan(to_number(nodes({4}), table)));
  EXPECT_EQ(node_string(table, 3), "7");
  EXPECT_EQ(node_string(table, 2), "xyz 5 10abc");
  EXPECT_EQ(to_string(XPathValue::of_boolean(true), table), "true");
  EXPECT_EQ(to_string(XPathValue::of_number(-0.0), table), "0");
  EXPECT_EQ(to_number(XPathValue::of_boolean(true), table), 1.0);
  EXPECT_EQ(to_number(XPathValue::of_string(" 5 "), table), 5.0);
}

// One row of the tables below, read as "left op right"; label only names the row in a failure
// message.
struct CompareCase {
  BinaryOp op;
  XPathValue left;
  XPathValue right;
  bool expected;
  const char* label;
};

// Neither side a node-set: "=" and "!=" compare as booleans when either side
// is one, else as numbers when either is one, else as strings; "<", "<=",
// ">", ">=" always compare numbers.
TEST_F(ValueOnDocument, ComparesValuesWithoutNodeSets) {
  auto s = XPathValue::of_string;
  auto n = XPathValue::of_number;
  auto b = XPathValue::of_boolean;
  // Rows are chosen so that the wrong conversion gives the other answer. "10" < "9" would be true
  // by characters but is false as 10 < 9, and 2 = true() would be false as 2 = 1 but is true
  // between booleans.
  const CompareCase cases[] = {
      {BinaryOp::Eq, s("1.0"), s("1"), false, "two strings compare as strings"},
      {BinaryOp::Eq, s("abc"), s("abc"), true, "equal strings"},
      {BinaryOp::Ne, s("abc"), s("ABC"), true, "case matters"},
      {BinaryOp::Lt, s("10"), s("9"), false, "relational operators compare numbers"},
      {BinaryOp::Gt, s("10"), s("9"), true, "10 > 9"},
      {BinaryOp::Lt, s("a"), s("b"), false, "NaN < NaN"},
      {BinaryOp::Eq, n(0.5), s(" .5 "), true, "a number makes the other side a number"},
      {BinaryOp::Eq, s(""), n(0), false, "the empty string is NaN"},
      {BinaryOp::Ne, s(""), n(0), true, "so it differs from 0"},
      {BinaryOp::Eq, n(1), b(true), true, "a boolean makes the other side a boolean"},
      {BinaryOp::Eq, n(2), b(true), true, "2 is true"},
      {BinaryOp::Eq, s("false"), b(false), false, "a non-empty string is true"},
      {BinaryOp::Eq, s(""), b(false), true, "the empty string is false"},
      {BinaryOp::Eq, n(NAN), b(false), true, "NaN is false"},
      {BinaryOp::Lt, b(false), b(true), true, "booleans ordered as 0 and 1"},
      {BinaryOp::Ge, b(true), s("1"), true, "true >= 1"},
      {BinaryOp::Eq, n(NAN), n(NAN), false, "NaN equals nothing"},
      {BinaryOp::Ne, n(NAN), n(NAN), true, "NaN differs from everything"},
      {BinaryOp::Le, n(NAN), n(1), false, "ordering with NaN"},
      {BinaryOp::Eq, n(0.0), n(-0.0), true, "zeros are equal"},
      {BinaryOp::Le, n(-INFINITY), n(INFINITY), true, "infinities order"},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(compare_values(c.op, c.left, c.right, table), c.expected);
  }
}

// A node-set side: true when some node's string-value (or its number, for
// a number or a relational operator) satisfies the comparison; against a
// boolean, the node-set's boolean counts.
TEST_F(ValueOnDocument, ComparesNodeSets) {
  auto s = XPathValue::of_string;
  auto n = XPathValue::of_number;
  auto b = XPathValue::of_boolean;
  // In record numbers and strings: as is 4 "xyz" and 9 " 5 ", cs is 11 "10" and 13 "abc", id is 3
  // "7", and none is empty.
  const XPathValue as = query("a"), cs = query("c"), none = query("nothing"), id = query("@id");
  // "=" and "!=" are not opposites here. Both hold for as against "xyz", since one node matches
  // and another differs, and neither holds for none against "", since there is no node to satisfy
  // it. Negating one to get the other would break these rows.
  const CompareCase cases[] = {
      {BinaryOp::Eq, as, s("xyz"), true, "some a is 'xyz'"},
      {BinaryOp::Eq, as, s("5"), false, "' 5 ' is not '5' as a string"},
      {BinaryOp::Eq, as, n(5), true, "but is 5 as a number"},
      {BinaryOp::Ne, as, s("xyz"), true, "some a is not 'xyz'"},
      {BinaryOp::Ne, id, s("7"), false, "the only @id is '7'"},
      {BinaryOp::Gt, as, n(4), true, "some a > 4"},
      {BinaryOp::Lt, n(4), as, true, "mirrored: 4 < some a"},
      {BinaryOp::Gt, n(4), as, false, "4 > no a that is a number"},
      {BinaryOp::Lt, cs, s("11"), true, "relational with a string compares numbers"},
      {BinaryOp::Eq, none, s(""), false, "an empty node-set equals nothing"},
      {BinaryOp::Ne, none, s(""), false, "and differs from nothing"},
      {BinaryOp::Eq, none, b(false), true, "but is false as a boolean"},
      {BinaryOp::Eq, as, b(true), true, "a non-empty node-set is true"},
      {BinaryOp::Lt, none, b(true), true, "false < true"},
      {BinaryOp::Eq, as, cs, false, "no a has the string of a c"},
      {BinaryOp::Ne, as, cs, true, "some pair differs"},
      {BinaryOp::Eq, cs, query("c[1] | a"), true, "a shared node"},
      {BinaryOp::Ne, id, id, false, "one node against itself"},
      {BinaryOp::Lt, as, cs, true, "5 < 10"},
      {BinaryOp::Gt, as, cs, false, "no a above a c"},
      {BinaryOp::Ge, cs, as, true, "10 >= 5"},
      {BinaryOp::Le, none, cs, false, "empty side"},
      {BinaryOp::Eq, id, n(7), true, "attributes by value"},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(compare_values(c.op, c.left, c.right, table), c.expected);
  }
}

// The evaluator compares a node-set with a literal in place and walks a
// single step without building its node-set: every pair of operand forms,
// by every operator and from nodes of every kind, must give what
// compare_values gives for the operands' values.
TEST_F(ValueOnDocument, EvaluatedComparisonsAgreeWithCompareValues) {
  // Single steps, longer paths, literals, calls and a negated number. With 22 forms on each side,
  // 6 operators and 5 contexts the loops check 14520 comparisons.
  const char* const operands[] = {
      "a", "@id", ".", "..", "c", "nothing", "//c", "a/text()", "*/text()", "@*", "text()",
      "'5'", "5", "10", "'xyz'", "' 5 '", "''", "true()", "false()", "number('x')", "string(c)", "-0",
  };
  const struct {
    BinaryOp op;
    const char* text;
  } ops[] = {{BinaryOp::Eq, "="}, {BinaryOp::Ne, "!="}, {BinaryOp::Lt, "<"},
             {BinaryOp::Le, "<="}, {BinaryOp::Gt, ">"}, {BinaryOp::Ge, ">="}};
  // Evaluates one query on its own with a new QueryContext, so nothing held there passes from the
  // operands to the whole comparison. The returned value is used after parsed and ctx are gone and
  // must not refer to them. EXPECT is used because ASSERT cannot return from a lambda that yields
  // a value.
  auto value_of = [&](const std::string& query, NodeIndex context) {
    const ParsedQuery parsed = parse_query(query);
    EXPECT_NE(parsed.root, nullptr) << query;
    QueryContext ctx(table);
    return evaluate_query(ctx, *parsed.root, context);
  };
  // r, its attribute, the first a, its text, the first c.
  for (NodeIndex context : {NodeIndex{2}, NodeIndex{3}, NodeIndex{4}, NodeIndex{5}, NodeIndex{11}}) {
    // Child steps select nothing from the attribute and the text node, so the same operands also
    // cover empty node-sets there.
    for (const char* left : operands) {
      const XPathValue l = value_of(left, context);
      for (const char* right : operands) {
        const XPathValue r = value_of(right, context);
        for (const auto& op : ops) {
          // No operand holds an operator that binds as loosely as a comparison, so the joined text
          // parses as left op right without parentheses; the minus of "-0" binds tighter.
          const std::string query = std::string(left) + " " + op.text + " " + right;
          const XPathValue whole = value_of(query, context);
          // The kind is checked first because boolean() is meant for a value of that kind.
          ASSERT_EQ(whole.kind(), kBoolean) << query;
          ASSERT_EQ(whole.boolean(), compare_values(op.op, l, r, table)) << query << " from " << context;
        }
      }
    }
  }
}

}  // namespace
}  // namespace brindlex::xpath
