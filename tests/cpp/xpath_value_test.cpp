// Conversions and comparisons of expression values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "document/shred.h"
#include "xpath/value.h"

namespace brindlex::xpath {
namespace {

struct FormatCase {
  double value;
  const char* expected;
};

TEST(FormatNumber, IntegralFixedAndSpecialValues) {
  const FormatCase cases[] = {
      {3.0, "3"},
      {-0.0, "0"},
      {-42.0, "-42"},
      {0.1, "0.100000"},
      {0.5, "0.500000"},
      {1.25, "1.250000"},
      {2.0 / 3.0, "0.666667"},
      {1e-7, "0.000000"},
      {-1e-7, "-0.000000"},
      {9007199254740992.0, "9007199254740992"},
      {9223372036854775808.0, "9223372036854775808.000000"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {1e20, "100000000000000000000.000000"},
      {NAN, "NaN"},
      {INFINITY, "Infinity"},
      {-INFINITY, "-Infinity"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(format_number(c.value), c.expected);
  }
}

struct NumberCase {
  const char* text;
  double expected;  // NaN means "expect NaN"
};

TEST(StringToNumber, StripsBlanksAndReadsTheLongestPrefix) {
  const NumberCase cases[] = {
      {" \t12\n", 12},   {"+5", 5},      {".5", 0.5},     {"5.", 5},
      {"12abc", 12},     {"abc", NAN},   {"", NAN},       {" ", NAN},
      {"\v", NAN},       {"1e400", NAN}, {"1e-400", NAN}, {"0x10", 16},
      {"-Infinity", -INFINITY},          {"1e3", 1000},   {"nan", NAN},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    double got = string_to_number(c.text, std::strlen(c.text));
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST(StringToNumber, DoesNotReadPastTheSlice) {
  const char text[] = "12e5";
  EXPECT_EQ(string_to_number(text, 2), 12.0);
}

TEST(StringToNumber, EmptySliceWithoutDataIsNotANumber) {
  // A missing attribute is a slice with no data pointer; it reaches the
  // comparison rules as such (found by fuzzing: memcpy from null).
  double out = 0;
  EXPECT_FALSE(read_leading_number(nullptr, 0, out));
  EXPECT_FALSE(text_comparand(nullptr, 0).numeric);
  EXPECT_TRUE(std::isnan(string_to_number(nullptr, 0)));
}

TEST(ToBoolean, ByKind) {
  EXPECT_FALSE(to_boolean(XPathValue::of_number(NAN)));
  EXPECT_FALSE(to_boolean(XPathValue::of_number(-0.0)));
  EXPECT_TRUE(to_boolean(XPathValue::of_number(-INFINITY)));
  EXPECT_TRUE(to_boolean(XPathValue::of_string("0")));
  EXPECT_TRUE(to_boolean(XPathValue::of_string("false")));
  EXPECT_FALSE(to_boolean(XPathValue::of_string("")));
  EXPECT_FALSE(to_boolean(XPathValue::of_nodes({})));
  EXPECT_TRUE(to_boolean(XPathValue::of_nodes({0})));
}

class ValueOnDocument : public ::testing::Test {
 protected:
  const std::string source = R"(<r id="7"><a>x<b>y</b>z</a><a>second</a></r>)";
  NodeTable table = shred(source.data(), source.size());
};

TEST_F(ValueOnDocument, NodeSetStringIsItsFirstNode) {
  // Records: 2 r, 3 @id, 4 a, 5 "x", 6 b, 7 "y", 8 "z", 9 a, 10 "second".
  EXPECT_EQ(to_string(XPathValue::of_nodes({}), table), "");
  EXPECT_EQ(to_string(XPathValue::of_nodes({3, 4}), table), "7");
  EXPECT_EQ(to_string(XPathValue::of_nodes({4, 9}), table), "xyz");
  EXPECT_EQ(to_number(XPathValue::of_nodes({3}), table), 7.0);
  EXPECT_EQ(node_string(table, 3), "7");
  EXPECT_EQ(string_value(table, 3), "");
}

struct CompareCase {
  BinaryOp op;
  XPathValue left;
  XPathValue right;
  bool expected;
  const char* label;
};

TEST_F(ValueOnDocument, CompareValues) {
  auto s = XPathValue::of_string;
  auto n = XPathValue::of_number;
  auto b = XPathValue::of_boolean;
  const CompareCase cases[] = {
      {BinaryOp::Eq, s("1.0"), s("1"), true, "numeric strings compare as numbers"},
      {BinaryOp::Eq, s("01"), s("1"), true, "leading zero"},
      {BinaryOp::Gt, s("10"), s("9"), true, "10 > 9 numerically"},
      {BinaryOp::Lt, s("10"), s("9"), false, "10 not < 9"},
      {BinaryOp::Eq, s("abc"), s("abc"), true, "equal bytes"},
      {BinaryOp::Eq, s("abc"), s("ABC"), false, "case matters"},
      {BinaryOp::Eq, n(0.5), s("0.5"), true, "number against numeric string"},
      {BinaryOp::Lt, n(0.5), s("abc"), true, "0.500000 < abc as bytes"},
      {BinaryOp::Eq, s(""), n(0), false, "empty string is not numeric"},
      {BinaryOp::Ne, s(""), n(0), true, "so it differs from 0"},
      {BinaryOp::Lt, s("a"), s("B"), false, "unsigned byte order"},
      {BinaryOp::Lt, s("ab"), s("abc"), true, "prefix is smaller"},
      {BinaryOp::Eq, n(1), b(true), false, "booleans never compare numerically"},
      {BinaryOp::Eq, s("true"), b(true), true, "boolean text"},
      {BinaryOp::Eq, n(NAN), n(NAN), false, "NaN equals nothing"},
      {BinaryOp::Ne, n(NAN), n(NAN), true, "NaN differs from everything"},
      {BinaryOp::Le, n(NAN), n(1), false, "ordering with NaN"},
      {BinaryOp::Add, n(1), n(1), false, "not a comparison operator"},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(compare_values(c.op, c.left, c.right, table), c.expected);
  }
}

}  // namespace
}  // namespace brindlex::xpath
