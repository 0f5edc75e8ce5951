// brindlex._fast.RecordStream: records read from text fed in pieces.
#pragma once

#include <pybind11/pybind11.h>

namespace brindlex::python {

void register_record_stream(pybind11::module_& m);

// Stops the worker threads of every stream alive (at interpreter exit).
void stop_stream_workers();

}  // namespace brindlex::python
