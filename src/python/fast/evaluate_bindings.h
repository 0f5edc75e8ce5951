// brindlex._fast.evaluate: any XPath 1.0 expression, with variables.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace brindlex::python {

// The value of `expr` from a Document (its root element) or an Element:
// float, str, bool, or a list of Elements for a node-set. `variables` maps
// names to str, int, float or bool values.
pybind11::object evaluate(const pybind11::object& target, const std::string& expr,
                          const pybind11::dict& variables);

}  // namespace brindlex::python
