/*
 * Answers an element's Python properties straight from the node table it points to. Attributes and
 * children are found by following sibling links until index 0, and names and values become Python
 * strings through decode_utf8. Nothing is cached, so each call builds new objects.
 */
#include "python/bindings.h"
#include "xpath/value.h"

namespace brindlex::python {

py::str element_name(const PyElement& e) { return decode_utf8(node_name((*e.table)[e.index])); }

// The node's string-value as written: an attribute's value, a text run, or
// the text below an element.
py::str element_text(const PyElement& e) {
  Slice in_place;
  // Text that lies in one run is decoded directly from its slice; only scattered text is gathered
  // into a string first.
  if (xpath::node_string_in_place(*e.table, e.index, in_place)) return decode_utf8(in_place);
  return decode_utf8(xpath::node_string(*e.table, e.index));
}

py::dict element_attrs(const PyElement& e) {
  const NodeTable& t = *e.table;
  py::dict attrs;
  for (NodeIndex a = t[e.index].first_attr; a != 0; a = t[a].next_sibling) {
    py::str value = decode_utf8(node_value(t, a));
    attrs[decode_utf8(node_name(t[a]))] = value;
  }
  return attrs;
}

ElementList element_children(const PyElement& e) {
  const NodeTable& t = *e.table;
  ElementList children;
  for (NodeIndex c = t[e.index].first_child; c != 0; c = t[c].next_sibling) {
    // Text and comments among the children are skipped, and each child gets this element's owner
    // rather than the element itself.
    if (t[c].kind == kElement) children.append(make_element(t, c, e.owner));
  }
  return children;
}

py::str element_attr(const PyElement& e, TextArg name) {
  return decode_utf8(attribute_value(*e.table, e.index, name.data, name.size));
}

py::str element_repr(const PyElement& e) {
  Slice name = node_name((*e.table)[e.index]);
  std::string text = "<Element '";
  text.append(name.data ? name.data : "", name.size);
  text += "'>";
  return decode_utf8(text);
}

}  // namespace brindlex::python
