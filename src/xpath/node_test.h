// Node tests: whether a record reached on an axis passes a step's test.
// Inline, since every axis walk and scan calls them once per record.
#pragma once

#include <cstddef>

#include "document/node_table.h"
#include "document/same_bytes.h"
#include "xpath/expr.h"

namespace brindlex::xpath {

// The namespace-declaration rule on an attribute's name alone ("xmlns",
// "xmlns:p").
inline bool is_namespace_declaration_name(const char* name, std::size_t size) {
  return size >= 5 && same_bytes(name, "xmlns", 5) && (size == 5 || name[5] == ':');
}

// An attribute record that declares a namespace: not an attribute to
// queries.
inline bool is_namespace_declaration(const NodeRecord& r) {
  const Slice n = node_name(r);
  return is_namespace_declaration_name(n.data, n.size);
}

// A step's name against a record's: "prefix:*" is kept as "prefix:",
// matched against the start of names.
inline bool name_matches(const NodeRecord& r, const std::string& name) {
  const Slice n = node_name(r);
  if (!name.empty() && name.back() == ':') {
    return n.size > name.size() && same_bytes(n.data, name.data(), name.size());
  }
  return n.equals(name.data(), name.size());
}

// True when record `r`, reached on the step's axis, passes its node test.
// The name is compared before the namespace-declaration rule is read: it
// rejects most records at once.
inline bool passes_test(const XPathStep& step, const NodeRecord& r) {
  const std::uint8_t principal = step.axis == Axis::Attribute ? kAttribute : kElement;
  switch (step.test) {
    case NodeTest::Name:
      return r.kind == principal && name_matches(r, step.name) &&
             !(principal == kAttribute && is_namespace_declaration(r));
    case NodeTest::Any:
      return r.kind == principal && !(principal == kAttribute && is_namespace_declaration(r));
    case NodeTest::Node:
      return !(r.kind == kAttribute && is_namespace_declaration(r));
    case NodeTest::Text:
      return is_character_data(r.kind);
    case NodeTest::Comment:
      return r.kind == kComment;
    case NodeTest::ProcessingInstruction:
      return r.kind == kProcessingInstruction && (step.name.empty() || name_matches(r, step.name));
  }
  return false;
}

}  // namespace brindlex::xpath
