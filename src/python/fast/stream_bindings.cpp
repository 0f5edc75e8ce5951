#include "python/fast/stream_bindings.h"

#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/fast/extract_bindings.h"
#include "stream/record_starts.h"
#include "stream/record_stream.h"

namespace brindlex::python {
namespace {

using stream::RecordStream;

std::unique_ptr<RecordStream> make_stream(const std::string& record_name,
                                          std::optional<std::vector<std::string>> names,
                                          std::optional<std::vector<std::string>> queries,
                                          bool decode, unsigned threads, std::size_t batch_records,
                                          std::size_t chunk_bytes, std::vector<std::string> lists) {
  stream::ChunkSettings settings;
  settings.record_name = record_name;
  settings.list_columns = std::move(lists);
  settings.form = decode ? extract::TextForm::kDecoded : extract::TextForm::kAsWritten;
  settings.infer_columns = !queries.has_value();
  if (queries) {
    if (!names || names->size() != queries->size()) {
      throw py::value_error("one name per query is needed");
    }
    settings.column_names = std::move(*names);
    settings.column_queries = std::move(*queries);
  }
  stream::StreamLimits limits;
  limits.threads = threads;
  limits.batch_records = batch_records;
  limits.chunk_bytes = chunk_bytes;
  if (batch_records == 0 || chunk_bytes == 0) throw py::value_error("batch sizes must be positive");
  return std::make_unique<RecordStream>(std::move(settings), limits);
}

template <typename Reader>
void feed(Reader& reader, const py::buffer& data) {
  const py::buffer_info info = data.request();
  const auto size = static_cast<std::size_t>(info.size * info.itemsize);
  py::gil_scoped_release unlocked;
  reader.feed(static_cast<const char*>(info.ptr), size);
}

// The next table in order, or None: when `wait`, only once every table has
// been taken; otherwise also when the next one is not ready yet.
py::object next_table(RecordStream& s, bool wait) {
  extract::ExtractedTable table;
  RecordStream::Poll poll;
  {
    py::gil_scoped_release unlocked;
    poll = s.next(table, wait);
  }
  if (poll != RecordStream::Poll::kTable) return py::none();
  return table_object(std::move(table));
}

}  // namespace

void register_record_stream(py::module_& m) {
  py::class_<RecordStream>(m, "RecordStream",
                           "Records of one element name read from XML fed in pieces.")
      .def(py::init(&make_stream), py::arg("record_name"), py::arg("names"), py::arg("queries"),
           py::arg("decode"), py::arg("threads"), py::arg("batch_records"), py::arg("chunk_bytes"),
           py::arg("lists") = std::vector<std::string>{})
      .def("feed", &feed<RecordStream>, py::arg("data"),
           "Append UTF-8 text; runs without the interpreter lock.")
      .def("finish", [](RecordStream& s) {
        py::gil_scoped_release unlocked;
        s.finish();
      }, "No more text will come.")
      .def("next", &next_table, py::arg("wait"),
           "The next table in order as (names, columns, row count), or None.")
      .def_property_readonly("truncated_bytes", &RecordStream::truncated_bytes)
      .def_property_readonly("bytes_fed", &RecordStream::bytes_fed)
      .def_property_readonly("records", &RecordStream::records);

  py::class_<stream::RecordStarts>(m, "RecordStarts",
                                   "Where records of one element name start in XML fed in pieces.")
      .def(py::init<std::string, std::vector<std::uint64_t>>(), py::arg("record_name"),
           py::arg("targets"))
      .def("feed", &feed<stream::RecordStarts>, py::arg("data"), "Append UTF-8 text.")
      .def("finish", &stream::RecordStarts::finish,
           "For each target offset, where the first record at or after it starts (the text's "
           "size when none does).");
}

}  // namespace brindlex::python
