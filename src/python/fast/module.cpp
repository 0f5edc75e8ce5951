// brindlex._fast: values and tables straight from a parsed document's node
// table, with no Element object per node.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "python/fast/evaluate_bindings.h"
#include "python/fast/extract_bindings.h"
#include "python/fast/format_bindings.h"
#include "python/fast/owned_buffer.h"
#include "python/fast/query_check_bindings.h"
#include "python/fast/stream_bindings.h"
#include "python/helper_thread.h"
#include "python/unlocked_section.h"

namespace py = pybind11;
using namespace brindlex::python;

namespace {

// This module's threads: the stream workers, and its own helper thread
// (tables read on two threads), which is not _brindlex's.
void stop_threads() {
  // This walks the set of live streams, which is used only under the interpreter lock, so the lock
  // must be held here.
  stop_stream_workers();
  // Blocks until the helper's thread has left its loop. A job already handed over is run to its
  // end first, because the thread acts on the stop only when no job is waiting.
  stop_helper();
}

}  // namespace

PYBIND11_MODULE(_fast, m) {
  m.doc() = "Native extraction of values and string columns from Brindlex documents, "
          "streamed records, strict query checking, and formatting.";
  // The Document and Element types are registered by _brindlex.
  py::module_::import("_brindlex");
  register_owned_buffer(m);
  // Its streams are the ones whose workers stop_threads ends.
  register_record_stream(m);
  register_query_check(m);
  m.def("evaluate", &evaluate, py::arg("target"), py::arg("expr"), py::arg("variables"),
        py::arg("timeout") = py::none(),
        "The value of an XPath 1.0 expression from a Document or Element: float, str, bool "
        "or a list of Elements.");
  stop_at_exit(m, stop_threads);
  register_format(m);
  m.def("node_values", &node_values, py::arg("target"), py::arg("query"), py::arg("decode") = false,
        py::arg("timeout") = py::none(),
        "The string value of every node the query selects from a Document or Element.");
  // pybind11 converts the default for `lists` to a Python object right here, at import, which
  // needs the converters of pybind11/stl.h.
  m.def("record_columns", &record_columns, py::arg("document"), py::arg("rows"),
        py::arg("decode") = false, py::arg("lists") = std::vector<std::string>{},
        py::arg("timeout") = py::none(),
        "The inferred record columns of the rows a query selects: (names, columns, row count).");
  // `names` and `queries` are taken as py::list, so a tuple is refused with TypeError, whereas
  // `lists` becomes a vector and accepts other sequences of strings too.
  m.def("query_columns", &query_columns, py::arg("document"), py::arg("rows"), py::arg("names"),
        py::arg("queries"), py::arg("decode") = false, py::arg("lists") = std::vector<std::string>{},
        py::arg("timeout") = py::none(),
        "One column per relative query over the rows a query selects: (names, columns, row count).");
  // `names` and `queries` have no default, so a caller must pass None explicitly. None arrives as
  // an empty optional, which keeps it distinct from an empty list.
  m.def("direct_columns", &direct_columns, py::arg("source"), py::arg("rows"), py::arg("names"),
        py::arg("queries"), py::arg("decode") = false, py::arg("lists") = std::vector<std::string>{},
        py::arg("timeout") = py::none(),
        "The table of record_columns or query_columns read straight from UTF-8 bytes or the path "
        "of a UTF-8 file, without parsing it into a document; None when it must be parsed.");
}
