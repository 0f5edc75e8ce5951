// The shredding parser, record by record: kinds, links, values, root_index
// and count, for well-formed input and for every kind of malformation it
// absorbs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "document/shred.h"
#include "table_invariants.h"
#include "table_text.h"

namespace brindlex {
namespace {

using testing::describe_table;
using testing::escape_bytes;
using testing::table_problems;

struct ShredCase {
  std::string input;
  std::string expected;  // describe_table form
  NodeIndex root;
};

void expect_parses_as(const std::vector<ShredCase>& cases) {
  for (const ShredCase& c : cases) {
    SCOPED_TRACE("input: " + escape_bytes({c.input.data(), c.input.size()}));
    NodeTable t = shred(c.input.data(), c.input.size());
    const std::string problems = table_problems(t, c.input.size());
    EXPECT_EQ(problems, "");
    if (!problems.empty()) continue;
    EXPECT_EQ(describe_table(t), c.expected);
    EXPECT_EQ(t.root_index, c.root);
  }
}

TEST(Shred, ElementsTextAndNesting) {
  expect_parses_as({
      {"", "", 0},
      {"<a>x</a>", R"(2:E(a)[3:T("x")])", 2},
      {"<a>\n  <b/>\n</a>", R"(2:E(a)[3:T("\n  "),4:E(b),5:T("\n")])", 2},
      {"<a/><b>t</b>", R"(2:E(a),3:E(b)[4:T("t")])", 2},
      {"t<r/>u", R"(2:T("t"),3:E(r),4:T("u"))", 3},
      {"just text", R"(2:T("just text"))", 0},
      {"<a:b-c.d_1 x:y=\"1\"/>", R"(2:E(a:b-c.d_1){3:x:y="1"})", 2},
      // Bytes from 0x80 up are name bytes, taken whole without decoding.
      {"<\xC3\xBC \xC3\xA9=\"\xC3\xB6\">\xE2\x82\xAC</\xC3\xBC>",
       R"(2:E(\xc3\xbc){3:\xc3\xa9="\xc3\xb6"}[4:T("\xe2\x82\xac")])", 2},
      {"<r>a &amp; b &#60;</r>", R"(2:E(r)[3:T("a &amp; b &#60;")])", 2},
  });
}

// The byte searches look at a block of 16 bytes before falling back to a
// plain search: a '<' or a closing quote at any offset of and beyond that
// block, and a text or value that ends with the input, must give the same
// records as anywhere else.
TEST(Shred, DelimitersAtEveryOffsetOfTheSearchBlock) {
  std::vector<ShredCase> cases;
  for (std::size_t k = 0; k <= 70; ++k) {
    const std::string run(k, 'x');
    const std::string text = k == 0 ? "" : "3:T(\"" + run + "\"),";
    const NodeIndex b = k == 0 ? 3 : 4;
    cases.push_back({"<r>" + run + "<b/>yy</r>",
                     "2:E(r)[" + text + std::to_string(b) + ":E(b)," + std::to_string(b + 1) + ":T(\"yy\")]", 2});
    cases.push_back({"<r a=\"" + run + "\" c='" + run + "'/>",
                     "2:E(r){3:a=\"" + run + "\",4:c=\"" + run + "\"}", 2});
    // A run of ']' puts a false start of "]]>" at every offset before the real one.
    const std::string brackets(k, ']');
    cases.push_back({"<r><![CDATA[" + brackets + "]]>yy</r>",
                     "2:E(r)[3:C(\"" + brackets + "\"),4:T(\"yy\")]", 2});
    cases.push_back({"<r><![CDATA[" + run, "2:E(r)[3:C(\"" + run + "\")]", 2});
    // Likewise false starts of "-->" and "?>".
    const std::string dashes(k, '-'), marks(k, '?');
    cases.push_back({"<r><!--" + dashes + "-->yy</r>",
                     "2:E(r)[3:Comment(\"" + dashes + "\"),4:T(\"yy\")]", 2});
    cases.push_back({"<r><?pi " + marks + "?>yy</r>",
                     "2:E(r)[3:PI(pi,\"" + marks + "\"),4:T(\"yy\")]", 2});
    cases.push_back({"<r><!--" + run, "2:E(r)[3:Comment(\"" + run + "\")]", 2});
    if (k == 0) continue;
    cases.push_back({"<r>" + run, "2:E(r)[3:T(\"" + run + "\")]", 2});
    cases.push_back({"<r>" + run + "<", "2:E(r)[3:T(\"" + run + "\")]", 2});
    cases.push_back({"<r a=\"" + run, "2:E(r){3:a=\"" + run + "\"}", 2});
  }
  expect_parses_as(cases);
}

TEST(Shred, EndTagsCloseTheInnermostElementWithoutComparingNames) {
  expect_parses_as({
      {"<a><b></a>tail", R"(2:E(a)[3:E(b),4:T("tail")])", 2},
      {"<a><b>x</c>y</d>z", R"(2:E(a)[3:E(b)[4:T("x")],5:T("y")],6:T("z"))", 2},
      {"</x><a/></a></a>t", R"(2:E(a),3:T("t"))", 2},
      {"<a></a></a><b/>", "2:E(a),3:E(b)", 2},
      {"<r></r", "2:E(r)", 2},
      {"<a><b></a", "2:E(a)[3:E(b)]", 2},
  });
}

TEST(Shred, DeclarationsLeaveNoRecord) {
  expect_parses_as({
      {"<?xml version=\"1.0\"?><r/>", "2:E(r)", 2},
      {"<?xml version=\"1.0\"?>\n<r/>\n", R"(2:T("\n"),3:E(r),4:T("\n"))", 3},
      {"<?xml?><r/>", "2:E(r)", 2},
      // After a byte order mark the declaration still opens the text.
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><r/>", R"(2:T("\xef\xbb\xbf"),3:E(r))", 3},
      {"<!DOCTYPE r [<!ENTITY e \"x>y\">]><r/>", "2:E(r)", 2},
      {"<!doctype r><r/>", "2:E(r)", 2},
      {"<!DOCTYPE r [ [nested] ]><r/>", "2:E(r)", 2},
      {"<!DOCTYPE r ]><r/>", "2:E(r)", 2},  // a stray ']' does not go below zero
      // Only two spellings of the keyword are known: this one ends at the
      // first '>' and leaves "]>" as text.
      {"<!Doctype r [<!ELEMENT r ANY>]><r/>", R"(2:T("]>"),3:E(r))", 3},
      {"<!x><r/>", "2:E(r)", 2},
  });
}

// Comments and processing instructions are records in their place among
// the children, at the top level too. A comment holds the bytes between
// "<!--" and the first "-->"; an instruction is named by its target and
// holds what follows the target and its blanks, up to the first "?>".
TEST(Shred, CommentsAndInstructionsAreRecordedInTheirPlace) {
  expect_parses_as({
      {"<r><!-- c --></r>", R"(2:E(r)[3:Comment(" c ")])", 2},
      {"<r>a<!--b-->c</r>", R"(2:E(r)[3:T("a"),4:Comment("b"),5:T("c")])", 2},
      {"<!----><r/>", R"(2:Comment(""),3:E(r))", 3},
      {"<r/><!--after-->", R"(2:E(r),3:Comment("after"))", 2},
      // Markup inside a comment is content; "--" alone does not end it.
      {"<r><!--<b/> -- </r>--></r>", R"(2:E(r)[3:Comment("<b/> -- </r>")])", 2},
      {"<!--><r/>-->t", R"(2:Comment("><r/>"),3:T("t"))", 0},
      {"<r><!-- a --><!-- b --></r>", R"(2:E(r)[3:Comment(" a "),4:Comment(" b ")])", 2},
      {"<r><?pi x?></r>", R"(2:E(r)[3:PI(pi,"x")])", 2},
      {"<r><?pi  \n\t data  with ? and > ?></r>", R"(2:E(r)[3:PI(pi,"data  with ? and > ")])", 2},
      {"<r><?pi?></r>", R"(2:E(r)[3:PI(pi,"")])", 2},
      {"<r><?pi ?></r>", R"(2:E(r)[3:PI(pi,"")])", 2},
      // The target ends at the first byte that is not a name byte.
      {"<r><?a-b.c:d!x?></r>", R"(2:E(r)[3:PI(a-b.c:d,"!x")])", 2},
      {"<r><? x?></r>", R"(2:E(r)[3:PI(,"x")])", 2},
      {"<?\?><r/>", R"(2:PI(,""),3:E(r))", 3},  // "<?\?>" spelled so as not to form a trigraph
      {"<?><r/>?>t", R"(2:PI(,"><r/>"),3:T("t"))", 0},
      {"<?xml-stylesheet href=\"s.css\"?><r/>", R"(2:PI(xml-stylesheet,"href=\"s.css\""),3:E(r))", 3},
      // "<?xml" anywhere but at the start is an instruction like any other.
      {"<r/><?xml version=\"1.0\"?>", R"(2:E(r),3:PI(xml,"version=\"1.0\""))", 2},
      {" <?xml?><r/>", R"(2:T(" "),3:PI(xml,""),4:E(r))", 4},
      {"<r><![CDATA[<!--x-->]]><!--<![CDATA[y]]>--></r>",
       R"(2:E(r)[3:C("<!--x-->"),4:Comment("<![CDATA[y]]>")])", 2},
  });
}

