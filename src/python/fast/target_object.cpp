/*
 * Sorts out which native object stands behind a Python argument, so that callers work with typed
 * pointers or references and a wrong type ends in a TypeError.
 */
#include "python/fast/target_object.h"

#include <string>

namespace brindlex::python {
namespace {

// Passing 3 where a Document is wanted reads "expected a Document, got int".
[[noreturn]] void refuse_type(const char* wanted, const py::object& obj) {
  throw py::type_error(std::string("expected ") + wanted + ", got " +
                       py::str(py::type::handle_of(obj).attr("__name__")).cast<std::string>());
}

}  // namespace

const PyDocument& as_document(const py::object& obj) {
  if (!py::isinstance<PyDocument>(obj)) refuse_type("a Document", obj);
  // Refers into the Python object, so it is valid only while `obj` is alive.
  return obj.cast<const PyDocument&>();
}

DocumentOrElement as_document_or_element(const py::object& obj) {
  DocumentOrElement target;
  if (py::isinstance<PyDocument>(obj)) {
    target.document = &obj.cast<const PyDocument&>();
  } else if (py::isinstance<PyElement>(obj)) {
    target.element = &obj.cast<const PyElement&>();
  } else {
    refuse_type("a Document or an Element", obj);
  }
  return target;
}

}  // namespace brindlex::python
