// Evaluation of whole expressions: arithmetic, the function library, and
// positions in predicates and filters, each result read as a string.
#include <gtest/gtest.h>

#include <string>

#include "document/shred.h"
#include "table_builder.h"
#include "xpath/query.h"
#include "xpath_text.h"

namespace brindlex::xpath {
namespace {

struct EvalCase {
  const char* query;
  const char* value;  // the result as string() gives it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EvalCase. The suites below pass no name generator, so their tests are named by index and the
// printed query tells a failing case apart.
void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.query; }

class EvalTest : public ::testing::TestWithParam<EvalCase> {
 protected:
  // Parsed once, on the first call, then shared read-only by the cases. Relative paths start from
  // r, whose string-value is 20 characters long: 3 + 3 + 4 from one, two and deep, and 10 from d
  // with its spaces and newline.
  static const NodeTable& table() {
    // Static, because names and values in the table lie inside this text and need it as long as
    // the table lives.
    static const char kSource[] =
        "<r xml:lang='en-GB'><a id='1' n=' 2.5 '>one</a><a id='2'>two<b>deep</b></a>"
        "<c xml:lang='fr'><d>  x  y\n z </d></c><e/></r>";
    // sizeof counts the terminating null, which is not part of the document.
    static const NodeTable parsed = shred(kSource, sizeof kSource - 1);
    return parsed;
  }
};

TEST_P(EvalTest, Evaluates) {
  const ParsedQuery parsed = parse_query(GetParam().query);
  // A null root means the query did not parse. The test must stop here, since the root is
  // dereferenced below.
  ASSERT_NE(parsed.root, nullptr) << describe(parsed.problem.kind) << " at " << parsed.problem.position;
  QueryContext ctx(table());
  const XPathValue value = evaluate_query(ctx, *parsed.root, document_context(table()));
  EXPECT_EQ(to_string(value, table()), GetParam().value);
}

// Comparison chains group from the left and turn booleans into numbers: 3 > 2 > 1 becomes true >
// 1, then 1 > 1, which is false. The result of mod takes the sign of the dividend. Negative zero
// prints as 0 but keeps its sign, so 1 div -0 is -Infinity and less than 0.
INSTANTIATE_TEST_SUITE_P(Arithmetic, EvalTest, ::testing::Values(
    EvalCase{"1 div 3", "0.3333333333333333"},
    EvalCase{"1 div 2", "0.5"},
    EvalCase{"1 div 0", "Infinity"},
    EvalCase{"-1 div 0", "-Infinity"},
    EvalCase{"0 div 0", "NaN"},
    EvalCase{"-0", "0"},
    EvalCase{"1 div -0 < 0", "true"},
    EvalCase{"5 mod 2", "1"},
    EvalCase{"5 mod -2", "1"},
    EvalCase{"-5 mod 2", "-1"},
    EvalCase{"-5 mod -2", "-1"},
    EvalCase{"5.5 mod 2", "1.5"},
    EvalCase{"1 mod 0", "NaN"},
    EvalCase{"2--2", "4"},
    EvalCase{"--1", "1"},
    EvalCase{"'3' * '4'", "12"},
    EvalCase{"'x' + 1", "NaN"},
    EvalCase{"true() + true()", "2"},
    EvalCase{"a/@n * 2", "5"},
    EvalCase{"1 < 2 < 3", "true"},
    EvalCase{"3 > 2 > 1", "false"},
    EvalCase{"1 = 1 = 1", "true"},
    EvalCase{"0.1 + 0.2", "0.30000000000000004"}));

// substring rounds its numbers and keeps the positions p, counted from 1, with start <= p < start
// + length: 1.5 and 2.6 become 2 and 3, so positions 2 to 4 remain. A NaN bound makes the
// comparison false, and -Infinity + Infinity is NaN, so such cases give an empty string. Lengths
// count characters, not UTF-8 bytes: \xC3\xA9 is one. In translate the first of two equal
// characters in the second argument decides, and a character without a counterpart in the third is
// dropped.
INSTANTIATE_TEST_SUITE_P(StringFunctions, EvalTest, ::testing::Values(
    EvalCase{"concat('a', 1, true(), a)", "a1trueone"},
    EvalCase{"string()", "onetwodeep  x  y\n z "},
    EvalCase{"string(a[2])", "twodeep"},
    EvalCase{"string(0.5)", "0.5"},
    EvalCase{"contains('abc', '')", "true"},
    EvalCase{"contains(a, 'ne')", "true"},
    EvalCase{"starts-with('abc', 'ab')", "true"},
    EvalCase{"ends-with('abc', 'bc')", "true"},
    EvalCase{"substring-before('1999/04/01', '/')", "1999"},
    EvalCase{"substring-after('1999/04/01', '/')", "04/01"},
    EvalCase{"substring-after('abc', '')", "abc"},
    EvalCase{"substring-before('abc', 'x')", ""},
    EvalCase{"substring('12345', 2, 3)", "234"},
    EvalCase{"substring('12345', 2)", "2345"},
    EvalCase{"substring('12345', 1.5, 2.6)", "234"},
    EvalCase{"substring('12345', 0, 3)", "12"},
    EvalCase{"substring('12345', 0 div 0, 3)", ""},
    EvalCase{"substring('12345', 1, 0 div 0)", ""},
    EvalCase{"substring('12345', -42, 1 div 0)", "12345"},
    EvalCase{"substring('12345', -1 div 0, 1 div 0)", ""},
    EvalCase{"substring('\xC3\xA9t\xC3\xA9', 2, 1)", "t"},
    EvalCase{"string-length('\xC3\xA9t\xC3\xA9')", "3"},
    EvalCase{"string-length()", "20"},
    EvalCase{"normalize-space(c/d)", "x y z"},
    EvalCase{"normalize-space('  ')", ""},
    EvalCase{"translate('bar', 'abc', 'ABC')", "BAr"},
    EvalCase{"translate('--aaa--', 'abc-', 'ABC')", "AAA"},
    EvalCase{"translate('aba', 'aa', 'xy')", "xbx"},
    EvalCase{"translate('\xC3\xA9t\xC3\xA9', '\xC3\xA9', 'e')", "ete"}));

// Halves round towards positive infinity, so -2.5 gives -2, and -0.4 gives a negative zero that
// only the division by it reveals. The empty element e converts to NaN and spoils its sum, while a
// sum over no nodes is 0. lang reads the nearest xml:lang: fr on c hides en-GB on r from d. It
// ignores case and accepts a prefix only up to a hyphen, so en matches but e does not.
INSTANTIATE_TEST_SUITE_P(NumberAndBooleanFunctions, EvalTest, ::testing::Values(
    EvalCase{"number('  -1.5 ')", "-1.5"},
    EvalCase{"number(a/@n)", "2.5"},
    EvalCase{"number('1e3')", "NaN"},
    EvalCase{"number(true())", "1"},
    EvalCase{"sum(a/@id)", "3"},
    EvalCase{"sum(e)", "NaN"},
    EvalCase{"sum(nothing)", "0"},
    EvalCase{"floor(-1.5)", "-2"},
    EvalCase{"ceiling(-1.5)", "-1"},
    EvalCase{"ceiling(-0.5)", "0"},
    EvalCase{"round(2.5)", "3"},
    EvalCase{"round(-2.5)", "-2"},
    EvalCase{"round(-0.4)", "0"},
    EvalCase{"1 div round(-0.4)", "-Infinity"},
    EvalCase{"round(0 div 0)", "NaN"},
    EvalCase{"abs(-3)", "3"},
    EvalCase{"count(//a | //b | //a)", "3"},
    EvalCase{"boolean('')", "false"},
    EvalCase{"boolean(' ')", "true"},
    EvalCase{"boolean(0 div 0)", "false"},
    EvalCase{"boolean(e)", "true"},
    EvalCase{"not(nothing)", "true"},
    EvalCase{"false() or 1", "true"},
    EvalCase{"lang('en')", "true"},
    EvalCase{"lang('EN-gb')", "true"},
    EvalCase{"lang('e')", "false"},
    EvalCase{"count(c/d[lang('fr')])", "1"},
    EvalCase{"count(c/d[lang('en')])", "0"}));

// An attribute that is merely named id does not make its element findable by id(), hence the count
// of 0 although the first a has id='1'.
INSTANTIATE_TEST_SUITE_P(NameFunctions, EvalTest, ::testing::Values(
    EvalCase{"name()", "r"},
    EvalCase{"name(c/@xml:lang)", "xml:lang"},
    EvalCase{"local-name(c/@xml:lang)", "lang"},
    EvalCase{"name(nothing)", ""},
    EvalCase{"name(a/text())", ""},
    EvalCase{"name(//*[last()])", "r"},  // the last child of each parent; r comes first
    EvalCase{"name((//*)[last()])", "e"},
    EvalCase{"namespace-uri(a)", ""},
    EvalCase{"count(id('1'))", "0"}));

// position() and last() in a predicate count along the step's axis, in a
// filter along document order.
INSTANTIATE_TEST_SUITE_P(Positions, EvalTest, ::testing::Values(
    EvalCase{"string(*[2]/@id)", "2"},
    EvalCase{"name(*[last()])", "e"},
    EvalCase{"name(*[last() - 1])", "c"},
    EvalCase{"count(*[position() > 1])", "3"},
    EvalCase{"count(*[position() = last()])", "1"},
    EvalCase{"name(//b/ancestor::*[last()])", "r"},
    EvalCase{"name((//b/ancestor::*)[last()])", "a"},
    EvalCase{"count(//*[2])", "1"},
    EvalCase{"name((//*)[2])", "a"},
    EvalCase{"count(*[@id][2])", "1"},
    EvalCase{"count(*[2][@id])", "1"},
    EvalCase{"count(*[3][@id])", "0"},
    EvalCase{"count(*[1.5])", "0"},
    EvalCase{"count(*[0])", "0"},
    EvalCase{"count(*['1'])", "4"},
    EvalCase{"count(*[true()])", "4"},
    EvalCase{"count(*[position()])", "4"},
    EvalCase{"string(sum(*[position() < 3]/@id))", "3"},
    EvalCase{"string((a | e)[last()]/..)", "onetwodeep  x  y\n z "}));

// Comments, processing instructions and CDATA sections: their node tests,
// names and string-values, and what the string-value of an element leaves
// out.
TEST(EvalOnHandBuiltTable, CommentsProcessingInstructionsAndCData) {
  // Records are added in document order. Parent 1 is the document record, so r and the last
  // comment are both top level.
  TableBuilder builder;
  const NodeIndex r = builder.add_child(1, kElement, "r");
  builder.add_child(r, kComment, nullptr, "c1");
  builder.add_child(r, kProcessingInstruction, "t", "v1");
  builder.add_child(r, kText, nullptr, "x");
  // Text and CDATA stay two adjacent nodes: text() counts 2, while the string-value of r joins
  // them to xy.
  builder.add_child(r, kCData, nullptr, "y");
  const NodeIndex a = builder.add_child(r, kElement, "a");
  builder.add_attribute(a, "p:r", "1");
  builder.add_child(a, kProcessingInstruction, "u", "v2");
  builder.add_child(1, kComment, nullptr, "after");
  const NodeTable& table = builder.table();
  // The 8 nodes of //node() are r, its five children, the instruction in a and the last comment;
  // the attribute is not among them. preceding-sibling counts backwards from a, so its [1] is the
  // CDATA y, not the comment c1.
  const EvalCase cases[] = {
      {"count(//comment())", "2"},  // the one after r too
      {"count(/comment())", "1"},
      {"string(//comment())", "c1"},
      {"name(//comment())", ""},
      {"count(//processing-instruction())", "2"},
      {"count(//processing-instruction('t'))", "1"},
      {"count(//processing-instruction('v1'))", "0"},
      {"string(//processing-instruction('t'))", "v1"},
      {"name(//processing-instruction()[../a])", "t"},
      {"local-name(//a/processing-instruction())", "u"},
      {"//processing-instruction() = 'v2'", "true"},
      {"count(//text())", "2"},
      {"string(/)", "xy"},
      {"string(/r)", "xy"},
      {"count(/r/node())", "5"},
      {"count(//node())", "8"},
      {"string(//a/preceding-sibling::node()[1])", "y"},
      {"name(//comment()/following-sibling::processing-instruction()[1])", "t"},
      {"count(//comment()/following::node())", "6"},
      {"count(//@p:*)", "1"},
      {"count(//@q:*)", "0"},
      {"count(//p:*)", "0"},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.query);
    const ParsedQuery parsed = parse_query(c.query);
    ASSERT_NE(parsed.root, nullptr);
    QueryContext ctx(table);
    // These queries all begin at the document root, so passing r as the context node does not
    // affect the results.
    EXPECT_EQ(to_string(evaluate_query(ctx, *parsed.root, r), table), c.value);
  }
}

// Predicates on one attribute ([@n], [@n = 'v'], ['v' != @n], [@n > 1]) are
// tested by a walk of the candidate's attributes; written so that the
// evaluator reads them in full ([boolean(@n)], [(@n) = 'v']), they must
// select the same nodes. Both the scan below a node (//node()) and the
// child step (/r/node()) are run; candidates include text and comments.
TEST(AttributePredicates, SelectWhatTheGeneralEvaluatorSelects) {
  // Both paths must give the same count, though //node() also visits r and the text t. Neither can
  // match: r carries only a namespace declaration and t has no attributes. A comparison holds if
  // one of the attributes named n satisfies it, so the second a matches @n = 3 through its second
  // n.
  static const char kSource[] =
      "<r xmlns:p='u'><a n='1' m='x'/><a n=' 2 ' n='3'/><a n='&amp;' xmlns='d'/>"
      "<a xmlns:q='v' p:n='1'/><b n='x'>t</b><!--c--></r>";
  const NodeTable table = shred(kSource, sizeof kSource - 1);
  struct Case {
    const char* fast;
    const char* general;
    // Both spellings are checked against this number, not just against each other, so an error
    // common to both still shows.
    const char* count;
  };
  const Case cases[] = {
      {"@n", "boolean(@n)", "4"},
      {"@n = '1'", "(@n) = '1'", "1"},
      {"'1' = @n", "'1' = (@n)", "1"},
      {"@n = 3", "(@n) = 3", "1"},      // the second of two attributes named n
      {"@n != '1'", "(@n) != '1'", "3"},
      {"@n > 1", "(@n) > 1", "1"},
      {"2 > @n", "2 > (@n)", "1"},
      {"@n <= '2'", "(@n) <= '2'", "2"},
      {"@n = '&amp;'", "(@n) = '&amp;'", "1"},  // values compare as written
      {"@n = ''", "(@n) = ''", "0"},
      {"@m = 'x'", "(@m) = 'x'", "1"},
      {"@xmlns", "boolean(@xmlns)", "0"},  // namespace declarations are no attributes
      {"@xmlns:q = 'v'", "(@xmlns:q) = 'v'", "0"},
      {"@p:n", "boolean(@p:n)", "1"},
      {"@n and @m = 'x'", "boolean(@n) and (@m) = 'x'", "1"},
  };
  for (const Case& c : cases) {
    for (const char* path : {"//node()", "/r/node()"}) {
      // For @n = 3 this gives count(//node()[@n = 3]).
      const std::string fast = std::string("count(") + path + "[" + c.fast + "])";
      const std::string general = std::string("count(") + path + "[" + c.general + "])";
      SCOPED_TRACE(fast);
      const ParsedQuery fast_query = parse_query(fast);
      const ParsedQuery general_query = parse_query(general);
      ASSERT_NE(fast_query.root, nullptr);
      ASSERT_NE(general_query.root, nullptr);
      // One context serves both spellings, so the second result must not depend on what the first
      // evaluation left in it.
      QueryContext ctx(table);
      EXPECT_EQ(to_string(evaluate_query(ctx, *fast_query.root, document_context(table)), table), c.count);
      EXPECT_EQ(to_string(evaluate_query(ctx, *general_query.root, document_context(table)), table), c.count);
    }
  }
}

}  // namespace
}  // namespace brindlex::xpath
