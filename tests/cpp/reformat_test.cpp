// Reformatting: the white space of element-only content is replaced by the
// writer's own layout, and everything else is written as it stands, so that
// formatting formatted output changes nothing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/char_class.h"
#include "document/shred.h"
#include "serialize/write_options.h"
#include "serialize/xml_writer.h"
#include "random_document.h"
#include "table_text.h"

namespace brindlex {
namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

WriteOptions format_options(bool pretty, std::size_t indent = 2) {
  WriteOptions options = document_write_options(pretty);
  options.reformat = true;
  options.indent.assign(indent, ' ');
  return options;
}

std::string write(const std::string& xml, const WriteOptions& options) {
  const NodeTable table = shred(xml.data(), xml.size());
  std::string out;
  XmlWriter(options).write_document(table, out);
  return out;
}

struct FormatCase {
  std::string xml;
  std::string pretty;   // after the declaration and its line feed
  std::string compact;  // after the declaration
};

void expect_formats_as(const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(write(c.xml, format_options(true)), kDecl + "\n" + c.pretty);
    EXPECT_EQ(write(c.xml, format_options(false)), kDecl + c.compact);
  }
}

TEST(Reformat, ReplacesTheWhiteSpaceOfElementOnlyContent) {
  const std::vector<FormatCase> cases = {
      {"<r>\n  <a>1</a>\n  <b/>\n</r>\n", "<r>\n  <a>1</a>\n  <b/>\n</r>\n", "<r><a>1</a><b/></r>"},
      {"<r>\n\t\t<a>\n<c/>  </a>\r\n\n<b/></r>", "<r>\n  <a>\n    <c/>\n  </a>\n  <b/>\n</r>\n",
       "<r><a><c/></a><b/></r>"},
      // Comments and instructions in element-only content stand on lines of
      // their own, at the top level too.
      {"<!--top-->\n<r><!--c--><a/>  <?pi d?></r>\n<?end?>",
       "<!--top-->\n<r>\n  <!--c-->\n  <a/>\n  <?pi d?>\n</r>\n<?end?>\n",
       "<!--top--><r><!--c--><a/><?pi d?></r><?end?>"},
      {"<r>\n<!--only-->\n</r>", "<r>\n  <!--only-->\n</r>\n", "<r><!--only--></r>"},
      {"<a/>", "<a/>\n", "<a/>"},
      {"", "", ""},
  };
  expect_formats_as(cases);
}

// Text among the children (mixed content), a CDATA section, or white space
// alone: the element and everything inside it are written as they stand.
TEST(Reformat, WritesMixedContentAsItStands) {
  const std::vector<FormatCase> cases = {
      {"<r>\n <p>Hello <b> x </b>\n  world</p>\n</r>", "<r>\n  <p>Hello <b> x </b>\n  world</p>\n</r>\n",
       "<r><p>Hello <b> x </b>\n  world</p></r>"},
      // Inside mixed content, element-only content keeps its white space too.
      {"<p>t<q>\n  <i/>\n</q><!--c--></p>", "<p>t<q>\n  <i/>\n</q><!--c--></p>\n",
       "<p>t<q>\n  <i/>\n</q><!--c--></p>"},
      {"<r>\n  <e>  </e>\n</r>", "<r>\n  <e>  </e>\n</r>\n", "<r><e>  </e></r>"},
      {"<r>\n  <![CDATA[x]]>\n  <a/>\n</r>", "<r>\n  <![CDATA[x]]>\n  <a/>\n</r>\n",
       "<r>\n  <![CDATA[x]]>\n  <a/>\n</r>"},
      {"<r> <![CDATA[]]> </r>", "<r> <![CDATA[]]> </r>\n", "<r> <![CDATA[]]> </r>"},
  };
  expect_formats_as(cases);
}

