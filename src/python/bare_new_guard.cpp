#include "python/bare_new_guard.h"

namespace brindlex::python {
namespace {

// The library's allocation function, shared by all its classes.
newfunc library_new = nullptr;

PyObject* allocate_instance(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return library_new(type, args, kwargs);
}

}  // namespace

void refuse_bare_new(pybind11::handle cls) {
  auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  if (type->tp_new == allocate_instance) return;
  library_new = type->tp_new;
  type->tp_new = allocate_instance;
  PyType_Modified(type);
}

}  // namespace brindlex::python
