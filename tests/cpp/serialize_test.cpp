/*
 * Pins down the exact bytes the XML writer produces, from the escaping of single values up to
 * whole documents and single subtrees. Expected output is a literal compared in full, so a stray
 * space or line feed fails a case. Most inputs are parsed from text, so these tests also rest on
 * how the parser shreds it; records that need setting by hand come from a TableBuilder and go to
 * the writer without a parse. Layout and escaping are chosen through WriteOptions, mostly from the
 * document and element presets, which are run compact and pretty.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"
#include "serialize/escape.h"
#include "serialize/subtree_size.h"
#include "serialize/write_options.h"
#include "serialize/xml_writer.h"
#include "table_builder.h"
#include "table_text.h"

namespace brindlex {
namespace {

// Expected documents begin with this when xml_declaration is on. The line feed that follows it in
// pretty output is not part of the constant, so each pretty case spells it out.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Callers pass temporary strings that are gone after the statement, while the document is read
// later, so it is built on a copy of the bytes and not on xml itself.
std::unique_ptr<PyDocument> parse(const std::string& xml) {
  return std::make_unique<PyDocument>(copy_source(xml.data(), xml.size()));
}

// The document stays in a local until the write is done, because the writer reads its table; the
// returned string is separate from both.
std::string write_document(const std::string& xml, const WriteOptions& options) {
  auto doc = parse(xml);
  std::string out;
  XmlWriter(options).write_document(doc->table, out);
  return out;
}

// The final 0 is the starting depth: a record from deep inside a document is laid out from the
// left margin, as if it stood alone.
std::string write_node(const NodeTable& table, NodeIndex index, const WriteOptions& options) {
  std::string out;
  XmlWriter(options).write_node(table, index, out, 0);
  return out;
}

// The slice points into s and owns nothing, so s must outlive every use of the result.
Slice slice(const std::string& s) { return {s.data(), s.size()}; }

// One input has two results because the contexts differ: '>' is escaped in text only, and both
// quotes in attributes only, while '<' and a bare '&' are escaped in both.
struct EscapeCase {
  std::string input;
  std::string as_text;
  std::string as_attribute;
};

// An '&' is kept only when a complete reference follows: an ASCII letter, '_' or ':' and then name
// bytes, or '#' and digits, or "#x" and hex digits, closed by ';'. So "&#38;" is copied, while
// "&#12a;" fails at the 'a' and becomes "&amp;#12a;".
TEST(Escape, ReplacesSpecialBytesAndKeepsWellFormedReferences) {
  // These lengths place the special bytes around the block edges. In a15 + "<" + b16 + ">" + b16 +
  // "&" the '<' is at offset 15, the last byte of the first block, '>' at 32, the first byte of
  // the third, and '&' at 49, the end of the input.
  const std::string a15(15, 'a');
  const std::string b16(16, 'b');
  const std::vector<EscapeCase> cases = {
      {"", "", ""},
      {"plain text", "plain text", "plain text"},
      {"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b>&amp;c"},
      {"\"'", "\"'", "&quot;&apos;"},
      {"\"'>&<", "\"'&gt;&amp;&lt;", "&quot;&apos;>&amp;&lt;"},
      {"\t\r\n\x01", "\t\r\n\x01", "\t\r\n\x01"},
      {"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5"},
      // References already in the stored text are copied as they stand.
      {"x &amp; y", "x &amp; y", "x &amp; y"},
      {"&lt;&gt;&quot;&apos;", "&lt;&gt;&quot;&apos;", "&lt;&gt;&quot;&apos;"},
      {"&#38;&#x26;&#xaF09;", "&#38;&#x26;&#xaF09;", "&#38;&#x26;&#xaF09;"},
      {"&_x.y-z:9;&:a;&A1;", "&_x.y-z:9;&:a;&A1;", "&_x.y-z:9;&:a;&A1;"},
      // Everything else that starts with '&' is escaped.
      {"&", "&amp;", "&amp;"},
      {"&;", "&amp;;", "&amp;;"},
      {"&#;", "&amp;#;", "&amp;#;"},
      {"&#x;", "&amp;#x;", "&amp;#x;"},
      {"&#X26;", "&amp;#X26;", "&amp;#X26;"},
      {"&#12a;", "&amp;#12a;", "&amp;#12a;"},
      {"&#xZ;", "&amp;#xZ;", "&amp;#xZ;"},
      {"&1a;", "&amp;1a;", "&amp;1a;"},
      {"&-a;", "&amp;-a;", "&amp;-a;"},
      {"&a b;", "&amp;a b;", "&amp;a b;"},
      {"&\xc3\xa9;", "&amp;\xc3\xa9;", "&amp;\xc3\xa9;"},
      {"&amp", "&amp;amp", "&amp;amp"},
      {"x&#38", "x&amp;#38", "x&amp;#38"},
      {"&#x26", "&amp;#x26", "&amp;#x26"},
      {"&&amp;&", "&amp;&amp;&amp;", "&amp;&amp;&amp;"},
      {"&a<b;", "&amp;a&lt;b;", "&amp;a&lt;b;"},
      // Special bytes on both sides of 16-byte boundaries and at the end.
      {a15 + "<" + b16 + ">" + b16 + "&", a15 + "&lt;" + b16 + "&gt;" + b16 + "&amp;",
       a15 + "&lt;" + b16 + ">" + b16 + "&amp;"},
      {b16 + "\"" + a15 + "&amp;" + b16 + "'", b16 + "\"" + a15 + "&amp;" + b16 + "'",
       b16 + "&quot;" + a15 + "&amp;" + b16 + "&apos;"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(escape_text(slice(c.input)), c.as_text);
    EXPECT_EQ(escape_attribute(slice(c.input)), c.as_attribute);
  }
}

// The scan reads short values as two overlapping words and long ones
// sixteen bytes at a time with a last overlapping load: one special byte at
// every position of every length up to 40 must be found, and bytes that
// differ from a special one only in the high bit must not be taken for it.
TEST(Escape, FindsOneSpecialByteAtAnyPositionAndLength) {
  struct Special {
    char byte;
    const char* as_text;
    const char* as_attribute;
  };
  // In text the quotes map to themselves, so those rows check that a byte special only in
  // attributes is left alone in text.
  const Special specials[] = {{'<', "&lt;", "&lt;"}, {'>', "&gt;", ">"}, {'&', "&amp;", "&amp;"},
                              {'"', "\"", "&quot;"}, {'\'', "'", "&apos;"}};
  // 0xbc is '<' (0x3c) and 0xa6 is '&' (0x26) with the high bit set; a scan that ignored that bit
  // would escape these fillers.
  for (char filler : {'a', '\xbc', '\xa6'}) {
    for (std::size_t length = 1; length <= 40; ++length) {
      const std::string plain(length, filler);
      // The filler alone must come back unchanged before a special byte is put in. ASSERT ends the
      // test at the first failure, which matters with 12300 inputs: 3 fillers, 820 positions over
      // the lengths 1 to 40, and 5 special bytes.
      ASSERT_EQ(escape_text(slice(plain)), plain);
      ASSERT_EQ(escape_attribute(slice(plain)), plain);
      for (std::size_t at = 0; at < length; ++at) {
        for (const Special& special : specials) {
          std::string input = plain;
          input[at] = special.byte;
          SCOPED_TRACE("length " + std::to_string(length) + " at " + std::to_string(at));
          // One byte of the run is replaced, leaving at bytes before it and length - at - 1 after
          // it. Since at is below length the subtraction cannot wrap, and at length 1 both sides
          // are empty.
          const std::string before(at, filler), after(length - at - 1, filler);
          ASSERT_EQ(escape_text(slice(input)), before + special.as_text + after);
          ASSERT_EQ(escape_attribute(slice(input)), before + special.as_attribute + after);
        }
      }
    }
  }
}

// Both functions must add to what out already holds, since markup and values are written into one
// string. The last argument is the byte count: 5 for "1 > 0".
TEST(Escape, AppendsAfterExistingOutput) {
  std::string out = "<t>";
  append_escaped_text(out, "1 > 0", 5);
  append_escaped_attribute(out, "'", 1);
  EXPECT_EQ(out, "<t>1 &gt; 0&apos;");
}

struct WriteCase {
  std::string xml;
  std::string expected;
};

void expect_document_writes(const std::vector<WriteCase>& cases, bool pretty) {
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(write_document(c.xml, document_write_options(pretty)), c.expected);
  }
}

// Compact output adds no white space but keeps what the source has between tags. The table does
// not hold every detail of the spelling: values come back in double quotes, "<b></b>" as "<b/>",
// and an attribute without a value as flag="".
TEST(WriteDocument, Compact) {
  expect_document_writes(
      {
          {"<root><a>1</a><b/></root>", kDecl + "<root><a>1</a><b/></root>"},
          {"", kDecl},
          {"only text, no markup", kDecl},
          {"<a/><b/>", kDecl + "<a/>"},
          {"lead<a>x</a>tail<b/>", kDecl + "<a>x</a>"},
          {"<e x=\"1\" y='2'/>", kDecl + "<e x=\"1\" y=\"2\"/>"},
          {"<e y='a\"b'/>", kDecl + "<e y=\"a&quot;b\"/>"},
          {"<e a=\"x>y\" b=\"&amp;&#38;&bad\" c='t\tn\n'/>",
           kDecl + "<e a=\"x>y\" b=\"&amp;&#38;&amp;bad\" c=\"t\tn\n\"/>"},
          {"<e d=\"1\" d=\"2\"/>", kDecl + "<e d=\"1\" d=\"2\"/>"},
          {"<e flag/>", kDecl + "<e flag=\"\"/>"},
          {"<b></b>", kDecl + "<b/>"},
          {"<t>a &lt; b</t>", kDecl + "<t>a &lt; b</t>"},
          {"<t>1 > 0 & x</t>", kDecl + "<t>1 &gt; 0 &amp; x</t>"},
          {"<t>\"quoted\" 'too'</t>", kDecl + "<t>\"quoted\" 'too'</t>"},
          {"<p>Hello <b>x</b>!</p>", kDecl + "<p>Hello <b>x</b>!</p>"},
          {"<r>\n  <a/>\n</r>", kDecl + "<r>\n  <a/>\n</r>"},
          {"<\xc3\xa9 a=\"\xc3\xbc\">\xe6\x97\xa5</\xc3\xa9>",
           kDecl + "<\xc3\xa9 a=\"\xc3\xbc\">\xe6\x97\xa5</\xc3\xa9>"},
          // CDATA sections come back as sections, content untouched; an open
          // one is closed, an empty one kept.
          {"<r>x<![CDATA[<a> & ]]]>y</r>", kDecl + "<r>x<![CDATA[<a> & ]]]>y</r>"},
          {"<r><![CDATA[]]></r>", kDecl + "<r><![CDATA[]]></r>"},
          {"<r><![CDATA[open", kDecl + "<r><![CDATA[open]]></r>"},
          // The parser repairs structure; the writer shows the repair.
          {"<a><b>text", kDecl + "<a><b>text</b></a>"},
          {"<a><b></a>", kDecl + "<a><b/></a>"},
      },
      false);
}

// Without reformat, layout is added to the text and replaces none of it. For "<r>\n  <a/>\n</r>"
// the writer puts a line feed after "<r>", copies the text "\n  ", then indents by two more, so
// "<a/>" stands after a blank line and four spaces. An element holding just text or CDATA stays on
// one line.
TEST(WriteDocument, Pretty) {
  expect_document_writes(
      {
          {"<root><a>1</a><b/></root>", kDecl + "\n<root>\n  <a>1</a>\n  <b/>\n</root>\n"},
          {"", kDecl + "\n"},
          {"only text", kDecl + "\n"},
          {"<a><b><c>x</c></b></a>", kDecl + "\n<a>\n  <b>\n    <c>x</c>\n  </b>\n</a>\n"},
          {"<p>Hello <b>x</b>!</p>", kDecl + "\n<p>\nHello   <b>x</b>\n!</p>\n"},
          {"<r>\n  <a/>\n</r>", kDecl + "\n<r>\n\n    <a/>\n\n</r>\n"},
          {"<t>a &lt; b</t>", kDecl + "\n<t>a &lt; b</t>\n"},
          // A CDATA section is laid out like text: inline, never indented.
          {"<t><![CDATA[a<b]]></t>", kDecl + "\n<t><![CDATA[a<b]]></t>\n"},
          {"<r><a/><![CDATA[c]]></r>", kDecl + "\n<r>\n  <a/>\n<![CDATA[c]]></r>\n"},
          {"<e x=\"1\"><f y='\"'/></e>", kDecl + "\n<e x=\"1\">\n  <f y=\"&quot;\"/>\n</e>\n"},
          {"<a/><b/>", kDecl + "\n<a/>\n"},
      },
      true);
}

// Parsed comments and processing instructions come back as written, in
// their place: among the children, and before and after the root element.
// Top-level text and elements after the first are not written.
TEST(WriteDocument, CommentsAndInstructionsInTheirPlace) {
  struct Case {
    std::string xml;
    std::string compact;
    std::string pretty;
  };
  // In "lead<?a?><x/>mid<?b?><y/><?c?>" the texts and the second element y drop out, but the
  // instruction after y is still written. "<?p  d?>" returns with one space, because the blanks
  // after the target are not part of the record. A leading "<?xml ...?>" leaves no record, so the
  // declaration is not doubled.
  const std::vector<Case> cases = {
      {"<!-- head --><?style x?><r><!--in--><a/></r><!--tail-->",
       kDecl + "<!-- head --><?style x?><r><!--in--><a/></r><!--tail-->",
       kDecl + "\n<!-- head -->\n<?style x?>\n<r>\n  <!--in-->\n  <a/>\n</r>\n<!--tail-->\n"},
      {"<?xml version=\"1.0\"?>\n<!--c-->\n<r/>\n", kDecl + "<!--c--><r/>",
       kDecl + "\n<!--c-->\n<r/>\n"},
      {"<!--only--><?pi?>", kDecl + "<!--only--><?pi?>", kDecl + "\n<!--only-->\n<?pi?>\n"},
      {"lead<?a?><x/>mid<?b?><y/><?c?>", kDecl + "<?a?><x/><?b?><?c?>",
       kDecl + "\n<?a?>\n<x/>\n<?b?>\n<?c?>\n"},
      {"<r>a<!--b-->c<?p  d?></r>", kDecl + "<r>a<!--b-->c<?p d?></r>",
       kDecl + "\n<r>\na  <!--b-->\nc  <?p d?>\n</r>\n"},
      {"<r><!-- a < b & c --></r>", kDecl + "<r><!-- a < b & c --></r>",
       kDecl + "\n<r>\n  <!-- a < b & c -->\n</r>\n"},
      // Left open at the end, they are closed.
      {"<r><!--open", kDecl + "<r><!--open--></r>", kDecl + "\n<r>\n  <!--open-->\n</r>\n"},
      {"<r><?pi open", kDecl + "<r><?pi open?></r>", kDecl + "\n<r>\n  <?pi open?>\n</r>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(write_document(c.xml, document_write_options(false)), c.compact);
    EXPECT_EQ(write_document(c.xml, document_write_options(true)), c.pretty);
  }
}

// Written compact and parsed again, a document without top-level text gives
// the same records: comments and instructions included, even those the end
// of the text left open.
TEST(WriteDocument, CompactRoundTripKeepsTheTable) {
  // The open endings are chosen to run into the closing mark. "<!--unterminated--" holds
  // "unterminated--" and is written as "<!--unterminated---->"; the first "-->" found there starts
  // at the third dash, so the same value is read back. "unterminated?" before "?>" works the same
  // way.
  for (const std::string xml : {
           "<!-- head --><?style href=\"a\"?><r a=\"1\"><!--c--><?pi  data ?>t<b>u<!---->v</b>"
           "<![CDATA[x]]></r><!--tail--><?end?>",
           "<r><?pi?><? x?><!-- - --><!--x--->z</r>",
           "<?xml version=\"1.0\"?><r><e/><!--unterminated--",
           "<r><?pi unterminated?",
       }) {
    SCOPED_TRACE(xml);
    auto original = parse(xml);
    const std::string written = write_document(xml, document_write_options(false));
    auto reparsed = parse(written);
    // The comparison goes through the printed form of both tables, which shows record indices as
    // well as kinds, names and values, so a lost or moved record changes the string.
    EXPECT_EQ(testing::describe_table(reparsed->table), testing::describe_table(original->table))
        << written;
  }
}

TEST(WriteDocument, ValuesOfSixtyFiveKilobytesAndMoreAreWrittenWhole) {
  // With the '>' that follows it the text is 70000 bytes long, more than the 65535 a 16-bit length
  // can hold. That '>' comes last, so its escape shows that the scan reached the end.
  const std::string text(69999, 't');
  const std::string value(70000, 'v');
  EXPECT_EQ(write_document("<t>" + text + "></t>", document_write_options(false)),
            kDecl + "<t>" + text + "&gt;</t>");
  EXPECT_EQ(write_document("<t a=\"" + value + "\"/>", document_write_options(false)),
            kDecl + "<t a=\"" + value + "\"/>");
}

TEST(WriteDocument, OptionsNoCallerSets) {
  // With self_close_empty off, "<c/>" also becomes a pair, as the writer goes by the missing
  // content and not by how the source spelled the tag.
  WriteOptions keep_empty_pairs = document_write_options(false);
  keep_empty_pairs.self_close_empty = false;
  EXPECT_EQ(write_document("<r><b></b><c/></r>", keep_empty_pairs),
            kDecl + "<r><b></b><c></c></r>");

  // With escape off, values are copied as stored, even a '<' or a quote inside an attribute, so
  // the output is no more well-formed than those values allow.
  WriteOptions raw = document_write_options(false);
  raw.escape = false;
  EXPECT_EQ(write_document("<r a=\"x&y<'\">1 > 0 & x</r>", raw),
            kDecl + "<r a=\"x&y<'\">1 > 0 & x</r>");

  // Leaving out the declaration also leaves out its line feed; otherwise the output would start
  // with an empty line.
  WriteOptions no_declaration = document_write_options(true);
  no_declaration.xml_declaration = false;
  EXPECT_EQ(write_document("<r/>", no_declaration), "<r/>\n");
}

struct NodeCase {
  NodeIndex index;
  bool pretty;
  std::string expected;
};

TEST(WriteNode, ParsedRecordsStartAtDepthZero) {
  // 2 root, 3 a, 4 text "1", 5 b, 6 attribute x, 7 text.
  auto doc = parse("<root><a>1</a><b x=\"&\">1 > 0 &amp; x</b></root>");
  // A text record is written without a line feed even when pretty, unlike an element. Index 6 is
  // an attribute, 1 the document record and 0 no record at all, and each of them writes nothing.
  const std::vector<NodeCase> cases = {
      {2, true, "<root>\n  <a>1</a>\n  <b x=\"&amp;\">1 &gt; 0 &amp; x</b>\n</root>\n"},
      {3, true, "<a>1</a>\n"},
      {3, false, "<a>1</a>"},
      {4, true, "1"},
      {7, true, "1 &gt; 0 &amp; x"},
      {6, true, ""},
      {1, true, ""},
      {0, true, ""},
  };
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "index " << c.index << " pretty " << c.pretty);
    EXPECT_EQ(write_node(doc->table, c.index, element_write_options(c.pretty)), c.expected);
    // write_subtree takes no depth and must match write_node started at depth zero, for the
    // indices that write nothing too.
    std::string out;
    XmlWriter(element_write_options(c.pretty)).write_subtree(doc->table, c.index, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(SubtreeRecordCount, CountsElementAttributesAndContent) {
  // 2 r, 3 a, 4 x, 5 y, 6 "t", 7 b, 8 c, 9 "u", 10 d, 11 k.
  auto doc = parse("<r><a x=\"1\" y=\"2\">t<b/></a><c>u</c><d k=\"1\"/></r>tail");
  // The element itself is counted along with its attributes: a gives 5 for a, x, y, "t" and b. The
  // root gives 10, records 2 to 11, and the top-level text "tail" after it is left out.
  const std::vector<std::pair<NodeIndex, std::size_t>> cases = {
      {2, 10}, {3, 5}, {7, 1}, {8, 2}, {10, 2},
  };
  for (const auto& [index, expected] : cases) {
    SCOPED_TRACE(index);
    EXPECT_EQ(subtree_record_count(doc->table, index), expected);
  }
}

// The span runs from the element's name to the end of its last record's
// name or value, whichever that record has last.
TEST(SubtreeSourceBytes, SpansTheSubtreeInTheSource) {
  const std::string xml = "<r><a x=\"1\" y=\"22\">t<b/></a><c>uu</c><d k=\"1\"/></r>tail";
  auto doc = parse(xml);
  // The opening '<' is before the span, and closing quotes, "/>" and end tags after the last
  // record fall outside it. For c that leaves "c>uu", 4 bytes: the name, the '>' and two bytes of
  // text.
  const std::vector<std::pair<NodeIndex, std::string>> cases = {
      {2, "r><a x=\"1\" y=\"22\">t<b/></a><c>uu</c><d k=\"1"},  // ends in d's attribute value
      {3, "a x=\"1\" y=\"22\">t<b"},                            // ends in b's name
      {8, "c>uu"},                                                 // ends in text
      {7, "b"},
  };
  for (const auto& [index, span] : cases) {
    SCOPED_TRACE(span);
    EXPECT_EQ(subtree_source_bytes(doc->table, index), span.size());
  }
  // For a table put together by hand instead of parsed from one text the result must be 0,
  // although its records have a name and a value.
  TableBuilder builder;
  NodeIndex root = builder.add_child(1, kElement, "r");
  builder.add_child(root, kText, nullptr, "some text");
  EXPECT_EQ(subtree_source_bytes(builder.table(), root), 0u);
}

TEST(WriteNode, CommentsCDataAndProcessingInstructions) {
  // Children are added in document order under the index their parent returned, starting from the
  // document record, 1. The kept indices let the cases below write single records as well as the
  // whole tree.
  TableBuilder b;
  NodeIndex doc = b.add_child(1, kElement, "doc");
  b.add_attribute(doc, "k", "v&");
  NodeIndex comment = b.add_child(doc, kComment, nullptr, " a < b & c ");
  NodeIndex pi = b.add_child(doc, kProcessingInstruction, "target", "data <&>");
  NodeIndex bare_pi = b.add_child(doc, kProcessingInstruction, "empty");
  NodeIndex inner = b.add_child(doc, kElement, "inner");
  NodeIndex cdata = b.add_child(inner, kCData, nullptr, "<raw> & stuff");
  b.add_child(inner, kText, nullptr, "t&");
  b.add_child(doc, kText, nullptr, "tail");
  // A comment as the only child still gets a line of its own.
  NodeIndex commented = b.add_child(doc, kElement, "commented");
  b.add_child(commented, kComment, nullptr, "x");
  // Taken after the last addition, so that the cases run against the complete tree.
  const NodeTable& t = b.table();

  // Escaping applies to text and attribute values only; comments, instructions and CDATA keep
  // their '<' and '&'. Pretty output ends a comment, an instruction or an element with a line
  // feed, but not text or CDATA, so "tail" runs straight into the two-space indent of the next
  // element.
  const std::vector<NodeCase> cases = {
      {doc, true,
       "<doc k=\"v&amp;\">\n"
       "  <!-- a < b & c -->\n"
       "  <?target data <&>?>\n"
       "  <?empty?>\n"
       "  <inner><![CDATA[<raw> & stuff]]>t&amp;</inner>\n"
       "tail  <commented>\n"
       "    <!--x-->\n"
       "  </commented>\n"
       "</doc>\n"},
      {doc, false,
       "<doc k=\"v&amp;\"><!-- a < b & c --><?target data <&>?><?empty?>"
       "<inner><![CDATA[<raw> & stuff]]>t&amp;</inner>tail<commented><!--x--></commented></doc>"},
      {comment, true, "<!-- a < b & c -->\n"},
      {pi, false, "<?target data <&>?>"},
      {bare_pi, true, "<?empty?>\n"},
      {cdata, true, "<![CDATA[<raw> & stuff]]>"},
      {inner, true, "<inner><![CDATA[<raw> & stuff]]>t&amp;</inner>\n"},
  };
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "index " << c.index << " pretty " << c.pretty);
    EXPECT_EQ(write_node(t, c.index, element_write_options(c.pretty)), c.expected);
  }
}

TEST(WriteIndent, TwoSpacesPerLevelOnlyWhenPretty) {
  struct IndentCase {
    bool pretty;
    std::int32_t depth;
    std::string expected;
  };
  // A negative depth must act like zero; turned into an unsigned count it would ask for a huge run
  // of spaces.
  const std::vector<IndentCase> cases = {
      {false, 2, ""}, {true, 0, ""}, {true, -1, ""}, {true, 1, "  "}, {true, 2, "    "},
  };
  for (const IndentCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pretty " << c.pretty << " depth " << c.depth);
    // Starting from "x" shows that the indent is appended and leaves earlier output in place.
    std::string out = "x";
    XmlWriter(element_write_options(c.pretty)).write_indent(out, c.depth);
    EXPECT_EQ(out, "x" + c.expected);
  }
}

}  // namespace
}  // namespace brindlex
