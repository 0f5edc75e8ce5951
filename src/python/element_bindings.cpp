#include <algorithm>

#include "python/bindings.h"
#include "python/name_strings.h"
#include "xpath/value.h"

namespace brindlex::python {

py::str element_name(const PyElement& e) { return name_str(node_name((*e.table)[e.index])); }

namespace {

// A buffer for gathered text, kept from call to call (the interpreter lock
// guards it) and let go of once a text has grown it past 8 MiB. Keeping it
// spares large texts (the root's, as a walk reads it) fresh pages, at
// several microseconds each: a walk of Gio-2.0.gir gathers two texts of
// 2 MB, and took a fifth longer with the buffer let go of from 1 MiB.
struct GatheredText {
  static constexpr std::size_t kKeptBytes = std::size_t{8} << 20;
  std::string& bytes;
  explicit GatheredText(std::string& buffer) : bytes(buffer) { bytes.clear(); }
  ~GatheredText() {
    if (bytes.capacity() > kKeptBytes) std::string().swap(bytes);
  }
};

}  // namespace

// The node's string-value as written: an attribute's value, a text run, or
// the text below an element.
py::str element_text(const PyElement& e) {
  Slice in_place;
  if (xpath::node_string_in_place(*e.table, e.index, in_place)) return text_str(in_place);
  static std::string buffer;
  GatheredText gathered(buffer);
  append_string_value(*e.table, e.index, gathered.bytes);
  return decode_utf8(gathered.bytes);
}

namespace {

// An empty dict with room for `count` entries, so that filling it never
// grows it.
py::dict dict_for(std::size_t count) {
#if PY_VERSION_HEX < 0x030E0000
  PyObject* d = _PyDict_NewPresized(static_cast<Py_ssize_t>(count));
#else
  (void)count;
  PyObject* d = PyDict_New();
#endif
  if (d == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::dict>(d);
}

// How many attributes `element` has, to size its dict. The parser stores
// them at consecutive indices straight after the element, followed by its
// content or else by what follows the element; reading the count off those
// links spares a walk down the chain, whose loads wait for one another.
std::size_t attribute_count(const NodeTable& t, NodeIndex element) {
  const NodeRecord& r = t[element];
  if (r.first_attr == 0) return 0;
  if (t.contiguous_subtrees) {
    // Only a size for the dict: capped, so that a table that broke the
    // layout could never ask for a huge one.
    constexpr std::size_t kMostCounted = std::size_t{1} << 16;
    const NodeIndex after = r.first_child != 0 ? r.first_child : r.next_sibling;
    if (after > r.first_attr) return std::min<std::size_t>(after - r.first_attr, kMostCounted);
  }
  std::size_t count = 0;
  for (NodeIndex a = r.first_attr; a != 0; a = t[a].next_sibling) ++count;
  return count;
}

}  // namespace

// In document order; a repeated name keeps its first place and its last
// value.
py::dict element_attrs(const PyElement& e) {
  const NodeTable& t = *e.table;
  py::dict attrs = dict_for(attribute_count(t, e.index));
  for (NodeIndex a = t[e.index].first_attr; a != 0; a = t[a].next_sibling) {
    py::str value = text_str(node_value(t, a));
    py::str name = name_str(node_name(t[a]));
    if (PyDict_SetItem(attrs.ptr(), name.ptr(), value.ptr()) != 0) throw py::error_already_set();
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
