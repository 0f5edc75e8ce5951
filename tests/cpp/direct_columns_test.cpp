// Tables read straight from the text against the same tables read through
// the parsed document: every case must give identical cells in both text
// forms, or be refused by the one pass when it cannot follow the parser.
#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "columns/direct_table.h"
#include "columns/row_scan.h"
#include "columns/table_in_two.h"
#include "document/shred.h"
#include "extract/same_table.h"
#include "extract/utf8_check.h"
#include "xpath/parser.h"

namespace brindlex {
namespace {

using extract::ExtractedTable;
using extract::TextForm;

const std::vector<std::string> kQueries{"name", "@id", "a/@b", "a/b", "text()", "*", "@*", "*/text()",
                                        "a/*/c", "@xmlns"};

struct DirectCase {
  const char* label;
  std::string xml;
  bool followed = true;  // false: the pass must refuse and leave it to the node table
};

std::string long_text() { return std::string(70000, 'x') + "&amp;" + std::string(10, 'y'); }

// A document nested past the parser's depth limit, with a row in it.
std::string too_deep() {
  std::string xml;
  for (int i = 0; i < 260; ++i) xml += "<d>";
  return xml + "<row id='1'>x</row>";
}

const std::vector<DirectCase> kCases{
    {"plain", "<r><row id='1'><name>n1</name><a b='x'><b>ab</b></a></row><row id='2'/></r>"},
    {"missing and repeated", "<r><row><name>a</name><name>b</name></row><row><x/>t</row></r>"},
    {"own text", "<r><row k='v'> text &lt; here </row><row>  \n </row><row/></r>"},
    {"child with children", "<r><row><a><b>1</b>2</a><a>3</a></row></r>"},
    {"cdata comments instructions",
     "<r><row><name>a<!--c-->b<![CDATA[<&amp;>]]><?pi d?>c</name>x<!--y--><![CDATA[z]]></row></r>"},
    {"split references and line ends", "<r><row><name>&am<!---->p;\r<!---->\nx&#x41;</name></row></r>"},
    {"namespace declarations", "<r><row xmlns='u' xmlns:p='v' p:id='1' id='2'><p:name/></row></r>"},
    {"attribute whitespace", "<r><row id='a\tb\r\nc' b=\"&#9;\"><a b='1&#10;2'/></row></r>"},
    {"attribute without value", "<r><row id flag=x><a b/></row></r>"},
    {"rows at many depths", "<row id='top'/><r><s><row>deep</row></s><row><name>y</name></row></r>"},
    {"long values", "<r><row id='" + long_text() + "'><name>" + long_text() + "</name>" + long_text() +
                        "</row></r>"},
    {"end tags close the innermost", "<r><row><a><b>1</x></y><name>n</name></row></r>"},
    {"cut in a start tag", "<r><row id='1'><a b='2"},
    {"cut in text", "<r><row><name>abc"},
    {"cut after a lone lt", "<r><row><name>abc</name><"},
    {"malformed markup", "<r><row>< a><1><name>x</name>&<!x y><![CDATA[ok]]></row><row/ ><row a=b c='d'>"},
    {"xml declaration and doctype",
     "\xEF\xBB\xBF<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e 'x'>]><r><row>&e;</row></r>"},
    {"no rows", "<r><item/></r>"},
    {"nested rows", "<r><row><row id='in'/></row></r>", false},
    {"depth limit", too_deep(), false},
};

ExtractedTable through_the_document(const std::string& xml, const columns::DirectPlan& plan,
                                    TextForm form, const std::vector<std::string>& lists) {
  const NodeTable table = shred(xml.data(), xml.size());
  const std::vector<NodeIndex> rows = extract::elements_named(table, plan.row_name);
  if (plan.inferred) return extract::record_table(table, rows, form, lists);
  const std::vector<std::string_view> views(kQueries.begin(), kQueries.end());
  return extract::query_table(table, rows, kQueries, views, form, lists);
}

class DirectColumns : public ::testing::TestWithParam<DirectCase> {};

TEST_P(DirectColumns, SameCellsAsTheNodeTable) {
  const DirectCase& c = GetParam();
  const std::string& xml = c.xml;
  const std::vector<std::string_view> views(kQueries.begin(), kQueries.end());
  for (const bool inferred : {true, false}) {
    for (const std::vector<std::string>& lists : {std::vector<std::string>{}, std::vector<std::string>{"name", "id"}}) {
      if (!inferred && !lists.empty()) continue;
      columns::DirectPlan plan;
      ASSERT_TRUE(columns::plan_direct("row", inferred ? nullptr : &views, kQueries,
                                       lists, plan));
      for (const TextForm form : {TextForm::kAsWritten, TextForm::kDecoded}) {
        SCOPED_TRACE(std::string(inferred ? "inferred" : "queries") + (lists.empty() ? "" : ", lists") +
                     (form == TextForm::kDecoded ? ", decoded" : ", as written"));
        ExtractedTable direct;
        const bool followed = columns::direct_table(xml.data(), xml.size(), plan, kQueries, form, lists,
                                                    PollHook(), direct);
        ASSERT_EQ(followed, c.followed);
        if (followed) {
          EXPECT_TRUE(extract::same_table(direct, through_the_document(xml, plan, form, lists)));
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, DirectColumns, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DirectCase>& info) {
                           std::string name;
                           for (const char* p = info.param.label; *p; ++p) name += std::isalnum(*p) ? *p : '_';
                           return name;
                         });

struct PlanCase {
  const char* rows;
  std::vector<std::string> queries;
  std::vector<std::string> lists;
  bool planned;
};

TEST(DirectPlan, OnlyRecordRowsAndChildPaths) {
  const std::vector<PlanCase> cases{
      {"//row", {"a", "@id", "a/@b", "a/b", "text()", "*", "@*", "./a"}, {}, true},
      {"/r/row", {"a"}, {}, false},
      {"//row[1]", {"a"}, {}, false},
      {"//p:*", {"a"}, {}, false},
      {"//row", {"a[1]"}, {}, false},
      {"//row", {"."}, {}, false},
      {"//row", {"../a"}, {}, false},
      {"//row", {"string(a)"}, {}, false},
      {"//row", {"p:*"}, {}, false},
      {"//row", {"a"}, {"a"}, false},
      {"//row", {"a"}, {"b"}, true},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(std::string(c.rows) + " " + c.queries.front());
    const std::vector<std::string_view> views(c.queries.begin(), c.queries.end());
    columns::DirectPlan plan;
    EXPECT_EQ(columns::plan_direct(columns::descendant_name(xpath::parse_query(c.rows)), &views, c.queries,
                                   c.lists, plan),
              c.planned);
  }
  columns::DirectPlan plan;
  EXPECT_TRUE(columns::plan_direct("row", nullptr, {}, {"a"}, plan));
  EXPECT_TRUE(plan.inferred);
  EXPECT_EQ(plan.row_name, "row");
}

TEST(DirectColumns, PollIsCalledAndMayStopThePass) {
  std::string xml = "<r>";
  while (xml.size() < 3 * columns::kRowScanPollBytes) xml += "<row id='1'><name>n</name></row>";
  xml += "</r>";
  columns::DirectPlan plan;
  ASSERT_TRUE(columns::plan_direct("row", nullptr, {}, {}, plan));
  int polls = 0;
  ExtractedTable out;
  EXPECT_THROW(columns::direct_table(xml.data(), xml.size(), plan, {}, TextForm::kAsWritten, {},
                                     [&] {
                                       if (++polls == 2) throw std::runtime_error("stop");
                                     },
                                     out),
               std::runtime_error);
  EXPECT_EQ(polls, 2);
}

// A second thread's half run on this one, before or after the first half:
// the first half then finds the second not started, or already read.
RunBoth one_thread(bool second_first) {
  return [second_first](const std::function<void()>& first, const std::function<void()>& second) {
    if (second_first) second();
    first();
    if (!second_first) second();
  };
}

// Documents whose seams test the join: end tags that close elements opened
// before a cut, rows inside comments and values, and depths near the limit.
std::string deep_rows() {
  std::string xml;
  for (int i = 0; i < 250; ++i) xml += "<d>";
  for (int i = 0; i < 8; ++i) xml += "<row id='" + std::to_string(i) + "'><e><e><e><e><e/></e></e></e></e></row>";
  return xml;
}

// End tags past the top level, which one pass ignores, then a row at the
// depth limit: a part from a cut before them counts too shallow.
std::string closed_past_the_top() {
  std::string xml = "<a><row id='0'/></a></a></a>";
  for (int i = 0; i < 255; ++i) xml += "<d>";
  return xml + "<row id='1'/>";
}

const std::vector<std::string> kSeams{
    "<r><row id='\xC3\xA9'/><row id='\xFF'/><row><a b='\xC3'>\xA9</a></row></r>",
    "<r><row id='1'/><a><row id='2'/></a></r></r></x><row id='3'/><row><a b='4'/></row>",
    "<r><!-- <row id='x'/> --><row id='1' v='<row id=\"y\"/>'/><![CDATA[<row/>]]><row id='2'/></r>",
    "<r><row><row id='in'/></row><row id='out'/></r>",
    deep_rows(),
    closed_past_the_top(),
};

// Buffers are sized from the density of the first rows; rows that stop
// early, before a long stretch of other content, must not make a table of
// a hundred rows reserve as if the whole text were rows (a few hundred MB
// on a file of some, enough to fail under an address-space limit).
TEST(DirectColumns, RowsThatStopEarlyReserveForWhatTheyHold) {
  std::string xml = "<r><head>";
  for (int i = 0; i < 100; ++i) xml += "<row><a>v</a><b>w</b></row>";
  xml += "</head><body>";
  const std::string other = "<p>some other text</p>";
  xml.reserve(std::size_t{48} << 20);
  while (xml.size() < (std::size_t{47} << 20)) xml += other;
  xml += "</body></r>";
  const std::vector<std::string> names{"a", "b"};
  const std::vector<std::string_view> views(names.begin(), names.end());
  columns::DirectPlan plan;
  ASSERT_TRUE(columns::plan_direct("row", &views, names, {}, plan));
  ExtractedTable table;
  ASSERT_TRUE(columns::direct_query_table(xml.data(), xml.size(), plan, names, TextForm::kAsWritten,
                                          PollHook(), table));
  ASSERT_EQ(table.rows, 100u);
  for (const extract::StringColumn& column : table.columns) {
    // One mapped block at most: the estimate alone was 8 MB of offsets.
    EXPECT_LE(column.offsets.capacity(), std::size_t{1} << 21);
    EXPECT_LE(column.data.capacity(), std::size_t{1} << 21);
  }
}

TEST(TableInTwo, SameTableAtEveryCut) {
  const std::vector<std::string_view> views(kQueries.begin(), kQueries.end());
  columns::DirectPlan plan;
  ASSERT_TRUE(columns::plan_direct("row", &views, kQueries, {}, plan));
  std::vector<std::string> docs = kSeams;
  for (const DirectCase& c : kCases) docs.push_back(c.xml);
  for (const std::string& xml : docs) {
    for (const TextForm form : {TextForm::kAsWritten, TextForm::kDecoded}) {
      ExtractedTable whole;
      const bool followed = columns::direct_query_table(xml.data(), xml.size(), plan, kQueries, form,
                                                        PollHook(), whole);
      // Every position of a short text; around each "<" of a long one.
      for (std::size_t at = 0; at <= xml.size(); ++at) {
        if (xml.size() > 4000 && xml.find('<', at > 0 ? at - 1 : 0) > at + 1) continue;
        for (const bool second_first : {true, false}) {
          SCOPED_TRACE(xml.substr(0, 60) + " cut at " + std::to_string(at) + (second_first ? ", second first" : ""));
          ExtractedTable parts;
          ASSERT_EQ(columns::direct_query_table_in_two(xml.data(), xml.size(), xml.data() + at, plan, kQueries,
                                                       form, PollHook(), one_thread(second_first), parts),
                    followed);
          if (followed) {
            ASSERT_TRUE(extract::same_table(parts, whole));
            // A table whose parts were checked needs no check of its own.
            if (parts.utf8_checked) {
              ASSERT_TRUE(extract::all_utf8(parts));
            }
          }
        }
      }
    }
  }
}

TEST(TableInTwo, CutsAtARowStartTagPastTheMiddle) {
  // The first half holds a row and a comment; past it, names that only
  // begin with the row name come before the row the cut is at.
  const std::string xml = "<r><row id='1'/><!--" + std::string(40, '-') + "--><rows/><rowing/><row/><row id='2'/></r>";
  EXPECT_EQ(columns::row_cut(xml.data(), xml.size(), "row") - xml.data(), xml.find("<row/>"));
  EXPECT_EQ(columns::row_cut(xml.data(), xml.size(), "none"), xml.data() + xml.size());
}

TEST(TableInTwo, PollOfTheCallingThreadMayStopIt) {
  std::string xml = "<r>";
  while (xml.size() < 4 * columns::kRowScanPollBytes) xml += "<row id='1'><name>n</name></row>";
  xml += "</r>";
  const std::vector<std::string_view> views(kQueries.begin(), kQueries.end());
  columns::DirectPlan plan;
  ASSERT_TRUE(columns::plan_direct("row", &views, kQueries, {}, plan));
  for (const bool second_first : {true, false}) {
    int polls = 0;
    ExtractedTable out;
    EXPECT_THROW(columns::direct_query_table_in_two(
                     xml.data(), xml.size(), columns::row_cut(xml.data(), xml.size(), "row"), plan, kQueries,
                     TextForm::kAsWritten, [&] { if (++polls == 1) throw std::runtime_error("stop"); },
                     one_thread(second_first), out),
                 std::runtime_error);
    EXPECT_EQ(polls, 1);
  }
}

}  // namespace
}  // namespace brindlex
