// State shared by one top-level query evaluation.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "document/node_table.h"
#include "xpath/expr.h"

namespace brindlex::xpath {

// A query text split at its top-level "|" and parsed.
struct ParsedQuery {
  std::vector<LocationPath> branches;
  bool is_union = false;
};

// Expressions nest through operands and through paths written inside
// predicates, each of which is a query of its own. Evaluation stops
// descending past this many levels (the expression then yields the empty
// string), so no query text can exhaust the stack, even on a thread with a
// 1 MiB stack.
constexpr int kMaxEvalDepth = 400;

struct QueryContext {
  explicit QueryContext(const NodeTable& t) : table(t) {}

  const NodeTable& table;
  // Paths inside predicates, parsed once per query instead of per candidate.
  std::unordered_map<const XPathPredExpr*, std::unique_ptr<ParsedQuery>> path_cache;
  int depth = 0;
};

// Counts one level of nesting for as long as it lives.
class DepthGuard {
 public:
  explicit DepthGuard(QueryContext& ctx) : ctx_(ctx) { ++ctx_.depth; }
  ~DepthGuard() { --ctx_.depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool exceeded() const { return ctx_.depth > kMaxEvalDepth; }

 private:
  QueryContext& ctx_;
};

}  // namespace brindlex::xpath
