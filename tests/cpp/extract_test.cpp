// Values and string columns drawn from parsed documents: decoding, the
// inferred record shape, per-column queries and the Arrow column layout.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "document/shred.h"
#include "extract/child_path.h"
#include "extract/decode_text.h"
#include "extract/extracted_table.h"
#include "extract/string_column.h"
#include "extract/utf8_check.h"
#include "xpath/query.h"

namespace brindlex::extract {
namespace {

using Cells = std::vector<std::optional<std::string>>;

// A null is recognised by its validity bit and not by its length, so an empty string stays
// distinct from it. A cell ends where the next row's offset begins.
Cells cells_of(const StringColumn& column) {
  Cells out;
  for (std::uint64_t row = 0; row < column.length; ++row) {
    if (!cell_is_valid(column, row)) {
      out.push_back(std::nullopt);
      continue;
    }
    const std::int64_t begin = cell_offset(column, row);
    const std::int64_t end = cell_offset(column, row + 1);
    out.push_back(std::string(column.data.data() + begin, static_cast<std::size_t>(end - begin)));
  }
  return out;
}

std::string decoded(void (*decode)(ByteBuffer&, const char*, std::size_t), const std::string& in) {
  ByteBuffer out;
  decode(out, in.data(), in.size());
  return std::string(out.data() ? out.data() : "", out.size());
}

struct DecodeCase {
  const char* input;
  const char* text;       // as character data
  const char* attribute;  // as an attribute value
};

TEST(Decode, ReferencesLineEndsAndAttributeWhitespace) {
  // In the case with two ampersands in a row, the first starts no reference and stays, and
  // decoding picks up again at the second. A carriage return with its line feed counts as one line
  // end, so the pair becomes one newline in text and one space in an attribute.
  const DecodeCase cases[] = {
      {"plain", "plain", "plain"},
      {"", "", ""},
      {"a &amp; b &lt;c&gt; &quot;&apos;", "a & b <c> \"'", "a & b <c> \"'"},
      {"&#233;&#xE9;&#x20AC;&#128512;", "\xC3\xA9\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      // Unknown, malformed and disallowed references stay as written.
      {"&nbsp; &#; &#x; &#12a; &#0; &#xD800; &#x110000; &amp", "&nbsp; &#; &#x; &#12a; &#0; &#xD800; &#x110000; &amp",
       "&nbsp; &#; &#x; &#12a; &#0; &#xD800; &#x110000; &amp"},
      {"&&amp;;", "&&;", "&&;"},
      {"a\r\nb\rc\nd", "a\nb\nc\nd", "a b c d"},
      {"\r\n\r\n", "\n\n", "  "},
      {"t\tab", "t\tab", "t ab"},
      // A line end written as a reference is what it names, also in attributes.
      {"x&#10;y&#9;z&#13;", "x\ny\tz\r", "x\ny\tz\r"},
      {"end\r", "end\n", "end "},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(decoded(append_decoded_text, c.input), c.text);
    EXPECT_EQ(decoded(append_decoded_attribute, c.input), c.attribute);
  }
  EXPECT_EQ(decoded(append_normalised_line_ends, "&amp;\r\n&lt;\r"), "&amp;\n&lt;\n");
}

TEST(Utf8Check, FindsTheFirstMalformedByte) {
  const struct {
    std::string bytes;
    std::size_t expected;
  } cases[] = {
      {"", 0},
      {"plain ascii text, long enough for words", 39},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", 14},
      {"caf\xE9", 3},                       // Latin-1 byte
      {"abcdefgh\xC0\x80", 8},              // overlong
      {"\xED\xA0\x80", 0},                  // surrogate
      {"\xF4\x90\x80\x80", 0},              // past U+10FFFF
      {"ok\xE2\x82", 2},                    // cut short
      {"\x80", 0},                          // lone continuation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_invalid_utf8(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes;
  }
  // Text that is all ASCII, of any length, in a block of exactly that size
  // (so that the sanitizers see a read past it).
  for (std::size_t size = 0; size <= 70; ++size) {
    const std::vector<char> ascii(size, 'a');
    EXPECT_EQ(first_invalid_utf8(ascii.data(), size), size);
  }
  // Wherever a long ASCII run is broken: by a malformed byte, or by a
  // well-formed sequence before one.
  for (std::size_t at = 0; at < 80; ++at) {
    std::string bad(96, 'a');
    bad[at] = '\xFF';
    EXPECT_EQ(first_invalid_utf8(bad.data(), bad.size()), at);
    std::string later(96, 'a');
    later.replace(at, 2, "\xC3\xA9");
    later[90] = '\x80';
    EXPECT_EQ(first_invalid_utf8(later.data(), later.size()), 90u);
  }
}

// Columns read in two parts and joined: every split of a column of values
// and nulls (nulls in neither part, one or both; bitmaps at any bit offset),
// in both offset widths, gives the column built whole.
TEST(StringColumn, AppendedColumnsAreTheColumnBuiltWhole) {
  const std::string pattern = "a-bb--c-d--eee-f";  // '-': a null
  for (const bool narrow : {false, true}) {
    for (std::size_t rows = 0; rows <= 24; ++rows) {
      for (std::size_t cut = 0; cut <= rows; ++cut) {
        for (const bool nulls : {false, true}) {
          auto build = [&](std::size_t from, std::size_t to) {
            StringColumn column;
            if (narrow) {
              start_narrow_column(column);
            } else {
              start_column(column);
            }
            for (std::size_t row = from; row < to; ++row) {
              const char c = pattern[row % pattern.size()];
              if (c == '-' && nulls) {
                append_null(column);
              } else {
                append_cell(column, "xyz", c == '-' ? 0 : 1 + row % 3);
              }
            }
            return column;
          };
          SCOPED_TRACE(std::to_string(rows) + " rows cut at " + std::to_string(cut));
          StringColumn whole = build(0, rows);
          StringColumn joined = build(0, cut);
          append_column(joined, build(cut, rows));
          EXPECT_EQ(joined.null_count, whole.null_count);
          EXPECT_EQ(joined.offsets.size(), whole.offsets.size());
          EXPECT_EQ(cells_of(joined), cells_of(whole));
        }
      }
    }
  }
}

TEST(StringColumn, NullsBeforeAndAfterValuesAndNarrowOffsets) {
  StringColumn column;
  start_column(column);
  append_cell(column, "ab", 2);
  append_nulls(column, 9);  // the bitmap appears here, with the first row valid
  append_cell(column, "", 0);
  append_cell(column, "xyz", 3);
  finish_column(column);
  EXPECT_FALSE(column.wide_offsets);
  EXPECT_EQ(column.length, 12u);
  EXPECT_EQ(column.null_count, 9u);
  // 12 rows need 13 offsets, since the last cell needs an end too; at 4 bytes each that is 52. The
  // nulls fill rows 1 to 9, so they cross from the bitmap's first byte into its second.
  EXPECT_EQ(column.offsets.size(), 13u * 4);
  Cells expected{"ab"};
  for (int i = 0; i < 9; ++i) expected.push_back(std::nullopt);
  expected.push_back("");
  expected.push_back("xyz");
  EXPECT_EQ(cells_of(column), expected);

  // A null as the very first cell: the bitmap starts empty.
  StringColumn null_first;
  start_column(null_first);
  append_null(null_first);
  append_cell(null_first, "b", 1);
  finish_column(null_first);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(cells_of(null_first), (Cells{std::nullopt, "b"}));

  StringColumn no_nulls;
  start_column(no_nulls, 2);
  append_cell(no_nulls, "a", 1);
  finish_column(no_nulls);
  // Without a null no bitmap is built, and cell_is_valid must then take the row as valid.
  EXPECT_EQ(no_nulls.validity.size(), 0u);
  EXPECT_EQ(cells_of(no_nulls), (Cells{"a"}));
}

// Keeps the text beside its table, because the table's slices point into it. The text is declared
// first so that it is initialised before shred reads it, and it must stay unchanged while the
// table is in use.
struct Parsed {
  std::string text;
  NodeTable table;
  explicit Parsed(std::string xml) : text(std::move(xml)), table(shred(text.data(), text.size())) {}
  std::vector<NodeIndex> select(const char* query) const {
    // The root element is the context node, so the query i selects its children, while a query
    // starting with a slash begins at the document.
    return xpath::run_query(table, {table.root_index}, query);
  }
};

struct ShapeCase {
  const char* name;
  const char* xml;
  const char* rows;
  std::vector<std::string> names;
  std::vector<Cells> columns;
};

TEST(RecordTable, InfersTheRecordShape) {
  const std::nullopt_t null = std::nullopt;
  // A row's own text goes to a column named after the row element. In the row text case only the
  // first i fills it: the second holds just a blank and the third also has a child element, so
  // both are null. A child with elements of its own is null too, but an empty child is an empty
  // string.
  const ShapeCase cases[] = {
      {"attributes only", "<r><i a='1' b='2'/><i b='3' c='4'/></r>", "//i", {"a", "b", "c"},
       {{"1", null}, {"2", "3"}, {null, "4"}}},
      {"children, missing and nested", "<r><i><x>1</x><y><z/></y></i><i><w>2</w><x/></i></r>", "i",
       {"x", "y", "w"}, {{"1", ""}, {null, null}, {null, "2"}}},
      {"row text", "<r><i k='a'>one</i><i k='b'> </i><i>two<c/></i></r>", "i", {"k", "i", "c"},
       {{"a", "b", null}, {"one", null, null}, {null, null, ""}}},
      {"child overrides attribute, later child wins",
       "<r><i n='attr'><n>child</n><m>1</m><m>2</m></i><i n='only'/></r>", "i", {"n", "m"},
       {{"child", "only"}, {"2", null}}},
      {"references and mixed text kept as written", "<r><i><t>a &amp; b</t><u>x<!--c-->y</u></i></r>",
       "i", {"t", "u"}, {{"a &amp; b"}, {"xy"}}},
      {"rows that are not elements are all null", "<r><i a='1'/>text</r>", "/r/node()", {"a"},
       {{"1", null}}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed doc(c.xml);
    ExtractedTable t = record_table(doc.table, doc.select(c.rows), TextForm::kAsWritten);
    ASSERT_EQ(t.names, c.names);
    ASSERT_EQ(t.columns.size(), c.columns.size());
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      // Columns must stay in step: one first seen in a late row gets nulls for the rows before it,
      // as c does in the first case.
      EXPECT_EQ(t.columns[i].length, t.rows);
      EXPECT_EQ(cells_of(t.columns[i]), c.columns[i]) << "column " << t.names[i];
    }
  }
}

TEST(RecordTable, DecodesCellsWhenAsked) {
  Parsed doc("<r><i a='x&#9;&lt;\ty'><t>1 &gt; 0\r\n</t></i></r>");
  // The tab written as a reference survives, while the literal tab becomes a space because the
  // cell comes from an attribute. In the child's text the carriage return and line feed shrink to
  // one newline.
  ExtractedTable t = record_table(doc.table, doc.select("i"), TextForm::kDecoded);
  ASSERT_EQ(t.columns.size(), 2u);
  EXPECT_EQ(cells_of(t.columns[0]), (Cells{"x\t< y"}));
  EXPECT_EQ(cells_of(t.columns[1]), (Cells{"1 > 0\n"}));
}

TEST(QueryTable, FirstSelectedNodePerRow) {
  Parsed doc(
      "<r><i id='1'><t>a</t><t>b</t><p><q>deep</q> tail</p></i>"
      "<i id='2'><t>c</t></i><i/></r>");
  const std::vector<std::string> names{"id", "t", "p", "second", "union", "absolute", "none"};
  // Names and queries pair up by position. Relative queries start at the row's node; the absolute
  // one ignores it and gives 1 for each row. No match, as with t[2] in the second row, gives null.
  const std::vector<std::string_view> queries{"@id", "t", "p", "t[2]", "t | @id", "/r/i/@id",
                                              "missing"};
  ExtractedTable t = query_table(doc.table, doc.select("//i"), names, queries, TextForm::kAsWritten);
  const std::nullopt_t null = std::nullopt;
  const std::vector<Cells> expected{
      {"1", "2", null}, {"a", "c", null}, {"deep tail", null, null}, {"b", null, null},
      // A union's first node in document order: the attribute comes before t.
      {"1", "2", null},
      {"1", "1", "1"},
      {null, null, null},
  };
  ASSERT_EQ(t.rows, 3u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(cells_of(t.columns[i]), expected[i]) << names[i];
  }
}

using Lists = std::vector<Cells>;

// The items of each row of list column `col`.
Lists lists_of(const ExtractedTable& table, std::size_t col) {
  const Cells cells = cells_of(table.columns[col]);
  const ByteBuffer& offsets = table.list_offsets[col];
  // A fatal ASSERT can't be used in a function that returns a value, so a failure here is recorded
  // and the helper goes on.
  EXPECT_TRUE(is_list(offsets));
  Lists rows;
  for (std::uint64_t row = 0; row < table.rows; ++row) {
    // The column keeps its items flat and the list offsets cut them into rows. Offsets 0, 3, 3, 5,
    // 5 split a, x, y, null and an empty string into lists of three, none, two and none.
    rows.emplace_back(cells.begin() + list_offset(offsets, row),
                      cells.begin() + list_offset(offsets, row + 1));
  }
  return rows;
}

TEST(RecordTable, ListColumnsHoldEveryValueOfTheirName) {
  Parsed doc(
      "<r><i t='a'><t>x</t><u>1</u><t>y</t></i><i><u>2</u></i><i><t>z<b/></t><t/></i>"
      "<i><v>late</v><v>again</v></i></r>");
  const ExtractedTable t = record_table(doc.table, doc.select("i"), TextForm::kAsWritten, {"t", "v"});
  ASSERT_EQ(t.names, (std::vector<std::string>{"t", "u", "v"}));
  const std::nullopt_t null = std::nullopt;
  // The attribute first, then the children in order; a child with element
  // children is a null item; a row without the name has an empty list.
  EXPECT_EQ(lists_of(t, 0), (Lists{{"a", "x", "y"}, {}, {null, ""}, {}}));
  // A column not asked for as a list keeps its place in list_offsets, so both vectors share one
  // index.
  EXPECT_FALSE(is_list(t.list_offsets[1]));
  EXPECT_EQ(cells_of(t.columns[1]), (Cells{"1", "2", null, null}));
  // A list column first seen at a later row: the rows before it are empty lists.
  EXPECT_EQ(lists_of(t, 2), (Lists{{}, {}, {}, {"late", "again"}}));
}

TEST(QueryTable, ListColumnsHoldEveryNodeSelected) {
  Parsed doc("<r><i id='1'><t>a</t><t>b &amp; c</t></i><i id='2'><t>d</t></i><i/></r>");
  const std::vector<std::string> names{"all", "union", "twice", "none", "first"};
  const std::vector<std::string_view> queries{"t", "t | @id", "t | t | t/..", "missing", "t"};
  const ExtractedTable t = query_table(doc.table, doc.select("//i"), names, queries,
                                       TextForm::kDecoded, {"all", "union", "twice", "none"});
  ASSERT_EQ(t.rows, 3u);
  EXPECT_EQ(lists_of(t, 0), (Lists{{"a", "b & c"}, {"d"}, {}}));
  // In document order, each node once: the attribute before the children.
  EXPECT_EQ(lists_of(t, 1), (Lists{{"1", "a", "b & c"}, {"2", "d"}, {}}));
  // The parent step adds the row element itself, which comes before its children and whose text is
  // theirs joined. The second d is therefore the t child and not a repeat, and a t selected twice
  // by the union still appears once.
  EXPECT_EQ(lists_of(t, 2), (Lists{{"ab & c", "a", "b & c"}, {"d", "d"}, {}}));
  EXPECT_EQ(lists_of(t, 3), (Lists{{}, {}, {}}));
  EXPECT_FALSE(is_list(t.list_offsets[4]));
  EXPECT_EQ(cells_of(t.columns[4]), (Cells{"a", "d", std::nullopt}));
}

// The direct walk must find the node the evaluator lists first, including
// where the first branch it enters is a dead end.
TEST(ChildPath, FirstNodeIsTheEvaluatorsFirst) {
  Parsed doc(
      "<r><i id='1' x:k='n'><a><c/></a><a><b v='1'>one</b><b v='2'>two</b></a><b>top</b>t1</i>"
      "<i><a><b/></a><a><b v='3'/></a><!--c--></i><i>text<a/></i><i/></r>");
  const char* const walked[] = {"a",   "b",        "a/b",   "a/b/@v", "*/b",  "*/*/@*", "a/c",
                                "@id", "@x:k",     "@*",    "text()", "a/text()", "./a/./b", "child::a/attribute::id",
                                "q",   "a/b/@none", "*"};
  const std::vector<NodeIndex> rows = doc.select("//i");
  std::vector<NodeIndex> levels;
  for (const char* query : walked) {
    SCOPED_TRACE(query);
    ChildPath path;
    ASSERT_TRUE(as_child_path(xpath::parse_query(query), path));
    for (NodeIndex row : rows) {
      const std::vector<NodeIndex> listed = xpath::run_query(doc.table, {row}, query);
      // In the first row a/b must leave the first a, which holds only c, and take the b of the
      // second. In the second row a/b/@v has to back out of a b without v. Index 0 is no node and
      // matches an empty list.
      EXPECT_EQ(first_on_child_path(doc.table, row, path, levels), listed.empty() ? 0 : listed.front())
          << "row " << row;
    }
  }
  // Forms that as_child_path must refuse, such as predicates, unions, parent steps, absolute and
  // descendant paths, and steps below text or an attribute. A lone dot is refused although dots
  // between names are accepted above.
  const char* const evaluated[] = {".", "a[2]", "../i", "/r/i", "a | b", "//b", "text()/x",
                                   "a/@v/x", "comment()", "a/..", "descendant::b"};
  for (const char* query : evaluated) {
    ChildPath path;
    EXPECT_FALSE(as_child_path(xpath::parse_query(query), path)) << query;
  }
}

TEST(NodeValues, EveryKindOfNode) {
  Parsed doc("<r a='v'>x<!--note--><?pi data?><e>in<f>ner</f></e>&amp;</r>");
  // An instruction's value leaves out its target. The document's value joins character data alone,
  // skipping the comment and the instruction, and a query without matches gives a column without
  // rows, not a null.
  const struct {
    const char* query;
    Cells expected;
  } cases[] = {
      {"@a", {"v"}},
      {"text()", {"x", "&amp;"}},
      {"comment()", {"note"}},
      {"node()", {"x", "note", "data", "inner", "&amp;"}},
      {"e", {"inner"}},
      {"/", {"xinner&amp;"}},
      {"missing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(cells_of(node_values(doc.table, doc.select(c.query), TextForm::kAsWritten)), c.expected);
  }
  EXPECT_EQ(cells_of(node_values(doc.table, doc.select("/"), TextForm::kDecoded)), (Cells{"xinner&"}));
}

}  // namespace
}  // namespace brindlex::extract
