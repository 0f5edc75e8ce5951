// Column queries that only step down by name: "t", "a/b", "@id", "a/@b",
// "*", "text()". Their first node is found by a walk that stops at it,
// without the evaluator's node lists; a table row asks for nothing more.
#pragma once

#include <string>
#include <vector>

#include "document/node_table.h"
#include "xpath/parser.h"

namespace brindlex::extract {

struct ChildPath {
  // Child steps from the row: a name (empty: "*") or, with `text`, text().
  struct Step {
    std::string name;
    bool any = false;
    bool text = false;
  };
  std::vector<Step> steps;
  // A last attribute step: its name (empty with `any_attribute`: "@*").
  bool has_attribute = false;
  bool any_attribute = false;
  std::string attribute;
};

// `query` as a ChildPath when it is one relative path of child steps
// without predicates (self::node() steps skipped), perhaps ending in one
// attribute step or a text() step; false otherwise.
bool as_child_path(const xpath::ParsedQuery& query, ChildPath& path);

// The first node `path` selects from element `row`, in the order the
// evaluator gives (which, for child steps, is document order), or 0.
// `levels` is scratch space reused between calls.
NodeIndex first_on_child_path(const NodeTable& table, NodeIndex row, const ChildPath& path,
                              std::vector<NodeIndex>& levels);

}  // namespace brindlex::extract