// A CDATA section is one record in its place among the children, holding
// the bytes between "<![CDATA[" and the first "]]>" unchanged.
TEST(Shred, CdataSectionsAreRecordedAsTheyStand) {
  expect_parses_as({
      {"<r><![CDATA[a<b]]></r>", R"(2:E(r)[3:C("a<b")])", 2},
      {"<r>x<![CDATA[<c>]]>y</r>", R"(2:E(r)[3:T("x"),4:C("<c>"),5:T("y")])", 2},
      {"<r><![CDATA[]]></r>", R"(2:E(r)[3:C("")])", 2},
      {"<r><![CDATA[x]]y]]]></r>", R"(2:E(r)[3:C("x]]y]")])", 2},
      {"<r><![CDATA[&amp; &#60; <b/>]]></r>", R"(2:E(r)[3:C("&amp; &#60; <b/>")])", 2},
      {"<r><![CDATA[a]]><![CDATA[b]]></r>", R"(2:E(r)[3:C("a"),4:C("b")])", 2},
      // Markup inside a section is content: "</r>" closes nothing.
      {"<r><![CDATA[</r><s>]]>t</r>u", R"(2:E(r)[3:C("</r><s>"),4:T("t")],5:T("u"))", 2},
      {"<a><b/><![CDATA[x]]><c/></a>", R"(2:E(a)[3:E(b),4:C("x"),5:E(c)])", 2},
      {"<![CDATA[pre]]><r/><![CDATA[post]]>", R"(2:C("pre"),3:E(r),4:C("post"))", 3},
      // Only the upper-case keyword opens a section; anything else is
      // dropped up to the first '>'.
      {"<r><![cdata[x]]>y</r>", R"(2:E(r)[3:T("y")])", 2},
      {"<r><![CDATA x]]>y</r>", R"(2:E(r)[3:T("y")])", 2},
  });
}

