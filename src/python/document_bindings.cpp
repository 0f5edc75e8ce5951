#include <cstring>
#include <stdexcept>

#include "python/bindings.h"

namespace brindlex::python {

py::str decode_utf8(const char* data, std::size_t size) {
  PyObject* s = PyUnicode_DecodeUTF8(size ? data : "", static_cast<Py_ssize_t>(size), "strict");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

py::object document_object(const PyDocument& doc) {
  return py::cast(&doc, py::return_value_policy::reference);
}

py::object make_element(const NodeTable& table, NodeIndex index, const py::object& owner) {
  return py::cast(PyElement{&table, index, owner}, py::return_value_policy::move);
}

std::unique_ptr<PyDocument> parse_text(XmlSource xml) {
  return std::make_unique<PyDocument>(std::move(xml.bytes));
}

std::unique_ptr<PyDocument> parse_path(const std::string& path) {
  // A NUL would silently cut the name short and open another file.
  if (std::memchr(path.data(), '\0', path.size()) != nullptr) {
    throw std::runtime_error("Cannot open file: " + path);
  }
  return std::make_unique<PyDocument>(read_file(path.c_str()));
}

PyElement document_root(const PyDocument& doc) {
  return PyElement{&doc.table, doc.table.root_index, document_object(doc)};
}

std::size_t document_element_count(const PyDocument& doc) { return element_count(doc.table); }

}  // namespace brindlex::python
