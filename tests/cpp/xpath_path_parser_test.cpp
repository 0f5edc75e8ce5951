// Location paths: steps, axes, node tests, abbreviations and predicates,
// with blanks between any of their tokens.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "xpath/parser.h"
#include "xpath_text.h"

namespace brindlex::xpath {
namespace {

// Checks how the parser turns location paths into steps, by comparing the parsed path, written
// back as unabbreviated text, with the text expected. The INSTANTIATE lists feed their cases to
// PathTest one at a time; ReadsSteps parses the query, makes sure the root is a path and compares
// the texts. PathFieldsTest reads the parsed fields directly instead, so it does not rest on how
// path_text writes them. No state passes from one case to the next.
struct PathCase {
  std::string_view query;
  const char* steps;  // the path as path_text writes it
};

// Google Test finds this overload by argument lookup when it shows a case's parameter.
// PrintToString quotes the query and escapes line feeds and tabs, so the Blanks cases stay
// readable on one line.
void PrintTo(const PathCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.query)); }

class PathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTest, ReadsSteps) {
  const ParsedQuery parsed = parse_query(GetParam().query);
  ASSERT_NE(parsed.root, nullptr) << describe(parsed.problem.kind) << " at " << parsed.problem.position;
  // ASSERT rather than EXPECT, because the next line dereferences path, which a root of another
  // kind need not have. The message prints the tree that was read instead.
  ASSERT_EQ(parsed.root->kind, ExprKind::Path) << testing::tree_text(*parsed.root);
  EXPECT_EQ(testing::path_text(*parsed.root->path), GetParam().steps);
}

// A leading "/" makes the path absolute and adds no step, while "//" adds one: "a//b" reads as
// three steps, not two. At the start "//" does both, so "//a" is absolute with two steps.
INSTANTIATE_TEST_SUITE_P(AbsoluteAndSeparators, PathTest, ::testing::Values(
    PathCase{"/", "/"},
    PathCase{"/a", "/child::a"},
    PathCase{"//a", "/descendant-or-self::node()/child::a"},
    PathCase{"a//b", "child::a/descendant-or-self::node()/child::b"},
    PathCase{"a/b/c", "child::a/child::b/child::c"},
    PathCase{"//a//b", "/descendant-or-self::node()/child::a/descendant-or-self::node()/child::b"},
    PathCase{"/@*", "/attribute::*"},
    PathCase{"//@id", "/descendant-or-self::node()/attribute::id"}));

// Abbreviations become ordinary steps and none is dropped: "./a" keeps its self::node() step
// before child::a. A "." inside a name is part of it, as in "@a.b", and a "*" where a step starts
// is a name test, not a multiplication.
INSTANTIATE_TEST_SUITE_P(AbbreviatedSteps, PathTest, ::testing::Values(
    PathCase{".", "self::node()"},
    PathCase{"..", "parent::node()"},
    PathCase{"./a", "self::node()/child::a"},
    PathCase{".//a", "self::node()/descendant-or-self::node()/child::a"},
    PathCase{"../@id", "parent::node()/attribute::id"},
    PathCase{"../..", "parent::node()/parent::node()"},
    PathCase{"@*", "attribute::*"},
    PathCase{"@a.b", "attribute::a.b"},
    PathCase{"*/a", "child::*/child::a"}));

INSTANTIATE_TEST_SUITE_P(EveryAxis, PathTest, ::testing::Values(
    PathCase{"child::a", "child::a"},
    PathCase{"descendant::a", "descendant::a"},
    PathCase{"descendant-or-self::a", "descendant-or-self::a"},
    PathCase{"parent::a", "parent::a"},
    PathCase{"self::a", "self::a"},
    PathCase{"attribute::a", "attribute::a"},
    PathCase{"ancestor::a", "ancestor::a"},
    PathCase{"ancestor-or-self::a", "ancestor-or-self::a"},
    PathCase{"following-sibling::a", "following-sibling::a"},
    PathCase{"preceding-sibling::a", "preceding-sibling::a"},
    PathCase{"following::a", "following::a"},
    PathCase{"preceding::a", "preceding::a"},
    PathCase{"self::node()/..", "self::node()/parent::node()"}));

