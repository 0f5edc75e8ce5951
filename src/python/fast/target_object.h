// The Document or Element objects the _fast functions work on, checked.
#pragma once

#include <pybind11/pybind11.h>

#include "document/document.h"
#include "python/py_element.h"

namespace brindlex::python {

// Exactly one of the two is set.
struct DocumentOrElement {
  const PyDocument* document = nullptr;
  const PyElement* element = nullptr;
};

// Both raise TypeError "expected ..., got <type name>" for anything else.
const PyDocument& as_document(const pybind11::object& obj);
DocumentOrElement as_document_or_element(const pybind11::object& obj);

}  // namespace brindlex::python
