#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "xpath/expr_print.h"
#include "xpath/path_parser.h"

namespace brindlex::xpath {
namespace {

struct PathCase {
  std::string_view query;
  const char* parsed;
};

void check_paths(const std::vector<PathCase>& cases) {
  for (const PathCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.query)));
    EXPECT_EQ(to_string(parse_location_path(c.query)), c.parsed);
  }
}

TEST(PathParserTest, AbsoluteFlagAndSeparators) {
  check_paths({
      {"", ""},
      {"/", "/"},
      {"//", "/ descendant-or-self::node()"},
      {"//a", "/ descendant-or-self::node() / child::a"},
      {"a//b", "child::a / descendant-or-self::node() / child::b"},
      {"a/", "child::a"},
      {"a//", "child::a / descendant-or-self::node()"},
      {"a / b", "child::a / child::b"},
      {"  /a", "/ child::a"},
      {"\t/a", "/ child::a"},
      {"\n/a", ""},       // a line feed is not a blank here
      {"a/\nb", "child::a"},
      {"/ /a", "/"},
      {"/$", "/"},
      {"a/b/c", "child::a / child::b / child::c"},
  });
}

TEST(PathParserTest, AbsoluteFlagIsSetOnlyByLeadingSlash) {
  EXPECT_TRUE(parse_location_path("  /").absolute);
  EXPECT_TRUE(parse_location_path("/$").absolute);
  EXPECT_FALSE(parse_location_path("a/b").absolute);
  EXPECT_FALSE(parse_location_path("\n/a").absolute);
}

TEST(PathParserTest, AbbreviatedSteps) {
  check_paths({
      {".", "self::node()"},
      {"./a", "self::node() / child::a"},
      {".[1]", "self::node()[(Num 1)]"},
      {".x", "child::.x"},
      {". ", "child::."},  // a dot before a blank is a name
      {"..", "parent::node()"},
      {"..x", "parent::node()"},
      {"../..", "parent::node() / parent::node()"},
      {"@*", "attribute::*"},
      {"@id[1]", "attribute::id[(Num 1)]"},
      {"@", "attribute::"},
      {"@[1]", "attribute::[(Num 1)]"},
      {"@a.b", "attribute::a.b"},
      {"@a::b", "attribute::a::b"},  // no axis rule after "@"
      {"*", "child::*"},
      {"*/a", "child::* / child::a"},
      {"a-b", "child::a-b"},
      {"ns:item", "child::ns:item"},
  });
}

TEST(PathParserTest, NodeTypeTests) {
  check_paths({
      {"text()", "child::text()"},
      {"comment()", "child::comment()"},
      {"node()", "child::node()"},
      {"text()[1]", "child::text()[(Num 1)]"},
      {"text ()", "child::text"},  // a blank before "(" makes it a name
      {"text(", "child::text"},
      {"Text()", "child::Text"},
      {"textual", "child::textual"},
      {"a/node()x", "child::a / child::node()"},
  });
}

TEST(PathParserTest, AxisSteps) {
  check_paths({
      {"child::para", "child::para"},
      {"descendant::node()", "descendant::node()"},
      {"descendant-or-self::x", "descendant-or-self::x"},
      {"parent::x", "parent::x"},
      {"self::x", "self::x"},
      {"attribute::x", "attribute::x"},
      {"ancestor::x", "ancestor::x"},
      {"ancestor-or-self::*", "ancestor-or-self::*"},
      {"following-sibling::x", "following-sibling::x"},
      {"preceding-sibling::x", "preceding-sibling::x"},
      {"following::x", "following::x"},
      {"preceding::*[1]", "preceding::*[(Num 1)]"},
      {"preceding::text()", "preceding::text()"},
      {"child::comment()", "child::comment()"},
      {"foo::a", "child::a"},  // unknown axis names select child
      {"Parent::a", "child::a"},
      {"child::", "child::"},  // empty name kept, the parse goes on
      {"child::/a", "child:: / child::a"},
      {"child::[1]", "child::[(Num 1)]"},
      {"self::node()/..", "self::node() / parent::node()"},
      {"a:::b", "child:::b"},
  });
}

