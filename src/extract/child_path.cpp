#include "extract/child_path.h"

#include "xpath/axes.h"

namespace brindlex::extract {
namespace {

bool step_matches(const ChildPath::Step& step, const NodeRecord& r) {
  if (step.text) return is_character_data(r.kind);
  if (r.kind != kElement) return false;
  return step.any || node_name(r).equals(step.name.data(), step.name.size());
}

NodeIndex matching_attribute(const NodeTable& table, NodeIndex element, const ChildPath& path) {
  for (NodeIndex a = table[element].first_attr; a != 0; a = table[a].next_sibling) {
    // Namespace declarations are not on the attribute axis, as the
    // evaluator reads it.
    if (xpath::is_namespace_declaration(table[a])) continue;
    if (path.any_attribute || node_name(table[a]).equals(path.attribute.data(), path.attribute.size())) {
      return a;
    }
  }
  return 0;
}

// "prefix:*", kept as the name "prefix:", matches names that start with it.
bool is_prefix_test(const xpath::XPathStep& step) {
  return !step.name.empty() && step.name.back() == ':';
}

}  // namespace

bool as_child_path(const xpath::ParsedQuery& query, ChildPath& path) {
  path = ChildPath();
  if (!query.root || query.root->kind != xpath::ExprKind::Path) return false;
  const xpath::LocationPath& location = *query.root->path;
  if (location.absolute || location.steps.empty()) return false;
  for (std::size_t i = 0; i < location.steps.size(); ++i) {
    const xpath::XPathStep& step = location.steps[i];
    // Nothing is read below a text step: text() can only end the path.
    const bool after_text = !path.steps.empty() && path.steps.back().text;
    if (!step.predicates.empty() || path.has_attribute || after_text) return false;
    switch (step.axis) {
      case xpath::Axis::Self:
        if (step.test != xpath::NodeTest::Node) return false;
        break;
      case xpath::Axis::Child:
        if (step.test == xpath::NodeTest::Name) {
          if (is_prefix_test(step)) return false;
          path.steps.push_back({step.name, false, false});
        } else if (step.test == xpath::NodeTest::Any) {
          path.steps.push_back({{}, true, false});
        } else if (step.test == xpath::NodeTest::Text) {
          path.steps.push_back({{}, false, true});
        } else {
          return false;
        }
        break;
      case xpath::Axis::Attribute:
        if (step.test == xpath::NodeTest::Name) {
          if (is_prefix_test(step)) return false;
          path.attribute = step.name;
        } else if (step.test == xpath::NodeTest::Any) {
          path.any_attribute = true;
        } else {
          return false;
        }
        path.has_attribute = true;
        break;
      default:
        return false;
    }
  }
  // "." alone selects the row itself: left to the evaluator.
  return !path.steps.empty() || path.has_attribute;
}

NodeIndex first_on_child_path(const NodeTable& table, NodeIndex row, const ChildPath& path,
                              std::vector<NodeIndex>& levels) {
  if (path.steps.empty()) return matching_attribute(table, row, path);
  // A depth-first walk: levels[k] is the node the k-th step stands on. The
  // evaluator's result lists the matches under the first node of a step
  // before those under the next, so the first complete path found here is
  // the first node it selects.
  const std::size_t depth = path.steps.size();
  levels.assign(depth, 0);
  std::size_t level = 0;
  NodeIndex candidate = table[row].first_child;
  for (;;) {
    while (candidate != 0 && !step_matches(path.steps[level], table[candidate])) {
      candidate = table[candidate].next_sibling;
    }
    if (candidate == 0) {
      if (level == 0) return 0;
      --level;
      candidate = table[levels[level]].next_sibling;
      continue;
    }
    levels[level] = candidate;
    if (level + 1 < depth) {
      ++level;
      candidate = table[candidate].first_child;
      continue;
    }
    if (!path.has_attribute) return candidate;
    const NodeIndex attribute = matching_attribute(table, candidate, path);
    if (attribute != 0) return attribute;
    candidate = table[candidate].next_sibling;
  }
}

}  // namespace brindlex::extract
