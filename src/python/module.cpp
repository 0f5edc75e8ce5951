// The _brindlex extension module. Everything is registered here, in one fixed
// order; the bodies live in the *_bindings.cpp files.
#include <pybind11/pybind11.h>

#include "python/bare_new_guard.h"
#include "python/bindings.h"
#include "python/helper_thread.h"
#include "python/unlocked_section.h"

namespace py = pybind11;
using namespace brindlex;
using namespace brindlex::python;

PYBIND11_MODULE(_brindlex, m) {
  m.doc() = "Brindlex: High-performance XML parser for Python";

  // Both classes are declared before a method is bound, so that a generated signature mentioning
  // either one can show its Python name.
  py::class_<PyDocument> document(m, "Document");
  py::class_<PyElement> element(m, "Element");
  refuse_bare_new(document);
  refuse_bare_new(element);

  // Document(xml) and parse(xml) share one function, so they accept and refuse the same text.
  // Element is given no constructor: calling it from Python raises TypeError.
  document.def(py::init(&parse_text), py::arg("xml"));
  document.def_property_readonly("root", &document_root);
  // Bound without py::arg, so the query can be passed only by position; `pretty` below is named
  // and works as a keyword.
  document.def("xpath", &document_xpath);
  document.def("xpath_string", &document_xpath_string);
  document.def("to_xml", &document_to_xml, py::arg("pretty") = true);
  document.def_property_readonly("element_count", &document_element_count);

  // These properties have no setter, so assigning to one raises AttributeError.
  element.def_property_readonly("name", &element_name);
  element.def_property_readonly("text", &element_text);
  element.def_property_readonly("attrs", &element_attrs);
  element.def_property_readonly("children", &element_children);
  element.def("attr", &element_attr);
  element.def("xpath", &element_xpath);
  element.def("to_xml", &element_to_xml, py::arg("pretty") = true);
  element.def("__repr__", &element_repr);

  // The module functions name their arguments, which makes those names part of the Python
  // interface: renaming one breaks keyword callers.
  m.def("parse", &parse_text, py::arg("xml"), "Parse an XML string into a Document.");
  m.def("parse_file", &parse_path, py::arg("path"), "Parse an XML file into a Document.");
  m.def("validate", &validate_text, py::arg("xml"), "Check well-formedness of an XML string.");

  // Registers a function with atexit; the module itself gains no member.
  stop_at_exit(m, stop_helper);
}