TEST(PathParserTest, Predicates) {
  check_paths({
      {"a[1][2]", "child::a[(Num 1)][(Num 2)]"},
      {"a[1] [2]", "child::a[(Num 1)]"},  // a blank between predicates ends the parse
      {"a [1]", "child::a"},              // so does a blank before "["
      {"a[1] / b", "child::a[(Num 1)] / child::b"},
      {"a[b[c]]", R"(child::a[(Path "b[c]")])"},
      {"a[@x=']'][2]", R"(child::a[(Eq (Attr x) (Str "]"))][(Num 2)])"},
      {R"(a[@x="[["]/b)", R"(child::a[(Eq (Attr x) (Str "[["))] / child::b)"},
      {"a[  @id = 'x' ]", R"(child::a[(Eq (Attr id) (Str "x"))])"},
      {"a[\n1]", "child::a[(Num 1)]"},
      {"a[]", "child::a[(Num 0)]"},
      {"a[$]", R"(child::a[(Str "")])"},
      {"a[1 2]", "child::a[(Num 1)]"},  // what the expression leaves is ignored
      {"a[1", "child::a[(Num 1)]"},
      {"a['x", R"(child::a[(Str "x")])"},
      {"a['x]/b", R"(child::a[(Str "x]/b")])"},
      {"a[1]x", "child::a[(Num 1)]"},
      {"//item[@id='x']", R"(/ descendant-or-self::node() / child::item[(Eq (Attr id) (Str "x"))])"},
      {"a[./x]", R"(child::a[(Path "./x")])"},
      {"a[last()]/b[position() < 3]",
       "child::a[(Call last)] / child::b[(Lt (Call position) (Num 3))]"},
  });
}

TEST(PathParserTest, UnusableBytesEndTheParse) {
  check_paths({
      {"a$b", "child::a"},
      {"a|b", "child::a"},
      {"|a", ""},
      {"$", ""},
      {"(a)", ""},
      {"]", ""},
      {"=", ""},
      {"[1]", ""},
      {"a/(b)", "child::a"},
      {"a b", "child::a"},
  });
}

TEST(PathParserTest, StepFieldsAreFilled) {
  LocationPath path = parse_location_path("/a/@b[1]");
  ASSERT_EQ(path.steps.size(), 2u);
  EXPECT_EQ(path.steps[0].axis, Axis::Child);
  EXPECT_EQ(path.steps[0].test, NodeTest::Name);
  EXPECT_EQ(path.steps[0].name, "a");
  EXPECT_TRUE(path.steps[0].predicates.empty());
  EXPECT_EQ(path.steps[1].axis, Axis::Attribute);
  EXPECT_EQ(path.steps[1].name, "b");
  ASSERT_EQ(path.steps[1].predicates.size(), 1u);
  ASSERT_NE(path.steps[1].predicates[0], nullptr);

  LocationPath dos = parse_location_path("a//b");
  ASSERT_EQ(dos.steps.size(), 3u);
  EXPECT_EQ(dos.steps[1].axis, Axis::DescendantOrSelf);
  EXPECT_EQ(dos.steps[1].test, NodeTest::Node);
  EXPECT_TRUE(dos.steps[1].name.empty());
}

TEST(ReadStepNameTest, StopsBeforeDoubleColon) {
  struct Case {
    std::string_view text;
    std::size_t start;
    const char* name;
    std::size_t end;
  };
  const std::vector<Case> cases = {
      {"child::a", 0, "child", 5},
      {"ns:item.x-1_y/", 0, "ns:item.x-1_y", 13},
      {"a:", 0, "a:", 2},
      {"a:::b", 0, "a", 1},
      {"::a", 0, "", 0},
      {"x/yz", 2, "yz", 4},
      {"$", 0, "", 0},
      {"ab", 2, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    std::size_t pos = c.start;
    EXPECT_EQ(read_step_name(c.text, pos), c.name);
    EXPECT_EQ(pos, c.end);
  }
}

}  // namespace
}  // namespace brindlex::xpath
