/*
 * Validates an optional timeout and converts it to an absolute time point.
 */
#include "python/query_run.h"

#include <cmath>

namespace brindlex::python {

namespace py = pybind11;

std::optional<Clock::time_point> deadline_after(std::optional<double> timeout) {
  if (!timeout) return std::nullopt;
  // Written as a negated >= so that NaN, which fails every ordering comparison, is refused too;
  // zero passes.
  if (!(*timeout >= 0) || !std::isfinite(*timeout)) {
    throw py::value_error("timeout must be a non-negative number of seconds");
  }
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*timeout));
}

}  // namespace brindlex::python
