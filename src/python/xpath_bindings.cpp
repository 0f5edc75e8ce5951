#include <string_view>

#include "python/bindings.h"
#include "xpath/query.h"
#include "xpath/value.h"

namespace brindlex::python {
namespace {

ElementList wrap_nodes(const NodeTable& table, const xpath::NodeList& nodes, const py::object& owner) {
  ElementList list(static_cast<py::ssize_t>(nodes.size()));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    py::object e = make_element(table, nodes[i], owner);
    PyList_SET_ITEM(list.ptr(), static_cast<py::ssize_t>(i), e.release().ptr());
  }
  return list;
}

xpath::NodeList document_query(const PyDocument& doc, TextArg query) {
  return xpath::run_query(doc.table, xpath::NodeList{doc.table.root_index},
                          std::string_view(query.data, query.size));
}

}  // namespace

ElementList document_xpath(const PyDocument& doc, TextArg query) {
  xpath::NodeList nodes = document_query(doc, query);
  return wrap_nodes(doc.table, nodes, document_object(doc));
}

py::str document_xpath_string(const PyDocument& doc, TextArg query) {
  xpath::NodeList nodes = document_query(doc, query);
  if (nodes.empty()) return decode_utf8("", 0);
  return decode_utf8(xpath::node_string(doc.table, nodes.front()));
}

ElementList element_xpath(const PyElement& e, TextArg query) {
  xpath::NodeList nodes =
      xpath::run_element_query(*e.table, e.index, std::string_view(query.data, query.size));
  return wrap_nodes(*e.table, nodes, e.owner);
}

}  // namespace brindlex::python