TEST(Shred, UnterminatedConstructsEndTheRun) {
  expect_parses_as({
      {"<r>x<", R"(2:E(r)[3:T("x")])", 2},
      // An open CDATA section, comment or instruction keeps the rest of the
      // text.
      {"<r><![CDATA[<b/>", R"(2:E(r)[3:C("<b/>")])", 2},
      {"<r><![CDATA[x]]", R"(2:E(r)[3:C("x]]")])", 2},
      {"<r>t<![CDATA[", R"(2:E(r)[3:T("t"),4:C("")])", 2},
      {"<r><![CDATA", "2:E(r)", 2},
      {"<r>x<!-- never closed <b/>", R"(2:E(r)[3:T("x"),4:Comment(" never closed <b/>")])", 2},
      {"<r><!--x--", R"(2:E(r)[3:Comment("x--")])", 2},
      {"<r><!--", R"(2:E(r)[3:Comment("")])", 2},
      {"<r><?pi <b/>", R"(2:E(r)[3:PI(pi,"<b/>")])", 2},
      {"<r><?pi x?", R"(2:E(r)[3:PI(pi,"x?")])", 2},
      {"t<?", R"(2:T("t"),3:PI(,""))", 0},
      {"t<?x", R"(2:T("t"),3:PI(x,""))", 0},
      {"<?xml version=\"1.0\"", "", 0},
      {"<!DOCTYPE r [<b/>", "", 0},
      {"t<!-", R"(2:T("t"))", 0},
      {"<r a=\"1\" b", R"(2:E(r){3:a="1",4:b})", 2},
      {"<r a=\"1\" b=", R"(2:E(r){3:a="1",4:b})", 2},
      {"<r a=\"v", R"(2:E(r){3:a="v"})", 2},
      {"<r a=\"v>t</r>", R"(2:E(r){3:a="v>t</r>"})", 2},
      {"<r", "2:E(r)", 2},
      {"<r/", "2:E(r)", 2},
  });
}

TEST(Shred, Attributes) {
  expect_parses_as({
      {"<r a=\"1\" b='2' c=\"x'y\">", R"(2:E(r){3:a="1",4:b="2",5:c="x'y"})", 2},
      {"<r a = \"v\">", R"(2:E(r){3:a="v"})", 2},
      {"<r\n\ta=\"1\"\r\n/>", R"(2:E(r){3:a="1"})", 2},
      {"<r a b c>", "2:E(r){3:a,4:b,5:c}", 2},
      {"<r a=\"\" b>", R"(2:E(r){3:a="",4:b})", 2},
      {"<r a=\"1\"b='2'/>", R"(2:E(r){3:a="1",4:b="2"})", 2},
      {"<r x=\"1\" x=\"2\"/>", R"(2:E(r){3:x="1",4:x="2"})", 2},
      {"<r a=\"<b>\">t</r>", R"(2:E(r){3:a="<b>"}[4:T("t")])", 2},
      // An unquoted value: "1" cannot start a name, so the attribute loop
      // stops and the rest of the tag becomes text inside r.
      {"<r a=1 b=\"2\">", R"(2:E(r){3:a}[4:T("1 b=\"2\">")])", 2},
      {"<r a=x b=\"2\">", R"(2:E(r){3:a,4:x,5:b="2"})", 2},
      {"<r a=\"1\"2>", R"(2:E(r){3:a="1"}[4:T("2>")])", 2},
      {"<a k=\"v\"><b k=\"w\"/></a>", R"(2:E(a){3:k="v"}[4:E(b){5:k="w"}])", 2},
  });
}

