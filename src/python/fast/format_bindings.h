// brindlex._fast.format_xml: a document or element written back with its
// layout replaced rather than added to.
#pragma once

#include <pybind11/pybind11.h>

namespace brindlex::python {

void register_format(pybind11::module_& m);

}  // namespace brindlex::python
