// The block scanner: every vector classifier against the portable one, and
// the parser built on it against the byte-loop parser it replaced, with each
// construct cut by block boundaries, cut off by the end of the text, nested
// past the depth limit and holding values of the saturated length.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/char_class.h"
#include "document/document.h"
#include "document/shred.h"
#include "scan/block_bits.h"
#include "scan/class_cursor.h"
#include "scan/markup_grammar.h"
#include "shred_reference.h"
#include "table_difference.h"
#include "table_invariants.h"
#include "table_text.h"

namespace brindlex {
namespace {

using scan::VectorUnit;

std::vector<VectorUnit> vector_units() {
  std::vector<VectorUnit> units;
  for (VectorUnit unit : scan::kVectorUnits) {
    if (unit <= scan::best_vector_unit()) units.push_back(unit);
  }
  return units;
}

// Every byte value at every position of a block, in four blocks.
std::string all_bytes_at_all_positions() {
  std::string text;
  for (int rotation = 0; rotation < 64; ++rotation) {
    for (int b = 0; b < 256; ++b) text.push_back(static_cast<char>((b * 5 + rotation) & 0xFF));
  }
  return text;
}

TEST(BlockBits, VectorClassifiersMatchThePortableOne) {
  const std::string text = all_bytes_at_all_positions();
  const std::size_t blocks = text.size() / scan::kBlockBytes;
  std::vector<scan::BlockBits> want(blocks), got(blocks);
  scan::classify_blocks_with(VectorUnit::kPortable, text.data(), blocks, want.data());
  for (VectorUnit unit : vector_units()) {
    SCOPED_TRACE("unit " + std::to_string(static_cast<int>(unit)));
    scan::classify_blocks_with(unit, text.data(), blocks, got.data());
    for (std::size_t k = 0; k < blocks; ++k) {
      for (unsigned c = 0; c < scan::kByteClasses; ++c) {
        ASSERT_EQ(got[k].bits[c], want[k].bits[c]) << "block " << k << " class " << c;
      }
    }
  }
}

// The portable classes against the parser's own byte classes and the
// delimiters, byte value by byte value.
TEST(BlockBits, PortableClassesFollowTheParsersByteClasses) {
  std::string block(scan::kBlockBytes, '\0');
  for (int b = 0; b < 256; ++b) {
    block[7] = static_cast<char>(b);
    scan::BlockBits bits;
    scan::classify_blocks_with(VectorUnit::kPortable, block.data(), 1, &bits);
    auto at = [&](unsigned c) { return ((bits.bits[c] >> 7) & 1u) != 0; };
    SCOPED_TRACE("byte " + std::to_string(b));
    EXPECT_EQ(at(scan::kLessThan), b == '<');
    EXPECT_EQ(at(scan::kGreaterThan), b == '>');
    EXPECT_EQ(at(scan::kDoubleQuote), b == '"');
    EXPECT_EQ(at(scan::kSingleQuote), b == '\'');
    EXPECT_EQ(at(scan::kNameByte), has_class(static_cast<char>(b), kNameCharBit));
    EXPECT_EQ(at(scan::kSpaceByte), has_class(static_cast<char>(b), kSpaceBit));
  }
}

// A copy of `text` in a heap block of exactly its size, so that AddressSanitizer
// reports any load past its end.
std::unique_ptr<char[]> exact_copy(const std::string& text) {
  std::unique_ptr<char[]> copy(new char[text.size() + (text.empty() ? 1 : 0)]);
  text.copy(copy.get(), text.size());
  return copy;
}

void expect_same_as_reference(const std::string& text) {
  SCOPED_TRACE("input: " + testing::escape_bytes({text.data(), text.size()}));
  const std::unique_ptr<char[]> copy = exact_copy(text);
  const NodeTable got = shred(copy.get(), text.size());
  const NodeTable want = shred_reference(copy.get(), text.size());
  EXPECT_EQ(testing::table_difference(got, want), "");
  EXPECT_EQ(testing::table_problems(got, text.size()), "");
}

// Searches past the end of the text end at the end, also from a position in
// the copied last block and from one a whole block on.
TEST(ClassCursor, SearchesStopAtTheEnd) {
  const std::size_t sizes[] = {0, 1, 63, 64, 65, scan::kWindowBytes, scan::kWindowBytes + 64};
  for (std::size_t size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::string text(size, 'a');
    const std::unique_ptr<char[]> copy = exact_copy(text);
    scan::WindowBits bits;
    scan::ClassCursor cursor(copy.get(), copy.get() + size, bits);
    const char* end = copy.get() + size;
    EXPECT_EQ(cursor.next<scan::kLessThan>(copy.get()), end);
    EXPECT_EQ(cursor.next_not<scan::kNameByte>(copy.get()), end);
    EXPECT_EQ(cursor.next<scan::kSpaceByte>(copy.get()), end);
    if (size > 0) {
      EXPECT_EQ(cursor.next_not<scan::kSpaceByte>(end - 1), end - 1);
    }
    EXPECT_EQ(cursor.next_not<scan::kNameByte>(end), end);
  }
}

// An empty text may come without storage: nothing is formed from the null
// pointer (UndefinedBehaviorSanitizer checks the arithmetic).
TEST(ScanParse, EmptyTextWithoutStorage) {
  const NodeTable table = shred(nullptr, 0);
  EXPECT_EQ(table.count, 2u);
  scan::WindowBits bits;
  scan::ClassCursor cursor(nullptr, nullptr, bits);
  scan::ClassPositions<scan::kLessThan> less_than(cursor, nullptr);
  EXPECT_EQ(less_than.current(), nullptr);
  EXPECT_EQ(cursor.next_not<scan::kNameByte>(nullptr), nullptr);
}

// Each construct, with a '<' or '>' inside where the grammar allows one.
const char* const kConstructs[] = {
    "<item id=\"i>1\" note='a<b' flag>",
    "<item a = \"1\"\t b='2' />",
    "<x:y-z.w_1/>",
    "</item>",
    "<!-- a <b> -- c -->",
    "<![CDATA[ <b> ]] ]]>",
    "<?target data <b> ?>",
    "<?xml version=\"1.0\"?>",
    "<!DOCTYPE d [ <!ENTITY e \"<>\"> ]>",
    "<!other stuff>",
    "<=junk>",
    "<a b=unquoted c=\"d\">",
    "text &amp; \"quotes\" 'too'",
};

// Each construct put at offsets 60 to 68 of a 64-byte block, so that every
// one of its bytes meets a block boundary in some case; and every prefix of
// each such text, so that each construct is also cut off by the end of the
// text inside each of its parts.
TEST(ScanParse, ConstructsAcrossBlockBoundariesAndCutOff) {
  for (const char* construct : kConstructs) {
    for (std::size_t offset = 60; offset <= 68; ++offset) {
      std::string text = "<r>";
      text.append(offset - text.size(), ' ');
      text += construct;
      text += "tail</r>";
      expect_same_as_reference(text);
      for (std::size_t cut = offset; cut < text.size(); ++cut) expect_same_as_reference(text.substr(0, cut));
    }
  }
}

// Texts of every length around a block boundary and a window boundary, made
// of markup, so that the last partial block (classified from a copy) ends
// inside every kind of run.
TEST(ScanParse, TextEndsInsideTheLastBlock) {
  const std::string unit = "<a b=\"c\">d</a><!--e--><?f g?>";
  std::string text;
  while (text.size() < scan::kWindowBytes + 130) text += unit;
  const std::size_t window = scan::kWindowBytes;
  const std::size_t sizes[] = {63, 64, 65, 127, 128, window - 1, window, window + 1, window + 64};
  for (std::size_t size : sizes) {
    expect_same_as_reference(text.substr(0, size));
  }
}

// One start tag over many blocks and a window boundary: its names, blank
// runs and values of both quote kinds have lengths that shift their ends
// through every offset of a block, so that the tag's searches end in the
// block they start in, in the next one or further on. Every prefix from
// just before the window boundary on cuts the tag off at each byte.
TEST(ScanParse, LongStartTagAcrossBlocks) {
  const std::string blanks[] = {"", " ", "\n\t\t", std::string(70, ' ')};
  std::string text = "<r><tag ";
  for (int i = 0; text.size() < scan::kWindowBytes + 300; ++i) {
    text += blanks[i % 4];  // none: the name follows the closing quote
    text += std::string(1 + i % 7, 'n') + std::to_string(i);
    text += blanks[(i / 4) % 4] + "=" + blanks[(i / 16) % 4];
    // Values hold the other quote, which must not end them.
    const char quote = i % 3 == 0 ? '\'' : '"';
    const char other = quote == '"' ? '\'' : '"';
    text += quote + std::string(i % 67, i % 2 ? 'v' : other) + quote;
  }
  text += blanks[2] + "/>tail</r>";
  expect_same_as_reference(text);
  for (std::size_t cut = scan::kWindowBytes - 80; cut < text.size(); ++cut) {
    expect_same_as_reference(text.substr(0, cut));
  }
}

// Indented attribute lists, read from the masks of the block in registers
// when an attribute has the shape name="value", and the shapes that are
// close to it but read the general way: each between two attributes of the
// common shape, the tag put at every offset of a block and across the
// window's end (where the joined view of two blocks cannot be had), and
// every prefix of the tag in a block cutting it off.
TEST(ScanParse, IndentedAttributesNearTheCommonShape) {
  const char* const shapes[] = {
      "a=\"v\"",  "name=\"\"", "a=\"v\"b=\"w\"", ":a.b-c_d=\"v\"", "\xC3\xA9=\"v\"", "a=\"<>\"",
      "a =\"v\"", "a= \"v\"",  "a='v\"w'",       "a=v\"w\"",       "a\"v\"",          "a>\"v\"",
      "1a=\"v\"", "-a=\"v\"",  "=\"v\"",         "a=\"v",
  };
  for (const char* shape : shapes) {
    const std::string tag = std::string("<e\n\t\tid=\"x\"\n\t\t") + shape + "\n\t\tz=\"2\" />";
    for (std::size_t offset = 0; offset < 64; ++offset) {
      const std::string text = "<r>" + std::string(64 + offset, ' ') + tag + "</r>";
      expect_same_as_reference(text);
      for (std::size_t cut = 67 + offset; cut < text.size(); ++cut) expect_same_as_reference(text.substr(0, cut));
    }
    for (std::size_t offset = scan::kWindowBytes - 64; offset < scan::kWindowBytes + 8; ++offset) {
      expect_same_as_reference("<r>" + std::string(offset, ' ') + tag + "</r>");
    }
  }
}

// Past the depth limit elements stay childless in the element at level 255,
// and the end tags that follow close from there.
TEST(ScanParse, DepthLimit) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "<e" + std::to_string(i) + " a=\"" + std::to_string(i) + "\">x";
  for (int i = 0; i < 300; ++i) text += "</e>";
  text += "<after/>";
  expect_same_as_reference(text);
  const NodeTable table = shred(text.data(), text.size());
  // "e254" is at the last level; "e255" holds nothing, not even its text,
  // which follows it in "e254".
  bool seen = false;
  for (NodeIndex i = 2; i < table.count; ++i) {
    if (table[i].kind != kElement || node_name(table[i]).to_string() != "e255") continue;
    seen = true;
    EXPECT_EQ(table[i].first_child, 0u);
    EXPECT_NE(table[i].first_attr, 0u);
    ASSERT_NE(table[i].next_sibling, 0u);
    EXPECT_EQ(table[table[i].next_sibling].kind, kText);
  }
  EXPECT_TRUE(seen);
}

// Values of 65535 bytes and more saturate value_len and keep their length
// aside; one byte fewer does not.
TEST(ScanParse, ValuesOfTheSaturatedLength) {
  for (std::size_t length : {std::size_t{65534}, std::size_t{65535}, std::size_t{65536}}) {
    SCOPED_TRACE("length " + std::to_string(length));
    const std::string value(length, 'v');
    const std::string texts[] = {
        "<r a=\"" + value + "\"/>",
        "<r>" + value + "</r>",
        "<r><!--" + value + "--></r>",
        "<r><![CDATA[" + value + "]]></r>",
        "<r><?p " + value + "?></r>",
    };
    for (const std::string& text : texts) {
      expect_same_as_reference(text);
      const NodeTable table = shred(text.data(), text.size());
      ASSERT_EQ(table.count, 4u);
      EXPECT_EQ(node_value(table, 3).size, length);
      EXPECT_EQ(table.long_values.size(), length >= kSaturatedLength ? 1u : 0u);
    }
  }
}

// "<?xml" first in the text, after a byte order mark or not, is the XML
// declaration and leaves no record; anywhere else it is an instruction.
TEST(ScanParse, ByteOrderMarkAndDeclaration) {
  struct Case {
    std::string text;
    std::uint64_t records;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><r/>", 3},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><r/>", 4},  // the mark is a text run
      {" <?xml version=\"1.0\"?><r/>", 5},
      {"\xEF\xBB\xBF <?xml version=\"1.0\"?><r/>", 5},
      {"<?xml-stylesheet href=\"s\"?><r/>", 4},
  };
  for (const Case& c : cases) {
    expect_same_as_reference(c.text);
    EXPECT_EQ(shred(c.text.data(), c.text.size()).count, c.records) << c.text;
  }
}

}  // namespace
}  // namespace brindlex
