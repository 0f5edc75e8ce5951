#include "xpath/query_check.h"

#include "xpath/path_parser.h"
#include "xpath/query.h"

namespace brindlex::xpath {
QueryProblem check_query(std::string_view text) {
  ParseIssues issues;
  issues.query = text.data();
  std::vector<std::string_view> branches = split_union(text);
  if (branches.size() == 1) {
    parse_location_path(text, &issues);
  } else {
    for (std::string_view branch : branches) {
      std::string_view stripped = strip_branch(branch);
      // A branch of blanks is skipped by the engine: the path is missing
      // where the branch ends.
      if (stripped.empty()) {
        issues.note(branch.data() + branch.size(), IssueKind::MissingStep);
        continue;
      }
      parse_location_path(stripped, &issues);
    }
  }
  QueryProblem problem;
  problem.kind = issues.kind;
  if (issues.kind != IssueKind::None) problem.position = issues.position;
  return problem;
}

const char* describe(IssueKind kind) {
  switch (kind) {
    case IssueKind::None: return "no problem";
    case IssueKind::UnexpectedByte: return "unexpected character";
    case IssueKind::UnknownAxis: return "unknown axis";
    case IssueKind::UnknownFunction: return "unknown function";
    case IssueKind::MissingBracket: return "missing ']'";
    case IssueKind::MissingParenthesis: return "missing ')'";
    case IssueKind::MissingQuote: return "missing closing quote";
    case IssueKind::MissingOperand: return "missing operand";
    case IssueKind::MissingStep: return "missing location step";
    case IssueKind::MissingName: return "missing name";
    case IssueKind::TooDeep: return "nested too deeply";
  }
  return "unknown problem";
}

}  // namespace brindlex::xpath
