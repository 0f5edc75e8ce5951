// State shared by one evaluation of a query.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "document/node_table.h"
#include "poll/poll_hook.h"
#include "xpath/expr.h"
#include "xpath/value.h"

namespace brindlex::xpath {

// Evaluation calls the poll hook after about this many units of work (nodes
// visited, candidates tested), so a caller can stop a long query.
constexpr std::uint32_t kPollInterval = 1u << 14;

struct QueryContext {
  explicit QueryContext(const NodeTable& t) : table(t) {}

  const NodeTable& table;
  // Values of $name references.
  std::unordered_map<std::string, XPathValue> variables;
  // Absolute paths inside predicates do not depend on the candidate: each
  // is evaluated once per query.
  std::unordered_map<const XPathPredExpr*, NodeList> absolute_paths;
  // Called every kPollInterval units of work; it may throw to abandon the
  // evaluation (an interrupt, a deadline).
  PollHook poll;
  std::uint32_t countdown = kPollInterval;

  void tick(std::uint32_t work = 1) {
    if (countdown > work) {
      countdown -= work;
      return;
    }
    countdown = kPollInterval;
    if (poll) poll();
  }
};

}  // namespace brindlex::xpath
