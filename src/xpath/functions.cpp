// The function library of predicate expressions.
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "xpath/eval.h"

namespace brindlex::xpath {
namespace {

using Args = CallArguments;

XPathValue str(std::string s) { return XPathValue::of_string(std::move(s)); }
XPathValue num(double d) { return XPathValue::of_number(d); }
XPathValue boolean(bool b) { return XPathValue::of_boolean(b); }

std::string name_of(const Args& a) {
  if (a.count() == 0) return node_name(a.ctx.table[a.node]).to_string();
  NodeList nodes = a.nodes();
  return nodes.empty() ? std::string() : node_name(a.ctx.table[nodes.front()]).to_string();
}

std::string local_name_of(const Args& a) {
  std::string name = name_of(a);
  std::size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string normalize_space(const std::string& in) {
  std::string out;
  bool previous_white = false;
  for (char c : in) {
    if (!is_white(c)) {
      out.push_back(c);
    } else if (!out.empty() && !previous_white) {
      out.push_back(' ');
    }
    previous_white = is_white(c);
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string translate(const std::string& s, const std::string& from, const std::string& to) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    std::size_t i = from.find(c);
    if (i == std::string::npos) {
      out.push_back(c);
    } else if (i < to.size()) {
      out.push_back(to[i]);
    }
  }
  return out;
}

constexpr double kMaxSubstringArgument = 2147483647.0;

std::string substring(const Args& a) {
  std::string s = a.string(0);
  double start = std::round(a.number(1));
  if (!std::isfinite(start) || start < -kMaxSubstringArgument || start > kMaxSubstringArgument) {
    return std::string();
  }
  double begin = start - 1 < 0 ? 0 : start - 1;
  if (begin >= static_cast<double>(s.size())) return std::string();
  std::size_t from = static_cast<std::size_t>(begin);
  if (a.count() < 3) return s.substr(from);
  double length = std::round(a.number(2));
  if (!std::isfinite(length) || length <= 0 || length > kMaxSubstringArgument) return std::string();
  return s.substr(from, static_cast<std::size_t>(length));
}

double sum(const Args& a) {
  double total = 0.0;
  for (NodeIndex n : a.nodes()) {
    std::string text = string_value(a.ctx.table, n);
    double value;
    if (read_leading_number(text.data(), text.size(), value)) total += value;
  }
  return total;
}

XPathValue string_function(std::string_view name, const Args& a) {
  const NodeTable& t = a.ctx.table;
  if (name == "string") return str(a.count() ? a.string(0) : string_value(t, a.node));
  if (name == "concat") {
    std::string out;
    for (std::size_t i = 0; i < a.count(); ++i) out += a.string(i);
    return str(std::move(out));
  }
  if (name == "contains" || name == "starts-with" || name == "ends-with" ||
      name == "substring-before" || name == "substring-after") {
    std::string s = a.string(0), sub = a.string(1);
    if (name == "contains") return boolean(s.find(sub) != std::string::npos);
    if (name == "starts-with") return boolean(s.compare(0, sub.size(), sub) == 0 && s.size() >= sub.size());
    if (name == "ends-with") {
      return boolean(s.size() >= sub.size() && s.compare(s.size() - sub.size(), sub.size(), sub) == 0);
    }
    std::size_t at = s.find(sub);
    if (name == "substring-before") {
      return str(sub.empty() || at == std::string::npos ? std::string() : s.substr(0, at));
    }
    return str(at == std::string::npos ? std::string() : s.substr(at + sub.size()));
  }
  if (name == "string-length") {
    return num(static_cast<double>(a.count() ? a.string(0).size() : string_value(t, a.node).size()));
  }
  if (name == "substring") return str(substring(a));
  if (name == "normalize-space") {
    return str(normalize_space(a.count() ? a.string(0) : string_value(t, a.node)));
  }
  if (name == "translate") return str(translate(a.string(0), a.string(1), a.string(2)));
  return str(std::string());
}

constexpr std::string_view kFunctionNames[] = {
    "true", "false", "not", "boolean", "position", "last", "count", "name", "local-name",
    "namespace-uri", "string", "contains", "starts-with", "ends-with", "string-length",
    "substring", "substring-before", "substring-after", "concat", "normalize-space",
    "translate", "number", "sum", "floor", "ceiling", "round", "abs",
};

}  // namespace

bool is_known_function(std::string_view name) {
  for (std::string_view known : kFunctionNames) {
    if (known == name) return true;
  }
  return false;
}

XPathValue call_function(const Args& a) {
  std::string_view name = a.call.function_name;
  const NodeTable& t = a.ctx.table;
  if (name == "true") return boolean(true);
  if (name == "false") return boolean(false);
  if (name == "not") return boolean(!a.boolean());
  if (name == "boolean") return boolean(a.boolean());
  if (name == "position") return num(static_cast<double>(a.position));
  if (name == "last") return num(static_cast<double>(a.size));
  if (name == "count") return num(static_cast<double>(a.nodes().size()));
  if (name == "name") return str(name_of(a));
  if (name == "local-name") return str(local_name_of(a));
  if (name == "namespace-uri") return str(std::string());
  if (name == "number") {
    if (a.count()) return num(a.number(0));
    std::string text = string_value(t, a.node);
    return num(string_to_number(text.data(), text.size()));
  }
  if (name == "sum") return num(sum(a));
  if (name == "floor") return num(std::floor(a.number(0)));
  if (name == "ceiling") return num(std::ceil(a.number(0)));
  if (name == "round") return num(std::floor(a.number(0) + 0.5));
  if (name == "abs") return num(std::fabs(a.number(0)));
  return string_function(name, a);
}

}  // namespace brindlex::xpath
