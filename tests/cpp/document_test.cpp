// The node table's accessors, long values, the document object, the size
// guard and file reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/document.h"
#include "document/errors.h"
#include "document/errors.h"
#include "document/shred.h"
#include "random_document.h"
#include "table_invariants.h"
#include "table_text.h"

namespace brindlex {
namespace {

using testing::escape_bytes;
using testing::table_problems;

std::string as_string(Slice s) { return s.to_string(); }

// Names match byte for byte: Id finds neither ID nor id, and names with a trailing space or equals
// sign find nothing. A missing name and an empty value both read back as empty text, so h, e and
// the bare f look alike here.
TEST(NodeTable, AttributeValueMatchesExactBytesAndTakesTheFirstDuplicate) {
  const std::string text = R"(<r ID="upper" id="lower" d="1" d="2" e="" f g="&lt;"/>)";
  NodeTable t = shred(text.data(), text.size());
  // Record 0 is reserved and record 1 is the document, so the first element is record 2, the index
  // the lookups below pass as a literal.
  ASSERT_EQ(t.root_index, 2u);
  struct Case {
    std::string name;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"ID", "upper"}, {"id", "lower"}, {"Id", ""}, {"d", "1"},  {"e", ""},
      {"f", ""},       {"g", "&lt;"},   {"h", ""},  {"", ""},    {"id ", ""},
      {"d=", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name: " + c.name);
    EXPECT_EQ(as_string(attribute_value(t, 2, c.name.data(), c.name.size())), c.value);
  }
}

TEST(NodeTable, StringValueConcatenatesTextBelowANodeInDocumentOrder) {
  struct Case {
    std::string text;
    NodeIndex index;
    std::string expected;
  };
  // Records are numbered in source order, with an element's attributes right after it. In the
  // second case a is 2, x is 3, b is 4, y is 5, c is 6 and w is 7, so index 4 joins y and w but
  // not z. References stay undecoded.
  const std::vector<Case> cases = {
      {"<a>x<b>y</b>z<c/></a>", 2, "xyz"},
      {"<a>x<b>y<c>w</c></b>z</a>", 4, "yw"},
      {"<a><b><c/></b></a>", 2, ""},
      {"<a k=\"v\">t</a>", 3, ""},  // an attribute record: its value is not text
      {"<a k=\"v\">t</a>", 4, "t"},  // a text record: its own value
      {"\n<a>x</a>\n<b/> ", 1, "\nx\n "},  // the document record: top-level runs too
      {"<a>x</a>", 0, ""},
      {"<a>p &amp; q</a>", 2, "p &amp; q"},
      // CDATA content counts as text, in its place among the runs.
      {"<a>x<![CDATA[<y>]]>z<b><![CDATA[&amp;]]></b></a>", 2, "x<y>z&amp;"},
      {"<a><![CDATA[c]]></a>", 2, "c"},  // a single section, read in place
      {"<a><![CDATA[c]]></a>", 3, "c"},  // a CDATA record: its own value
      {"<a><![CDATA[]]></a>", 3, ""},
      {"<![CDATA[p]]><a>x</a>", 1, "px"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: " + escape_bytes({c.text.data(), c.text.size()}) + " index " +
                 std::to_string(c.index));
    NodeTable t = shred(c.text.data(), c.text.size());
    ASSERT_LT(c.index, t.count);
    EXPECT_EQ(string_value(t, c.index), c.expected);
  }
}

// A parsed table's subtrees are contiguous, and string_value then reads an
// element with a next sibling in one pass over its records; the walk down
// the child links, which any table may take, must give the same text.
TEST(NodeTable, StringValueInOnePassMatchesTheWalkDownTheLinks) {
  std::mt19937 rng(7);
  std::vector<std::string> texts = {
      "<r><a>x<b>y</b>z<!--c--><?p d?></a><a k=\"v\">w<![CDATA[<q>]]><b/>u</a>t</r>",
      "<r><a><b><c>deep</c>1</b>2</a>3<a/></r>",
      // What may follow the root, or cut it short.
      "\n<r>x<a>y</a></r>\n<!--c-->z",
      "<?p d?><r>x</r></q>tail<s>u</s>",
      "<r><a>x</a><b>y",
      "<r>x<![CDATA[y",
      "<r>x<!--",
      "<r a='1'>x<b c='2'>y</b>z</r",
      "text only",
  };
  for (int i = 0; i < 20; ++i) texts.push_back(testing::random_document(rng, 200));
  for (const std::string& text : texts) {
    NodeTable t = shred(text.data(), text.size());
    ASSERT_TRUE(t.contiguous_subtrees);
    for (NodeIndex n = 0; n < t.count; ++n) {
      SCOPED_TRACE("index " + std::to_string(n) + " of " + escape_bytes({text.data(), text.size()}));
      t.contiguous_subtrees = true;
      const std::string one_pass = string_value(t, n);
      std::string appended = "before|";
      append_string_value(t, n, appended);
      t.contiguous_subtrees = false;
      EXPECT_EQ(one_pass, string_value(t, n));
      EXPECT_EQ(appended, "before|" + one_pass);
    }
  }
}

TEST(NodeTable, NodeValueOfAnAttributeIsReadFromTheSource) {
  const std::string text = "<a k=\"v\">t</a>";
  NodeTable t = shred(text.data(), text.size());
  Slice v = node_value(t, 3);
  EXPECT_EQ(as_string(v), "v");
  // The v is at offset 6 of the text. Equal pointers show that the slice is a view and not a copy,
  // so it holds only while the source text lives.
  EXPECT_EQ(v.data, text.data() + 6);
  EXPECT_EQ(as_string(node_value(t, 2)), "");
}

TEST(NodeTable, ElementCountCountsOnlyElementRecords) {
  struct Case {
    std::string text;
    std::size_t elements;
  };
  // Tags inside a comment, a CDATA section or a processing instruction are plain content: the
  // fourth case counts a and b but not c.
  const std::vector<Case> cases = {
      {"", 0},
      {"no markup at all", 0},
      {"<a/><b/>", 2},
      {"<a x=\"1\" y=\"2\">t<b>u</b><!-- <c/> --></a>", 2},
      {"<a><![CDATA[<b/>]]><?pi <c/>?></a>", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: " + c.text);
    NodeTable t = shred(c.text.data(), c.text.size());
    EXPECT_EQ(element_count(t), c.elements);
  }
}

// value_len saturates at 65535; the full length lives in long_values and
// the accessors return the whole value.
TEST(NodeTable, LongValuesReadBackWhole) {
  // 65534 still fits the field, while a stored 65535 can mean exactly that length or a longer one,
  // so the field alone can't tell 65535 from 70000.
  for (std::size_t length : {65534u, 65535u, 65536u, 70000u}) {
    SCOPED_TRACE("length " + std::to_string(length));
    const std::string value(length, 'v');
    const std::string text = "<r a=\"" + value + "\">" + value + "<![CDATA[" + value + "]]></r>";
    NodeTable t = shred(text.data(), text.size());
    ASSERT_EQ(table_problems(t, text.size()), "");
    // A bare cast to 16 bits would wrap, turning 65536 into 0 and 70000 into 4464, so lengths from
    // the limit up are expected as the limit itself.
    const std::uint16_t stored = length >= kSaturatedLength ? kSaturatedLength
                                                            : static_cast<std::uint16_t>(length);
    for (NodeIndex n : {3u, 4u, 5u}) {  // the attribute, the text run, the CDATA section
      EXPECT_EQ(t[n].value_len, stored);
      EXPECT_EQ(as_string(node_value(t, n)), value);
    }
    EXPECT_EQ(as_string(attribute_value(t, 2, "a", 1)), value);
    // The element's text is the run and the CDATA section joined, hence the value twice; the
    // attribute isn't part of it.
    EXPECT_EQ(string_value(t, 2), value + value);
    EXPECT_EQ(string_value(t, 4), value);
    EXPECT_EQ(string_value(t, 5), value);
  }
}

TEST(NodeTable, EachLongValueKeepsItsOwnLength) {
  const std::string first(70000, 'x');
  const std::string second(66000, 'y');
  // Long values of 70000, 66000 and 66001 bytes with a short one among them, so a length looked up
  // for the wrong record changes the result.
  const std::string text = "<r><a>" + first + "</a><b>s</b><c k=\"" + second + "\">" + second +
                           "z</c></r>";
  NodeTable t = shred(text.data(), text.size());
  ASSERT_EQ(table_problems(t, text.size()), "");
  EXPECT_EQ(string_value(t, t.root_index), first + "s" + second + "z");
  // Record 7 is c: r is 2, a and its text are 3 and 4, b and its text 5 and 6.
  EXPECT_EQ(as_string(attribute_value(t, 7, "k", 1)), second);
}

TEST(Document, OwnsACopyOfItsSourceAndPointsIntoIt) {
  std::string text = "<a k=\"v\">t</a>";
  PyDocument doc(copy_source(text.data(), text.size()));
  // Overwrites the caller's buffer but keeps its length, which the size check below relies on. A
  // table still pointing into that buffer would now read # signs instead of names and values.
  text.assign(text.size(), '#');

  EXPECT_EQ(doc.table.source, doc.source_text.data());
  EXPECT_EQ(doc.source_text.size(), text.size());
  ASSERT_EQ(table_problems(doc.table, doc.source_text.size()), "");
  EXPECT_EQ(as_string(node_name(doc.table[doc.table.root_index])), "a");
  EXPECT_EQ(as_string(attribute_value(doc.table, 2, "k", 1)), "v");
  EXPECT_EQ(string_value(doc.table, 2), "t");
}

TEST(Document, EmptySourceGivesOnlyTheReservedRecords) {
  PyDocument doc(copy_source("", 0));
  EXPECT_EQ(doc.table.count, 2u);
  // Index 0 stands for no node, so a zero root means that there is no root element, and a zero
  // first_child that the document is empty.
  EXPECT_EQ(doc.table.root_index, 0u);
  EXPECT_EQ(doc.table[1].first_child, 0u);
  EXPECT_EQ(table_problems(doc.table, 0), "");
}

// The guard runs before any byte is read, so a short buffer with a huge
// claimed length is enough to exercise it.
TEST(SizeGuard, RefusesSourcesOf4GiBOrMore) {
  EXPECT_NO_THROW(check_source_size(kMaxSourceBytes));
  EXPECT_THROW(check_source_size(kMaxSourceBytes + 1), SourceTooLarge);
  try {
    // 5 times 1073741824 is 5368709120, the byte count the message must contain. The 64-bit type
    // keeps the shift from overflowing an int, and the catch needs SourceTooLarge to be a
    // std::length_error.
    check_source_size(std::uint64_t{5} << 30);
    ADD_FAILURE() << "no exception";
  } catch (const std::length_error& e) {
    EXPECT_NE(std::string(e.what()).find("5368709120 bytes"), std::string::npos) << e.what();
  }

  const char tiny[1] = {'<'};
  EXPECT_THROW(copy_source(tiny, kMaxSourceBytes + 1), SourceTooLarge);
  EXPECT_THROW(shred(tiny, kMaxSourceBytes + 1), SourceTooLarge);
}

// A temporary file removed at the end of the test.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& content) {
    path = ::testing::TempDir() + "brindlex_XXXXXX";
    // mkstemp replaces the six X characters in place, so path holds the real name afterwards.
    int fd = ::mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    // A short write counts as a failure, because the returned count must equal the full size.
    // Empty content skips the call and leaves an empty file.
    if (!content.empty() && ::write(fd, content.data(), content.size()) !=
                                static_cast<ssize_t>(content.size())) {
      ::close(fd);
      throw std::runtime_error("write failed");
    }
    ::close(fd);
  }
  ~TempFile() { ::unlink(path.c_str()); }
};

// A buffer without a block has a null data pointer, which std::string must not be given, hence the
// empty literal.
std::string contents(const ByteBuffer& b) { return std::string(b.data() ? b.data() : "", b.size()); }

TEST(ReadFile, ReadsWholeFiles) {
  for (const std::string& content :
       {std::string(), std::string("<a>caf\xC3\xA9</a>\n"), std::string(3 << 20, 'z')}) {
    SCOPED_TRACE("size " + std::to_string(content.size()));
    TempFile file(content);
    EXPECT_EQ(contents(read_file(file.path.c_str())), content);
  }
}

// Files under /proc report a size of 0; reading goes on to the end anyway.
TEST(ReadFile, ReadsPastAZeroSizeHint) {
  const std::string status = contents(read_file("/proc/self/status"));
  EXPECT_EQ(status.rfind("Name:", 0), 0u) << status.substr(0, 40);
}

TEST(ReadFile, ReportsTheFailureWithThePath) {
  const std::string missing = ::testing::TempDir() + "brindlex_no_such_dir/missing.xml";
  const std::string directory = ::testing::TempDir();
  struct Case {
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {missing, "Cannot open file: " + missing},
      {"", "Cannot open file: "},
      {directory, "Cannot read file: " + directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("path: " + c.path);
    try {
      read_file(c.path.c_str());
      ADD_FAILURE() << "no exception";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Before opening (a pipe waits there for its writer) and before each read,
// so that a long or blocked read can be stopped.
TEST(ReadFile, PollsBeforeOpeningAndBetweenReads) {
  const std::string content(3 * kReadChunkBytes + 1, 'z');
  TempFile file(content);
  std::size_t polls = 0;
  EXPECT_EQ(contents(read_file(file.path.c_str(), [&] { ++polls; })), content);
  // Opening, four reads with data and the one that finds the end.
  EXPECT_EQ(polls, 6u);

  struct Stop {};
  polls = 0;
  EXPECT_THROW(read_file(file.path.c_str(), [&] {
    if (++polls == 3) throw Stop{};
  }),
               Stop);
}

// A sparse file takes no disk space, and the size check comes before any
// memory is reserved for it.
TEST(ReadFile, RefusesFilesOf4GiBOrMore) {
  TempFile file("");
  ASSERT_EQ(::truncate(file.path.c_str(), static_cast<off_t>(kMaxSourceBytes + 1)), 0);
  EXPECT_THROW(read_file(file.path.c_str()), SourceTooLarge);
}

}  // namespace
}  // namespace brindlex
