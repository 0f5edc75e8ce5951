// brindlex._fast.evaluate: any XPath 1.0 expression, with variables.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

namespace brindlex::python {

// The value of `expr` from a Document (its root element) or an Element:
// float, str, bool, or a list of Elements for a node-set. `variables` maps
// names to str, int, float or bool values. Runs off the interpreter lock;
// raises TimeoutError after `timeout` seconds.
pybind11::object evaluate(const pybind11::object& target, const std::string& expr,
                          const pybind11::dict& variables, std::optional<double> timeout);

}  // namespace brindlex::python
