// What the query parser refuses, and where.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brindlex::xpath {

enum class IssueKind : std::uint8_t {
  None,
  UnexpectedByte,      // a character that starts no token
  UnexpectedToken,     // a token the grammar does not allow here
  UnknownAxis,
  UnknownFunction,
  ArgumentCount,       // a known function called with the wrong number of arguments
  UnknownOperator,     // a name where an operator must stand
  MissingBracket,
  MissingParenthesis,
  MissingQuote,
  MissingOperand,
  MissingStep,         // after "/" or "//"
  MissingName,         // a node test after an axis or "@"
  TooDeep,             // nesting past the parser's bound
  NotNodeSet,          // a predicate, union or path applied to a value that is not a node-set
  NeedsEvaluate,       // a query for nodes that yields another kind of value
};

struct QueryProblem {
  IssueKind kind = IssueKind::None;  // None: the query reads completely
  std::size_t position = 0;          // byte offset into the query
};

// Thrown by the lexer and the parser at the first problem.
struct SyntaxError {
  QueryProblem problem;
};

[[noreturn]] inline void refuse(IssueKind kind, std::size_t position) {
  throw SyntaxError{QueryProblem{kind, position}};
}

// A short English description of a kind of problem, such as "unknown axis".
const char* describe(IssueKind kind);

}  // namespace brindlex::xpath
