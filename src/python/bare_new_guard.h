// Keeps Python from making a Document or Element whose native object was
// never constructed.
#pragma once

#include <pybind11/pybind11.h>

namespace brindlex::python {

// `Cls.__new__(Cls)` on a class of the binding library returns an instance
// with no native object behind it, and the first member read on it then
// works on uninitialised memory. CPython accepts `Base.__new__(Cls)` only
// when Cls allocates with the very same function as Base, so giving the class
// an allocation function of its own (which still calls the library's for
// ordinary construction) turns that call into a TypeError. Nothing is added
// to the class's attributes.
void refuse_bare_new(pybind11::handle cls);

}  // namespace brindlex::python
