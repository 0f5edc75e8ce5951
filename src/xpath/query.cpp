#include "xpath/query.h"

#include <algorithm>

#include "xpath/byte_class.h"
#include "xpath/path_parser.h"
#include "xpath/step.h"

namespace brindlex::xpath {

std::vector<std::string_view> split_union(std::string_view text) {
  std::vector<std::string_view> branches;
  std::size_t start = 0;
  long depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      --depth;
    } else if (c == '|' && depth == 0) {
      branches.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  branches.push_back(text.substr(start));
  return branches;
}

std::string_view strip_branch(std::string_view s) {
  while (!s.empty() && is_expr_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_expr_blank(s.back())) s.remove_suffix(1);
  return s;
}

ParsedQuery parse_query(std::string_view text) {
  ParsedQuery query;
  std::vector<std::string_view> branches = split_union(text);
  if (branches.size() == 1) {
    query.branches.push_back(parse_location_path(text));
    return query;
  }
  query.is_union = true;
  for (std::string_view branch : branches) {
    branch = strip_branch(branch);
    if (!branch.empty()) query.branches.push_back(parse_location_path(branch));
  }
  return query;
}

NodeList evaluate_path(QueryContext& ctx, const LocationPath& path, const NodeList& context,
                       bool ignore_absolute) {
  NodeList working = (path.absolute && !ignore_absolute) ? NodeList{1} : context;
  const std::vector<XPathStep>& steps = path.steps;
  for (std::size_t i = 0; i < steps.size() && !working.empty(); ++i) {
    if (is_plain_descendant_or_self(steps[i]) && i + 1 < steps.size()) {
      working = evaluate_step_below(ctx, working, steps[i + 1]);
      ++i;
    } else {
      working = evaluate_step(ctx, working, steps[i]);
    }
  }
  return working;
}

NodeList evaluate_query(QueryContext& ctx, const ParsedQuery& query, const NodeList& context) {
  if (!query.is_union) return evaluate_path(ctx, query.branches.front(), context);
  NodeList result;
  std::vector<bool> seen(ctx.table.count, false);
  for (const LocationPath& branch : query.branches) {
    for (NodeIndex n : evaluate_path(ctx, branch, context)) {
      if (n < seen.size() && !seen[n]) {
        seen[n] = true;
        result.push_back(n);
      }
    }
  }
  std::sort(result.begin(), result.end());
  return result;
}

NodeList run_query(const NodeTable& table, const NodeList& context, std::string_view text) {
  QueryContext ctx(table);
  return evaluate_query(ctx, parse_query(text), context);
}

NodeList run_element_query(const NodeTable& table, NodeIndex element, std::string_view text) {
  QueryContext ctx(table);
  return evaluate_path(ctx, parse_location_path(text), NodeList{element}, true);
}

}  // namespace brindlex::xpath
