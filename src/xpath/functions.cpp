// The function library.
#include <cmath>
#include <string>
#include <string_view>

#include "xpath/axes.h"
#include "xpath/eval.h"
#include "xpath/lexer.h"
#include "xpath/utf8_text.h"

namespace brindlex::xpath {
namespace {

XPathValue str(std::string s) { return XPathValue::of_string(std::move(s)); }
XPathValue num(double d) { return XPathValue::of_number(d); }
XPathValue boolean(bool b) { return XPathValue::of_boolean(b); }

// One call in progress, held by reference, so it must not outlive the evaluation it belongs to.
// Arguments are evaluated anew at each access, so read each one once and keep the result. The
// index is not checked against count().
struct Call {
  QueryContext& ctx;
  const XPathPredExpr& call;
  const EvalContext& here;

  std::size_t count() const { return call.operands.size(); }
  XPathValue value(std::size_t i) const { return evaluate_expr(ctx, *call.operands[i], here); }
  std::string string(std::size_t i) const { return to_string(value(i), ctx.table); }
  double number(std::size_t i) const { return to_number(value(i), ctx.table); }
  // The argument as a string, or the context node's string-value without one.
  std::string string_or_context() const {
    return count() ? string(0) : node_string(ctx.table, here.node);
  }
  // The first node (in document order) of the node-set argument, or the
  // context node without one; 0 for an empty node-set.
  NodeIndex first_node_or_context() const {
    if (count() == 0) return here.node;
    // Declared outside the call so that it outlives every use of the returned reference, which
    // matters whenever the list lives in it.
    NodeList storage;
    const NodeList& nodes = evaluate_nodes(ctx, *call.operands[0], here, storage);
    return nodes.empty() ? 0 : nodes.front();
  }
};

// The qualified name of an element, attribute or processing instruction;
// other nodes have none.
std::string_view name_of(const NodeTable& t, NodeIndex n) {
  // Index 0 stands for no node, as first_node_or_context returns for an empty node-set, and gives
  // an empty name.
  if (n == 0) return {};
  const std::uint8_t kind = t[n].kind;
  if (kind != kElement && kind != kAttribute && kind != kProcessingInstruction) return {};
  const Slice s = node_name(t[n]);
  return std::string_view(s.data ? s.data : "", s.size);
}

// A blank is only remembered, and written once the next other character arrives. Leading blanks
// are forgotten because the output is still empty, and trailing ones because nothing follows: "  a
// b " becomes "a b".
std::string normalize_space(std::string_view in) {
  std::string out;
  bool pending_space = false;
  for (char c : in) {
    if (is_xpath_blank(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.push_back(c);
  }
  return out;
}

std::string translate(std::string_view s, std::string_view from, std::string_view to) {
  const std::vector<std::string_view> from_chars = characters(from);
  const std::vector<std::string_view> to_chars = characters(to);
  std::string out;
  out.reserve(s.size());
  for (std::string_view c : characters(s)) {
    // The first match in from decides, so later duplicates there have no effect. A character whose
    // index lies past the end of to is dropped: translate("cab", "abc", "AB") gives "AB".
    std::size_t i = 0;
    while (i < from_chars.size() && from_chars[i] != c) ++i;
    if (i == from_chars.size()) {
      out.append(c);
    } else if (i < to_chars.size()) {
      out.append(to_chars[i]);
    }
  }
  return out;
}

// XPath's round(): the closest integer, halves towards positive infinity;
// -0.5 <= x < 0 gives negative zero.
double xpath_round(double x) {
  // NaN, the infinities and both zeros come back unchanged.
  if (!std::isfinite(x) || x == 0) return x;
  // Without this line -0.3 would go through floor as -1 + 1 and lose its sign.
  if (x < 0 && x >= -0.5) return -0.0;
  const double down = std::floor(x);
  // Comparing the distance avoids adding 0.5 to x, which would round 0.49999999999999994 up to 1.
  // Here 2.5 gives 3 and -2.5 gives -2.
  return x - down >= 0.5 ? down + 1 : down;
}

// The characters at positions p with first <= p < first + length, counting
// from 1, with first and length rounded; comparisons with NaN select none.
std::string substring(const Call& a) {
  const std::string s = a.string(0);
  const double first = xpath_round(a.number(1));
  // Start and length are rounded separately, then added. For substring("abcdef", 0, 3) the range
  // is 0 to 3, so only positions 1 and 2 match and the result is "ab". Minus infinity plus
  // infinity is NaN, which selects nothing.
  const double end = a.count() > 2 ? first + xpath_round(a.number(2)) : INFINITY;
  std::string out;
  double position = 0;
  for (std::string_view c : characters(s)) {
    position += 1;
    if (position >= first && position < end) out.append(c);
  }
  return out;
}

// An empty node-set sums to 0, and a single NaN term makes the total NaN.
double sum(const Call& a) {
  NodeList storage;
  const NodeList& nodes = evaluate_nodes(a.ctx, *a.call.operands[0], a.here, storage);
  double total = 0.0;
  NodeText text;
  for (NodeIndex n : nodes) {
    text.read(a.ctx.table, n);
    total += slice_to_number(text.view);
  }
  return total;
}

// lang(): the xml:lang of the nearest element at or above the context node
// equals the argument, or starts with it and a "-", ignoring case.
bool lang(const Call& a) {
  const std::string wanted = a.string(0);
  const NodeTable& t = a.ctx.table;
  static const char kLang[] = "xml:lang";
  // The walk climbs from the context node and stops before index 1 or 0 is examined. The first
  // xml:lang found decides, even when it does not match and one further up would.
  for (NodeIndex n = a.here.node; n > 1; n = parent_of(t, n)) {
    if (t[n].kind != kElement) continue;
    for (NodeIndex at = t[n].first_attr; at != 0; at = t[at].next_sibling) {
      if (!node_name(t[at]).equals(kLang, sizeof kLang - 1)) continue;
      const Slice v = node_value(t, at);
      // Keeps the loop below from reading past the end of the attribute value.
      if (v.size < wanted.size()) return false;
      for (std::size_t i = 0; i < wanted.size(); ++i) {
        const char x = v.data[i], y = wanted[i];
        const char lx = (x >= 'A' && x <= 'Z') ? static_cast<char>(x + 32) : x;
        const char ly = (y >= 'A' && y <= 'Z') ? static_cast<char>(y + 32) : y;
        if (lx != ly) return false;
      }
      // The size test comes first, so the byte after the prefix is read only if it exists. With
      // "en" wanted, "en-US" matches at the "-", while "eng" does not.
      return v.size == wanted.size() || v.data[wanted.size()] == '-';
    }
  }
  return false;
}

XPathValue string_function(std::string_view name, const Call& a) {
  if (name == "string") return str(a.string_or_context());
  if (name == "concat") {
    std::string out;
    for (std::size_t i = 0; i < a.count(); ++i) out += a.string(i);
    return str(std::move(out));
  }
  if (name == "contains" || name == "starts-with" || name == "ends-with" ||
      name == "substring-before" || name == "substring-after") {
    const std::string s = a.string(0), sub = a.string(1);
    if (name == "contains") return boolean(s.find(sub) != std::string::npos);
    if (name == "starts-with") return boolean(s.size() >= sub.size() && s.compare(0, sub.size(), sub) == 0);
    if (name == "ends-with") {
      // The size test must come first: the unsigned difference would wrap for a longer suffix, and
      // compare would throw on that position.
      return boolean(s.size() >= sub.size() && s.compare(s.size() - sub.size(), sub.size(), sub) == 0);
    }
    // The first occurrence splits the string: for "a=b=c" and "=", before gives "a" and after
    // gives "b=c". An empty second argument is found at 0, so before gives "" and after the whole
    // string.
    const std::size_t at = s.find(sub);
    if (at == std::string::npos) return str(std::string());
    if (name == "substring-before") return str(s.substr(0, at));
    return str(s.substr(at + sub.size()));
  }
  // Counts characters, not bytes.
  if (name == "string-length") return num(static_cast<double>(character_count(a.string_or_context())));
  if (name == "substring") return str(substring(a));
  if (name == "normalize-space") return str(normalize_space(a.string_or_context()));
  if (name == "translate") return str(translate(a.string(0), a.string(1), a.string(2)));
  return str(std::string());
}

}  // namespace

// Picks the function by comparing names in turn and leaves the remaining ones to string_function.
// Arguments are indexed without a check, so the caller must pass a call that already has at least
// the required number of them.
XPathValue call_function(QueryContext& ctx, const XPathPredExpr& call, const EvalContext& here) {
  const Call a{ctx, call, here};
  const std::string_view name = call.literal;
  const NodeTable& t = ctx.table;
  if (name == "position") return num(static_cast<double>(here.position));
  if (name == "last") return num(static_cast<double>(here.size));
  if (name == "count") {
    NodeList storage;
    // The size is taken while storage is still alive; only the number leaves this block.
    return num(static_cast<double>(evaluate_nodes(ctx, *call.operands[0], here, storage).size()));
  }
  if (name == "true") return boolean(true);
  if (name == "false") return boolean(false);
  if (name == "not") return boolean(!evaluate_boolean(ctx, *call.operands[0], here));
  if (name == "boolean") return boolean(evaluate_boolean(ctx, *call.operands[0], here));
  if (name == "name") return str(std::string(name_of(t, a.first_node_or_context())));
  if (name == "local-name") {
    std::string_view qname = name_of(t, a.first_node_or_context());
    // Cuts at the first colon: "x:item" gives "item", and a name without one is returned whole. A
    // nameless node gives the empty string.
    const std::size_t colon = qname.find(':');
    return str(std::string(colon == std::string_view::npos ? qname : qname.substr(colon + 1)));
  }
  if (name == "namespace-uri") {
    a.first_node_or_context();  // evaluated for its errors; names carry no namespace URI here
    return str(std::string());
  }
  if (name == "number") {
    // Without an argument, the text of the context node is converted instead.
    if (a.count()) return num(a.number(0));
    NodeText text;
    text.read(t, here.node);
    return num(slice_to_number(text.view));
  }
  if (name == "sum") return num(sum(a));
  if (name == "floor") return num(std::floor(a.number(0)));
  if (name == "ceiling") return num(std::ceil(a.number(0)));
  if (name == "round") return num(xpath_round(a.number(0)));
  if (name == "abs") return num(std::fabs(a.number(0)));
  if (name == "lang") return boolean(lang(a));
  if (name == "id") {
    // ID attributes are declared in a DTD, which is not read: no node has one.
    a.value(0);
    return XPathValue::of_nodes({});
  }
  // A name that is not matched there either ends as an empty string.
  return string_function(name, a);
}

}  // namespace brindlex::xpath
