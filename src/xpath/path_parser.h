// Parser for one branch of a query (no top-level "|") into a LocationPath.
// It never fails: it returns the steps completed before the first byte it
// cannot use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xpath/expr.h"
#include "xpath/parse_issues.h"

namespace brindlex::xpath {

// A whole branch. With `issues`, what the parse stops at or makes up for is
// noted there, a byte left unread included.
LocationPath parse_location_path(std::string_view text, ParseIssues* issues = nullptr);

// A path written as an operand inside a predicate, read from the start of
// `text` for as long as it goes on; `depth` is the nesting of the
// expression it stands in.
struct OperandPath {
  LocationPath path;
  std::size_t length = 0;  // bytes read, blanks after the path included
  bool too_deep = false;   // a predicate in it would nest past the bound
};
OperandPath read_operand_path(std::string_view text, std::uint32_t depth, ParseIssues* issues);

// Length of the node-type test ("text()", "comment()" or "node()") at the
// start of `text`, setting `test`; 0 when there is none. With
// `allow_blanks`, blanks may stand before "(" and before ")".
std::size_t node_type_test_length(std::string_view text, bool allow_blanks, NodeTest& test);

// Reads a step name at `pos` (letters, digits, "-", ".", ":", "_"), stopping
// before a "::" so the axis separator stays unread. Advances `pos` past the
// name and returns it; the name may be empty.
std::string read_step_name(std::string_view text, std::size_t& pos);

// The end of the step name starting at `pos`, by the same rule.
std::size_t step_name_end(std::string_view text, std::size_t pos);

}  // namespace brindlex::xpath
