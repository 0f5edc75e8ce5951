#include "xpath/path_parser.h"

#include <array>
#include <utility>

#include "xpath/byte_class.h"
#include "xpath/expr_parser.h"

namespace brindlex::xpath {
namespace {

struct AxisName {
  std::string_view name;
  Axis axis;
};

constexpr std::array<AxisName, 12> kAxisNames = {{
    {"child", Axis::Child},
    {"descendant", Axis::Descendant},
    {"descendant-or-self", Axis::DescendantOrSelf},
    {"parent", Axis::Parent},
    {"self", Axis::Self},
    {"attribute", Axis::Attribute},
    {"ancestor", Axis::Ancestor},
    {"ancestor-or-self", Axis::AncestorOrSelf},
    {"following-sibling", Axis::FollowingSibling},
    {"preceding-sibling", Axis::PrecedingSibling},
    {"following", Axis::Following},
    {"preceding", Axis::Preceding},
}};

// Sets `axis` to the axis called `name`; false for an unknown name, which
// leaves the child axis.
bool find_axis(std::string_view name, Axis& axis) {
  for (const AxisName& entry : kAxisNames) {
    if (entry.name == name) {
      axis = entry.axis;
      return true;
    }
  }
  axis = Axis::Child;
  return false;
}

struct PathReader {
  std::string_view text;
  std::size_t pos = 0;
  // A path inside a predicate follows the expression's rules: line feeds
  // and carriage returns are blanks too, blanks may stand before "[" and
  // inside node-type tests, and a "." not followed by a name byte is the
  // self step whatever comes next.
  bool in_predicate = false;
  std::uint32_t depth = 0;  // nesting of the expression the path stands in
  ParseIssues* issues = nullptr;
  bool too_deep = false;

  bool at_end() const { return pos >= text.size(); }
  bool at(char c) const { return pos < text.size() && text[pos] == c; }
  bool at(std::string_view word) const { return text.substr(pos).substr(0, word.size()) == word; }

  void note(std::size_t at_offset, IssueKind kind) const {
    if (issues) issues->note(text.data() + at_offset, kind);
  }

  bool is_blank(char c) const { return in_predicate ? is_expr_blank(c) : is_path_blank(c); }

  void skip_blanks() {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
  }

  bool read_node_type_test(NodeTest& test) {
    std::size_t length = node_type_test_length(text.substr(pos), in_predicate, test);
    pos += length;
    return length != 0;
  }

  bool at_self_dot() const {
    if (!at('.')) return false;
    if (pos + 1 == text.size()) return true;
    char next = text[pos + 1];
    if (in_predicate) return !is_step_name_byte(next);
    return next == '/' || next == '[';
  }

  // The name after "@" or "::"; an empty one is noted.
  void read_name_test(XPathStep& step, bool after_at) {
    std::size_t start = pos;
    if (after_at) {
      while (pos < text.size() && is_step_name_byte(text[pos])) ++pos;
      step.name.assign(text.data() + start, pos - start);
    } else {
      step.name = read_step_name(text, pos);
    }
    if (step.name.empty()) note(pos, IssueKind::MissingName);
  }

  // Reads the step head into `step`; false when no step starts at `pos`.
  bool read_step_head(XPathStep& step) {
    if (at("..")) {
      step.axis = Axis::Parent;
      step.test = NodeTest::Node;
      pos += 2;
      return true;
    }
    if (at_self_dot()) {
      step.axis = Axis::Self;
      step.test = NodeTest::Node;
      pos += 1;
      return true;
    }
    if (at('@')) {
      step.axis = Axis::Attribute;
      ++pos;
      if (at('*')) {
        step.test = NodeTest::Any;
        ++pos;
      } else {
        read_name_test(step, true);
      }
      return true;
    }
    if (at('*')) {
      step.test = NodeTest::Any;
      ++pos;
      return true;
    }
    if (read_node_type_test(step.test)) return true;

    std::size_t name_start = pos;
    std::string name = read_step_name(text, pos);
    if (name.empty()) return false;
    if (!at("::")) {
      step.name = std::move(name);
      return true;
    }
    if (!find_axis(name, step.axis)) note(name_start, IssueKind::UnknownAxis);
    pos += 2;
    if (read_node_type_test(step.test)) return true;
    if (at('*')) {
      step.test = NodeTest::Any;
      ++pos;
      return true;
    }
    read_name_test(step, false);  // may be empty: "child::" at the end
    return true;
  }

  // Index of the "]" closing a predicate whose text starts at `from`, or
  // the end of the text. Quoted runs are skipped whole.
  std::size_t find_predicate_end(std::size_t from) const {
    std::size_t depth_here = 1;
    std::size_t i = from;
    while (i < text.size()) {
      char c = text[i];
      if (c == '\'' || c == '"') {
        std::size_t close = text.find(c, i + 1);
        if (close == std::string_view::npos) return text.size();
        i = close + 1;
        continue;
      }
      if (c == '[') {
        ++depth_here;
      } else if (c == ']' && --depth_here == 0) {
        return i;
      }
      ++i;
    }
    return text.size();
  }

