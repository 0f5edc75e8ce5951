// Bodies of the module's bindings; registration order lives in module.cpp.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/typing.h>

#include <cstddef>
#include <memory>
#include <string>

#include "document/document.h"
#include "python/py_element.h"
#include "python/text_arg.h"

namespace brindlex::python {

using ElementList = py::typing::List<PyElement>;
using StringList = py::typing::List<py::str>;

// If `xml` has an owner, the document is built over xml.data and is handed that owner; otherwise
// it takes over xml.bytes.
std::unique_ptr<PyDocument> parse_text(XmlSource xml);
// A path containing a NUL is refused before any file is opened, and a failed read is raised as
// RuntimeError.
std::unique_ptr<PyDocument> parse_path(const std::string& path);
// The element's owner is the Python object of `doc`, looked up by address, so `doc` must already
// belong to one.
PyElement document_root(const PyDocument& doc);
std::size_t document_element_count(const PyDocument& doc);

ElementList document_xpath(const PyDocument& doc, TextArg query);
py::str document_xpath_string(const PyDocument& doc, TextArg query);
ElementList element_xpath(const PyElement& e, TextArg query);

py::str element_name(const PyElement& e);
py::str element_text(const PyElement& e);
py::dict element_attrs(const PyElement& e);
ElementList element_children(const PyElement& e);
py::str element_attr(const PyElement& e, TextArg name);
py::str element_repr(const PyElement& e);

py::str document_to_xml(const PyDocument& doc, bool pretty);
py::str element_to_xml(const PyElement& e, bool pretty);
StringList validate_text(TextArg xml);

}  // namespace brindlex::python
