#include "xpath/path_parser.h"

#include <array>
#include <cstdint>
#include <utility>

#include "xpath/byte_class.h"
#include "xpath/expr_parser.h"

namespace brindlex::xpath {
namespace {

struct AxisName {
  std::string_view name;
  Axis axis;
};

constexpr std::array<AxisName, 10> kAxisNames = {{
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
}};

// Unknown axis names select the child axis.
Axis axis_from_name(std::string_view name) {
  for (const AxisName& entry : kAxisNames) {
    if (entry.name == name) return entry.axis;
  }
  return Axis::Child;
}

struct PathReader {
  std::string_view text;
  std::size_t pos = 0;

  bool at_end() const { return pos >= text.size(); }
  bool at(char c) const { return pos < text.size() && text[pos] == c; }
  bool at(std::string_view word) const { return text.substr(pos).substr(0, word.size()) == word; }

  void skip_blanks() {
    while (pos < text.size() && is_path_blank(text[pos])) ++pos;
  }

  // "text()", "comment()" or "node()" at `pos`: sets `test` and advances.
  bool read_node_type_test(NodeTest& test) {
    static constexpr std::pair<std::string_view, NodeTest> kNodeTypes[] = {
        {"text()", NodeTest::Text}, {"comment()", NodeTest::Comment}, {"node()", NodeTest::Node}};
    for (const auto& [word, code] : kNodeTypes) {
      if (at(word)) {
        test = code;
        pos += word.size();
        return true;
      }
    }
    return false;
  }

  // Reads the step head into `step`; false when no step starts at `pos`.
  bool read_step_head(XPathStep& step) {
    if (at("..")) {
      step.axis = Axis::Parent;
      step.test = NodeTest::Node;
      pos += 2;
      return true;
    }
    if (at('.') && (pos + 1 == text.size() || text[pos + 1] == '/' || text[pos + 1] == '[')) {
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
        std::size_t start = pos;
        while (pos < text.size() && is_step_name_byte(text[pos])) ++pos;
        step.name.assign(text.data() + start, pos - start);
      }
      return true;
    }
    if (at('*')) {
      step.test = NodeTest::Any;
      ++pos;
      return true;
    }
    if (read_node_type_test(step.test)) return true;

    std::string name = read_step_name(text, pos);
    if (name.empty()) return false;
    if (!at("::")) {
      step.name = std::move(name);
      return true;
    }
    step.axis = axis_from_name(name);
    pos += 2;
    if (read_node_type_test(step.test)) return true;
    if (at('*')) {
      step.test = NodeTest::Any;
      ++pos;
      return true;
    }
    step.name = read_step_name(text, pos);  // may be empty: "child::" at the end
    return true;
  }

  // Index of the "]" closing a predicate whose text starts at `from`, or
  // the end of the text. Quoted runs are skipped whole.
  std::size_t find_predicate_end(std::size_t from) const {
    std::size_t depth = 1;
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
        ++depth;
      } else if (c == ']' && --depth == 0) {
        return i;
      }
      ++i;
    }
    return text.size();
  }

  // Predicates written directly after the step head (no blank before "[").
  void read_predicates(XPathStep& step) {
    while (at('[')) {
      ++pos;
      skip_blanks();
      std::size_t end = find_predicate_end(pos);
      ExprCursor cursor{text.data() + pos, end - pos, 0};
      step.predicates.push_back(cursor.parse_or());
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
};

}  // namespace

std::string read_step_name(std::string_view text, std::size_t& pos) {
  if (pos > text.size()) pos = text.size();
  std::size_t start = pos;
  while (pos < text.size() && is_step_name_byte(text[pos])) {
    if (text[pos] == ':' && pos + 1 < text.size() && text[pos + 1] == ':') break;
    ++pos;
  }
  return std::string(text.substr(start, pos - start));
}

LocationPath parse_location_path(std::string_view text) {
  LocationPath path;
  PathReader reader{text};
  reader.skip_blanks();
  if (reader.at('/')) {
    path.absolute = true;
    ++reader.pos;
    reader.read_double_slash(path);
  }
  for (;;) {
    reader.skip_blanks();
    if (reader.at_end() || reader.at('|')) return path;
    XPathStep step;
    if (!reader.read_step_head(step)) return path;
    reader.read_predicates(step);
    path.steps.push_back(std::move(step));

    reader.skip_blanks();
    if (!reader.at('/')) return path;
    ++reader.pos;
    reader.read_double_slash(path);
    if (reader.at_end()) return path;
  }
}

}  // namespace brindlex::xpath
