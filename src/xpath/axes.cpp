/*
 * Collects the nodes that one location step reaches from a context node. collect_axis() picks the
 * walk for the step's axis, and the walks append to the caller's list through a shared AxisWalk,
 * which applies the node test and counts down the limit. Tables with contiguous subtrees are
 * walked by index range, others by following child, sibling and parent links. Reverse axes append
 * the nearest node first, so a limit keeps the nearest ones.
 */
#include "xpath/axes.h"

#include <algorithm>

#include "document/prefetch_ahead.h"

namespace brindlex::xpath {
namespace {

// Siblings lie a subtree apart, and each hop of a walk along them waits on
// the previous one: several pages are warmed ahead of it.
constexpr unsigned kSiblingPagesAhead = 4;

// The element whose attribute list holds the attribute record `attr`:
// parsed tables place it just before its attributes; others are searched.
NodeIndex owner_element(const NodeTable& t, NodeIndex attr) {
  auto owns = [&](NodeIndex e) {
    if (t[e].kind != kElement) return false;
    for (NodeIndex a = t[e].first_attr; a != 0; a = t[a].next_sibling) {
      if (a == attr) return true;
    }
    return false;
  };
  // Steps back over the run of attribute records. For an element at 5 with attributes 6 and 7,
  // starting from 7 stops at 6 and tries 5. owns() confirms the guess, because in other tables the
  // record in front may be unrelated.
  NodeIndex before = attr;
  while (before > 2 && t[before - 1].kind == kAttribute) --before;
  if (before > 2 && owns(before - 1)) return before - 1;
  // The fallback tries every element in the table, so its cost grows with the table and not with
  // the element. 0 means no owner was found.
  for (NodeIndex e = 2; e < t.count; ++e) {
    if (owns(e)) return e;
  }
  return 0;
}

// State of one walk. `limit` is the number of nodes still wanted: add_if() lowers it with each
// node appended, and at 0 the walk is full.
struct AxisWalk {
  QueryContext& ctx;
  const NodeTable& t;
  const XPathStep& step;
  NodeList& out;
  std::size_t limit;

  bool full() const { return limit == 0; }
  void add_if(NodeIndex n) {
    if (limit != 0 && passes_test(step, t[n])) {
      out.push_back(n);
      --limit;
    }
  }

  // The subtree of `top` (itself included when `with_top`) in document order.
  void subtree(NodeIndex top, bool with_top) {
    if (with_top) add_if(top);
    if (t.contiguous_subtrees) {
      const NodeIndex end = subtree_end(t, top);
      // Charges the whole range at once, even if the limit ends the loop early.
      ctx.tick(end - top);
      for (NodeIndex i = top + 1; i < end && !full(); ++i) {
        if (t[i].kind != kAttribute) add_if(i);
      }
      return;
    }
    // Holds, for each level entered below `top`, the sibling to resume at, so depth costs no
    // recursion. A last child pushes 0, which the inner loop pops and passes over. The siblings of
    // `top` itself are never pushed, which keeps the walk inside the subtree.
    std::vector<NodeIndex> pending;
    NodeIndex n = t[top].first_child;
    while (n != 0 && !full()) {
      ctx.tick();
      add_if(n);
      if (t[n].first_child != 0) {
        pending.push_back(t[n].next_sibling);
        n = t[n].first_child;
      } else {
        n = t[n].next_sibling;
      }
      while (n == 0 && !pending.empty()) {
        n = pending.back();
        pending.pop_back();
      }
    }
  }

  void children(NodeIndex c) {
    if (step.test == NodeTest::Name) {
      // The commonest step, kept tight: the walk is a chain of dependent loads.
      const std::size_t length = step.name.size();
      // A step name ending in ':' matches by prefix through name_matches(); a full name is
      // compared directly.
      const bool prefix = length != 0 && step.name.back() == ':';
      for (NodeIndex n = t[c].first_child; n != 0 && limit != 0; n = t[n].next_sibling) {
        const NodeRecord& r = t[n];
        prefetch_pages_ahead(r, kSiblingPagesAhead);
        if (r.kind == kElement &&
            (prefix ? name_matches(r, step.name) : node_name(r).equals(step.name.data(), length))) {
          out.push_back(n);
          --limit;
        }
      }
      return;
    }
    for (NodeIndex n = t[c].first_child; n != 0 && !full(); n = t[n].next_sibling) {
      prefetch_pages_ahead(t[n], kSiblingPagesAhead);
      add_if(n);
    }
  }

  void ancestors(NodeIndex c) {
    for (NodeIndex p = parent_of(t, c); p != 0 && !full(); p = parent_of(t, p)) add_if(p);
  }

  void preceding_siblings(NodeIndex c) {
    const NodeIndex p = parent_of(t, c);
    if (p == 0) return;
    // Siblings link forward only, so those before `c` are gathered first and read backwards: among
    // a, b, c, d, starting from c gives b, then a.
    NodeList before;
    for (NodeIndex n = t[p].first_child; n != 0 && n != c; n = t[n].next_sibling) before.push_back(n);
    for (auto it = before.rbegin(); it != before.rend() && !full(); ++it) add_if(*it);
  }