TEST(Shred, BytesThatCannotStartATagAreDroppedUpToTheNextGt) {
  expect_parses_as({
      {"<r/ >", R"(2:E(r),3:T(" >"))", 2},
      {"<r/x>t", R"(2:E(r),3:T("x>t"))", 2},
      {"<r><<b>x</b></r>", R"(2:E(r)[3:T("x")])", 2},
      {"a < b > c", R"(2:T("a "),3:T(" c"))", 0},
      {"<r>< b>t</r>", R"(2:E(r)[3:T("t")])", 2},
      {"<1a>t", R"(2:T("t"))", 0},
      {"<r>1 <= 2 > 0</r>", R"(2:E(r)[3:T("1 "),4:T(" 0")])", 2},
      {"<=", "", 0},
  });
}

// Every truncation and every tail of a document that uses each construct
// parses into a sound table: no record points outside the text, nothing is
// lost from the links, and nothing is read past the end.
TEST(Shred, EveryPrefixAndSuffixGivesASoundTable) {
  const std::string doc =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"x>y\">]>\n"
      "<r a=\"1\" b='2'><!-- c --><![CDATA[x]]><?pi d?><b/>"
      "<c x=1 y z = \"w\">t &amp; u</c><\xC3\xA9 \xC3\xA9=\"\xC3\xA9\"></r>\n";
  for (std::size_t n = 0; n <= doc.size(); ++n) {
    const std::string prefix = doc.substr(0, n);
    const std::string suffix = doc.substr(n);
    for (const std::string* text : {&prefix, &suffix}) {
      SCOPED_TRACE("input: " + escape_bytes({text->data(), text->size()}));
      NodeTable t = shred(text->data(), text->size());
      EXPECT_EQ(table_problems(t, text->size()), "");
    }
  }
}

TEST(Shred, ManySmallElementsGrowTheTableBeyondItsFirstEstimate) {
  constexpr std::size_t kItems = 200000;
  std::string text = "<r>";
  for (std::size_t i = 0; i < kItems; ++i) text += "<e i=\"" + std::to_string(i % 10) + "\">t</e>";
  text += "</r>";
  const std::uint64_t first_estimate = text.size() / 10 + 64;

  NodeTable t = shred(text.data(), text.size());
  ASSERT_EQ(table_problems(t, text.size()), "");
  EXPECT_EQ(t.count, 2 + 1 + 3 * kItems);
  EXPECT_GT(t.capacity, first_estimate);
  EXPECT_EQ(element_count(t), kItems + 1);

  std::size_t children = 0;
  for (NodeIndex c = t[t.root_index].first_child; c != 0; c = t[c].next_sibling) {
    ASSERT_EQ(attribute_value(t, c, "i", 1).to_string(), std::to_string(children % 10));
    ASSERT_EQ(string_value(t, c), "t");
    ++children;
  }
  EXPECT_EQ(children, kItems);
}

TEST(Shred, NestingBeyond255LevelsFlattensIntoLevel255) {
  constexpr int kLevels = 300;
  std::string text;
  for (int i = 0; i < kLevels; ++i) text += "<d>";
  text += "t</d>u";
  NodeTable t = shred(text.data(), text.size());
  ASSERT_EQ(table_problems(t, text.size()), "");

  // The element of level k has index k + 1; then come the runs t and u.
  auto element_at = [](int level) { return static_cast<NodeIndex>(level + 1); };
  const NodeIndex run_t = element_at(kLevels) + 1;
  const NodeIndex run_u = run_t + 1;
  ASSERT_EQ(t.count, run_u + 1u);

  for (int level = 1; level < 255; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    EXPECT_EQ(t[element_at(level)].first_child, element_at(level + 1));
  }
  // Levels 256 to 300 are childless children of level 255, in order, and
  // the run t follows them there.
  EXPECT_EQ(t[element_at(255)].first_child, element_at(256));
  for (int level = 256; level <= kLevels; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    EXPECT_EQ(t[element_at(level)].first_child, 0u);
    EXPECT_EQ(t[element_at(level)].next_sibling,
              level < kLevels ? element_at(level + 1) : run_t);
  }
  // The one end tag closed level 255, so u lands in level 254.
  EXPECT_EQ(t[element_at(255)].next_sibling, run_u);
  EXPECT_EQ(string_value(t, element_at(1)), "tu");
}

}  // namespace
}  // namespace brindlex