// The expected text puts a processing-instruction target in single quotes whichever quotes the
// query used. A prefix stays with its name, so "p:*" remains distinct from "*".
INSTANTIATE_TEST_SUITE_P(NodeTests, PathTest, ::testing::Values(
    PathCase{"*", "child::*"},
    PathCase{"text()", "child::text()"},
    PathCase{"comment()", "child::comment()"},
    PathCase{"node()", "child::node()"},
    PathCase{"processing-instruction()", "child::processing-instruction()"},
    PathCase{"processing-instruction('t')", "child::processing-instruction('t')"},
    PathCase{"//processing-instruction(\"x-y\")",
             "/descendant-or-self::node()/child::processing-instruction('x-y')"},
    PathCase{"p:*", "child::p:*"},
    PathCase{"@p:*", "attribute::p:*"},
    PathCase{"p:q/@p:r", "child::p:q/attribute::p:r"},
    PathCase{"ancestor::p:*", "ancestor::p:*"},
    // Node-type words are names unless "(" follows.
    PathCase{"text", "child::text"},
    PathCase{"node/comment", "child::node/child::comment"},
    PathCase{"a.b-c_d", "child::a.b-c_d"},
    PathCase{"//\xC3\xA9t\xC3\xA9", "/descendant-or-self::node()/child::\xC3\xA9t\xC3\xA9"},
    PathCase{"//\xE5\x90\x8D\xE5\x89\x8D", "/descendant-or-self::node()/child::\xE5\x90\x8D\xE5\x89\x8D"}));

// A predicate is an expression of its own, so the expected text holds its tree in brackets, in
// source order. A "]" inside a string does not close it: "a[@x=']'][2]" has two predicates, the
// first comparing x with "]".
INSTANTIATE_TEST_SUITE_P(Predicates, PathTest, ::testing::Values(
    PathCase{"a[1][2]", "child::a[(Num 1)][(Num 2)]"},
    PathCase{"a[b[c]]/d", "child::a[(Path child::b[(Path child::c)])]/child::d"},
    PathCase{"a[@x=']'][2]", "child::a[(Eq (Path attribute::x) (Str \"]\"))][(Num 2)]"},
    PathCase{"a[last()]/b[position() < 3]",
             "child::a[(Call last)]/child::b[(Lt (Call position) (Num 3))]"},
    PathCase{"a[./x]", "child::a[(Path self::node()/child::x)]"},
    PathCase{"a[/b]", "child::a[(Path /child::b)]"},
    PathCase{"self::node()[1]", "self::node()[(Num 1)]"},
    PathCase{"@id[. = 'x']", "attribute::id[(Eq (Path self::node()) (Str \"x\"))]"},
    PathCase{"preceding::*[1]", "preceding::*[(Num 1)]"}));

// Blanks between every pair of tokens, line feeds included.
INSTANTIATE_TEST_SUITE_P(Blanks, PathTest, ::testing::Values(
    PathCase{"child:: s", "child::s"},
    PathCase{"child ::s", "child::s"},
    PathCase{"child :: s", "child::s"},
    PathCase{"//a [1]", "/descendant-or-self::node()/child::a[(Num 1)]"},
    PathCase{"a[1] [2]", "child::a[(Num 1)][(Num 2)]"},
    PathCase{"/ a / b", "/child::a/child::b"},
    PathCase{"  /a  ", "/child::a"},
    PathCase{"a\n/\nb", "child::a/child::b"},
    PathCase{"a\r\n//\r\nb", "child::a/descendant-or-self::node()/child::b"},
    PathCase{"@ id", "attribute::id"},
    PathCase{"text ( )", "child::text()"},
    PathCase{"processing-instruction ( 't' )", "child::processing-instruction('t')"},
    PathCase{"a[\n1\n]", "child::a[(Num 1)]"},
    PathCase{"\t.\t/\t..", "self::node()/parent::node()"}));

TEST(PathFieldsTest, StepsHoldAxisTestNameAndPredicates) {
  const ParsedQuery parsed = parse_query("/a/@b[1]");
  ASSERT_NE(parsed.root, nullptr);
  const LocationPath& path = *parsed.root->path;
  EXPECT_TRUE(path.absolute);
  ASSERT_EQ(path.steps.size(), 2u);
  EXPECT_EQ(path.steps[0].axis, Axis::Child);
  EXPECT_EQ(path.steps[0].test, NodeTest::Name);
  EXPECT_EQ(path.steps[0].name, "a");
  EXPECT_TRUE(path.steps[0].predicates.empty());
  EXPECT_EQ(path.steps[1].axis, Axis::Attribute);
  EXPECT_EQ(path.steps[1].name, "b");
  ASSERT_EQ(path.steps[1].predicates.size(), 1u);
  EXPECT_EQ(path.steps[1].predicates[0]->kind, ExprKind::Number);

  // "//" stands for a plain descendant-or-self::node() step; one written
  // out with a predicate is not plain.
  const ParsedQuery dos = parse_query("a//b/descendant-or-self::node()[1]");
  ASSERT_NE(dos.root, nullptr);
  // The steps are child::a, the one "//" stands for, child::b and the written-out one with its
  // predicate, so indexes 1 and 3 are the pair to tell apart.
  ASSERT_EQ(dos.root->path->steps.size(), 4u);
  EXPECT_FALSE(dos.root->path->absolute);
  EXPECT_TRUE(is_plain_descendant_or_self(dos.root->path->steps[1]));
  EXPECT_TRUE(dos.root->path->steps[1].name.empty());
  EXPECT_FALSE(is_plain_descendant_or_self(dos.root->path->steps[3]));
}

}  // namespace
}  // namespace brindlex::xpath