  // Everything after the subtree of `c` in document order. After an
  // attribute come its element's content and what follows the element.
  void following(NodeIndex c) {
    const bool attribute = t[c].kind == kAttribute;
    const NodeIndex origin = attribute ? owner_element(t, c) : c;
    if (origin <= 1) return;
    if (t.contiguous_subtrees) {
      // From an attribute the scan starts at the next record: further attributes are skipped by
      // kind, and the element's content follows. From any other node it starts past the whole
      // subtree.
      NodeIndex from = attribute ? c + 1 : subtree_end(t, origin);
      for (NodeIndex i = from; i < t.count && !full(); ++i) {
        ctx.tick();
        if (t[i].kind != kAttribute) add_if(i);
      }
      return;
    }
    if (attribute) {
      for (NodeIndex k = t[origin].first_child; k != 0 && !full(); k = t[k].next_sibling) subtree(k, true);
    }
    // Climbs from the origin towards the root, taking the subtrees of the later siblings at each
    // level, which yields document order.
    for (NodeIndex n = origin; n > 1 && !full(); n = parent_of(t, n)) {
      for (NodeIndex s = t[n].next_sibling; s != 0 && !full(); s = t[s].next_sibling) subtree(s, true);
    }
  }

  // Everything before `c` in document order but its ancestors, nearest
  // first. An attribute's are those of its element.
  void preceding(NodeIndex c) {
    const NodeIndex origin = t[c].kind == kAttribute ? owner_element(t, c) : c;
    if (origin <= 1) return;
    if (t.contiguous_subtrees) {
      NodeIndex ancestor = parent_of(t, origin);
      // Runs backwards by index, and `ancestor` is the next one to leave out. If 2 holds 3 and 5,
      // and 3 holds 4, then starting from 5 gives 4 and 3 and skips 2. The loop ends at 2, so the
      // index never reaches 0.
      for (NodeIndex i = origin - 1; i >= 2 && !full(); --i) {
        ctx.tick();
        if (i == ancestor) {
          ancestor = parent_of(t, i);
        } else if (t[i].kind != kAttribute) {
          add_if(i);
        }
      }
      return;
    }
    NodeList nodes;
    XPathStep any_node;
    any_node.test = NodeTest::Node;
    // Gathers each subtree without a limit, since its nearest nodes come last in document order.
    // The real test and limit apply when the list is read backwards: x with child y is offered as
    // y, then x.
    AxisWalk all{ctx, t, any_node, nodes, kNoLimit};
    for (NodeIndex n = origin; n > 1;) {
      const NodeIndex parent = parent_of(t, n);
      if (parent == 0) break;
      NodeList siblings;
      for (NodeIndex s = t[parent].first_child; s != 0 && s != n; s = t[s].next_sibling) siblings.push_back(s);
      for (auto s = siblings.rbegin(); s != siblings.rend(); ++s) {
        nodes.clear();
        // The previous subtree counted this down, so it is restored each time.
        all.limit = kNoLimit;
        all.subtree(*s, true);
        for (auto m = nodes.rbegin(); m != nodes.rend() && !full(); ++m) add_if(*m);
      }
      n = parent;
    }
  }
};

}  // namespace

// Gives 0 for records 0 and 1, which is what ends the upward loops. An attribute's parent is its
// owner element, although the attribute is not among that element's children.
NodeIndex parent_of(const NodeTable& t, NodeIndex n) {
  if (n <= 1) return 0;
  if (t[n].kind == kAttribute) return owner_element(t, n);
  return find_parent(t, n);
}

void collect_axis(QueryContext& ctx, const XPathStep& step, NodeIndex c, NodeList& out,
                  std::size_t limit) {
  const NodeTable& t = ctx.table;
  AxisWalk walk{ctx, t, step, out, limit};
  if (c == 0) return;  // the null record: nothing around it
  // An attribute has no children, descendants or siblings here, so those axes add nothing for it,
  // and descendant-or-self adds only the attribute itself.
  const bool attribute = t[c].kind == kAttribute;
  switch (step.axis) {
    case Axis::Child:
      if (!attribute) walk.children(c);
      break;
    case Axis::Descendant:
      if (!attribute) walk.subtree(c, false);
      break;
    case Axis::DescendantOrSelf:
      if (attribute) {
        walk.add_if(c);
      } else {
        walk.subtree(c, true);
      }
      break;
    case Axis::Parent:
      if (NodeIndex p = parent_of(t, c)) walk.add_if(p);
      break;
    case Axis::Self:
      walk.add_if(c);
      break;
    case Axis::Attribute:
      if (t[c].kind == kElement) {
        for (NodeIndex n = t[c].first_attr; n != 0 && !walk.full(); n = t[n].next_sibling) walk.add_if(n);
      }
      break;
    case Axis::AncestorOrSelf:
      // The node itself goes first to keep nearest-first order; if it uses up the limit,
      // ancestors() adds nothing.
      walk.add_if(c);
      walk.ancestors(c);
      break;
    case Axis::Ancestor:
      walk.ancestors(c);
      break;
    case Axis::FollowingSibling:
      if (!attribute && c > 1) {
        for (NodeIndex n = t[c].next_sibling; n != 0 && !walk.full(); n = t[n].next_sibling) walk.add_if(n);
      }
      break;
    case Axis::PrecedingSibling:
      if (!attribute) walk.preceding_siblings(c);
      break;
    case Axis::Following:
      walk.following(c);
      break;
    case Axis::Preceding:
      walk.preceding(c);
      break;
  }
}

}  // namespace brindlex::xpath
