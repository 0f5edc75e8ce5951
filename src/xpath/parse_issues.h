// Where and why the query parsers had to stop or make up for missing text.
// The parsers themselves never fail; when handed a ParseIssues they note
// each problem there, and the earliest one is kept.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brindlex::xpath {

enum class IssueKind : std::uint8_t {
  None,
  UnexpectedByte,     // the parsers cannot use this byte and stop before it
  UnknownAxis,        // an axis name that selects the child axis instead
  UnknownFunction,    // a function name that yields the empty string
  MissingBracket,     // a predicate runs to the end of the query
  MissingParenthesis,
  MissingQuote,       // a literal runs to the end of its predicate
  MissingOperand,     // the number 0 stands in for it
  MissingStep,        // after "/" or "//", or an empty branch of a union
  MissingName,        // after "@" or "::"
  TooDeep,            // nesting past the parsers' bound
};

struct ParseIssues {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  const char* query = nullptr;  // first byte of the whole query text
  std::size_t position = kNone;  // byte offset of the earliest issue
  IssueKind kind = IssueKind::None;

  // `at` points into the query text. Of two issues at one place, the one
  // noted first is kept.
  void note(const char* at, IssueKind issue) {
    std::size_t offset = static_cast<std::size_t>(at - query);
    if (offset < position) {
      position = offset;
      kind = issue;
    }
  }
};

}  // namespace brindlex::xpath