  // Predicates written after the step head: directly after it in a branch,
  // also after blanks inside a predicate.
  void read_predicates(XPathStep& step) {
    for (;;) {
      std::size_t before = pos;
      if (in_predicate) skip_blanks();
      if (!at('[')) {
        pos = before;
        return;
      }
      // A predicate of a path inside a predicate opens one more level.
      std::uint32_t inner_depth = in_predicate ? depth + 1 : depth;
      if (inner_depth > kMaxExprNesting) {
        too_deep = true;
        note(pos, IssueKind::TooDeep);
        return;
      }
      ++pos;
      skip_blanks();
      std::size_t end = find_predicate_end(pos);
      ExprCursor cursor{text.data() + pos, end - pos, 0, inner_depth, issues};
      step.predicates.push_back(cursor.parse_or());
      if (issues) {
        if (!cursor.at_end()) issues->note(cursor.data + cursor.pos, IssueKind::UnexpectedByte);
        if (end == text.size()) note(end, IssueKind::MissingBracket);
      }
      pos = end < text.size() ? end + 1 : end;
    }
  }

  // After "/" has been read: a second "/" adds a descendant-or-self step.
  void read_double_slash(LocationPath& path) {
    if (!at('/')) return;
    ++pos;
    XPathStep step;
    step.axis = Axis::DescendantOrSelf;
    step.test = NodeTest::Node;
    path.steps.push_back(std::move(step));
  }

  LocationPath parse() {
    LocationPath path;
    skip_blanks();
    // Set after every "/" but a lone leading one: a step must follow.
    bool step_due = false;
    if (at('/')) {
      path.absolute = true;
      ++pos;
      step_due = at('/');
      read_double_slash(path);
    }
    for (;;) {
      skip_blanks();
      if (at_end() || at('|')) break;
      XPathStep step;
      if (!read_step_head(step)) {
        // In a branch the byte itself is what gets noted, as left unread.
        if (step_due && in_predicate) note(pos, IssueKind::MissingStep);
        return path;
      }
      step_due = false;
      read_predicates(step);
      path.steps.push_back(std::move(step));
      if (too_deep) return path;

      skip_blanks();
      if (!at('/')) return path;
      ++pos;
      read_double_slash(path);
      step_due = true;
      if (at_end()) break;
    }
    if (step_due) note(pos, IssueKind::MissingStep);
    return path;
  }
};

}  // namespace

std::size_t step_name_end(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_step_name_byte(text[pos])) {
    if (text[pos] == ':' && pos + 1 < text.size() && text[pos + 1] == ':') break;
    ++pos;
  }
  return pos;
}

std::string read_step_name(std::string_view text, std::size_t& pos) {
  if (pos > text.size()) pos = text.size();
  std::size_t start = pos;
  pos = step_name_end(text, pos);
  return std::string(text.substr(start, pos - start));
}

std::size_t node_type_test_length(std::string_view text, bool allow_blanks, NodeTest& test) {
  static constexpr std::pair<std::string_view, NodeTest> kNodeTypes[] = {
      {"text", NodeTest::Text}, {"comment", NodeTest::Comment}, {"node", NodeTest::Node}};
  auto skip = [&](std::size_t i) {
    while (allow_blanks && i < text.size() && is_expr_blank(text[i])) ++i;
    return i;
  };
  for (const auto& [word, code] : kNodeTypes) {
    if (text.substr(0, word.size()) != word) continue;
    std::size_t i = skip(word.size());
    if (i >= text.size() || text[i] != '(') return 0;
    i = skip(i + 1);
    if (i >= text.size() || text[i] != ')') return 0;
    test = code;
    return i + 1;
  }
  return 0;
}

LocationPath parse_location_path(std::string_view text, ParseIssues* issues) {
  PathReader reader{text};
  reader.issues = issues;
  LocationPath path = reader.parse();
  if (issues) {
    // Blanks alone after the path lose nothing; the first other byte is
    // where the reading stopped short.
    std::size_t i = reader.pos;
    while (i < text.size() && is_expr_blank(text[i])) ++i;
    if (i < text.size()) reader.note(i, IssueKind::UnexpectedByte);
  }
  return path;
}

OperandPath read_operand_path(std::string_view text, std::uint32_t depth, ParseIssues* issues) {
  PathReader reader{text};
  reader.in_predicate = true;
  reader.depth = depth;
  reader.issues = issues;
  OperandPath result;
  result.path = reader.parse();
  result.length = reader.pos;
  result.too_deep = reader.too_deep;
  return result;
}

}  // namespace brindlex::xpath