TEST(Reformat, IndentsByTheGivenWidth) {
  const std::string xml = "<r><a><b/></a></r>";
  EXPECT_EQ(write(xml, format_options(true, 4)),
            kDecl + "\n<r>\n    <a>\n        <b/>\n    </a>\n</r>\n");
  EXPECT_EQ(write(xml, format_options(true, 0)), kDecl + "\n<r>\n<a>\n<b/>\n</a>\n</r>\n");
}

// ---- generated documents -------------------------------------------------

bool is_blank_text(const NodeTable& t, NodeIndex n) {
  if (t[n].kind != kText) return false;
  const Slice v = node_value(t, n);
  for (std::size_t i = 0; i < v.size; ++i) {
    if (!has_class(v.data[i], kSpaceBit)) return false;
  }
  return true;
}

// Children that are elements, comments or instructions, and blank text.
bool element_only(const NodeTable& t, NodeIndex element) {
  bool markup = false;
  for (NodeIndex c = t[element].first_child; c != 0; c = t[c].next_sibling) {
    const std::uint8_t kind = t[c].kind;
    if (kind == kCData || (kind == kText && !is_blank_text(t, c))) return false;
    markup = markup || kind != kText;
  }
  return markup;
}

// The document without the white space reformatting replaces: blank text in
// element-only content that no mixed content encloses, and text at the top
// level, which is never written.
std::string shape_without_layout(const NodeTable& t) {
  return testing::describe_shape(t, [&t](NodeIndex n) {
    if (t[n].kind != kText) return false;
    if (find_parent(t, n) == 1) return true;
    if (!is_blank_text(t, n)) return false;
    for (NodeIndex a = find_parent(t, n); a != 1; a = find_parent(t, a)) {
      if (!element_only(t, a)) return false;
    }
    return true;
  });
}

// The outermost elements written as they stand.
void collect_as_written(const NodeTable& t, NodeIndex element, std::vector<NodeIndex>& out) {
  if (t[element].first_child == 0) return;
  if (!element_only(t, element)) {
    out.push_back(element);
    return;
  }
  for (NodeIndex c = t[element].first_child; c != 0; c = t[c].next_sibling) {
    if (t[c].kind == kElement) collect_as_written(t, c, out);
  }
}

TEST(Reformat, GeneratedDocumentsKeepTheirContentAndFormatOnce) {
  std::mt19937 rng(5);
  const XmlWriter plain(element_write_options(false));
  for (int round = 0; round < 60; ++round) {
    const std::string xml = testing::random_document(rng, 5 + round);
    const NodeTable table = shred(xml.data(), xml.size());
    // The plain compact write escapes as the formatted ones do.
    std::string written;
    XmlWriter(document_write_options(false)).write_document(table, written);
    const NodeTable rewritten = shred(written.data(), written.size());
    const std::string content = shape_without_layout(rewritten);

    std::vector<NodeIndex> as_written;
    collect_as_written(table, table.root_index, as_written);
    for (const WriteOptions& options : {format_options(true), format_options(true, 0),
                                        format_options(true, 3), format_options(false)}) {
      SCOPED_TRACE(xml + (options.pretty ? " pretty, indent " + std::to_string(options.indent.size())
                                         : " compact"));
      const std::string formatted = write(xml, options);
      EXPECT_EQ(write(formatted, options), formatted);
      const NodeTable reparsed = shred(formatted.data(), formatted.size());
      EXPECT_EQ(shape_without_layout(reparsed), content) << formatted;
      // Compact output adds no white space at all.
      if (!options.pretty) {
        EXPECT_EQ(testing::describe_shape(reparsed, [](NodeIndex) { return false; }), content);
      }
      // Mixed content comes out byte for byte as the plain write gives it.
      for (NodeIndex element : as_written) {
        std::string subtree;
        plain.write_subtree(table, element, subtree);
        EXPECT_NE(formatted.find(subtree), std::string::npos) << subtree;
      }
    }
  }
}

}  // namespace
}  // namespace brindlex
