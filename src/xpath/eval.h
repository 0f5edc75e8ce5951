// Evaluation of predicate expressions against one candidate node.
#pragma once

#include <cstdint>
#include <string_view>

#include "xpath/context.h"
#include "xpath/expr.h"
#include "xpath/value.h"

namespace brindlex::xpath {

XPathValue evaluate_expr(QueryContext& ctx, const XPathPredExpr& expr, NodeIndex node,
                         std::uint64_t position, std::uint64_t size);

// The arguments of one function call, evaluated on demand.
struct CallArguments {
  QueryContext& ctx;
  const XPathPredExpr& call;
  NodeIndex node;
  std::uint64_t position;
  std::uint64_t size;

  std::size_t count() const { return call.operands.size(); }
  XPathValue value(std::size_t i) const;
  std::string string(std::size_t i) const;   // absent: ""
  double number(std::size_t i) const;        // absent: NaN
  bool boolean() const;                      // absent: false
  NodeList nodes() const;                    // absent or not a node-set: empty
};

XPathValue call_function(const CallArguments& args);

// True for the names of the function library.
bool is_known_function(std::string_view name);

}  // namespace brindlex::xpath
