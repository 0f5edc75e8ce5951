// Recursive-descent parser for the expression inside one pair of step
// brackets. It never fails: bytes a level cannot use end that level and
// are left unread, and every call returns a tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xpath/expr.h"
#include "xpath/parse_issues.h"

namespace brindlex::xpath {

// How many "(" groups, function argument lists and predicates of paths
// written inside predicates may be open at once. A "(" or a call that would
// open one more level is not read: parse_primary returns the empty String
// node there without consuming anything, so the enclosing levels stop at
// that byte and the rest of the text stays unread; a path whose predicate
// would open one more level is treated the same way. Each open level holds
// one frame of every precedence level, about 0.5 to 0.8 KiB in an
// optimised build, a predicate level also the path parser's few frames, so
// the parser needs a few hundred KiB of stack at most whatever the query
// holds (the hostile-query tests run it on a 1 MiB stack).
constexpr std::uint32_t kMaxExprNesting = 256;

struct ExprCursor {
  const char* data = nullptr;  // not owned, not NUL-terminated
  std::uint64_t length = 0;
  std::uint64_t pos = 0;       // next unread byte; never exceeds length
  std::uint32_t depth = 0;     // "(" groups, argument lists and predicates now open
  ParseIssues* issues = nullptr;  // where problems are noted, when wanted

  // Advances past spaces, tabs, line feeds and carriage returns.
  void skip_spaces();
  // Reads digits with at most one "."; a value beyond the double range is 0.0.
  double parse_number();

  // One level per precedence, lowest first. Each returns a non-null tree
  // and leaves `pos` on the first byte it did not use (never a blank).
  ExprPtr parse_or();
  ExprPtr parse_and();
  ExprPtr parse_comparison();
  ExprPtr parse_additive();
  ExprPtr parse_multiplicative();
  ExprPtr parse_unary();
  ExprPtr parse_primary();
  // The arguments of a call, up to (not including) the closing ")".
  std::vector<ExprPtr> parse_arguments();

  bool at_end() const { return pos >= length; }
  void note(IssueKind kind, std::uint64_t at) const {
    if (issues) issues->note(data + at, kind);
  }
  // The byte at `offset` past `pos`, or NUL beyond the end of the text.
  char peek(std::uint64_t offset = 0) const {
    return pos + offset < length ? data[pos + offset] : '\0';
  }
};

}  // namespace brindlex::xpath
