#include "python/query_errors.h"
#include "python/fast/stream_bindings.h"

#include <pybind11/stl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/fast/extract_bindings.h"
#include "python/unlocked_section.h"
#include "stream/record_starts.h"
#include "stream/record_stream.h"

namespace brindlex::python {
namespace {

using stream::RecordStream;

// Every stream made here that is alive, so that the interpreter's exit can
// stop their workers. Used only with the interpreter lock held.
std::unordered_set<RecordStream*>& live_streams() {
  // Never deleted, so a stream destroyed late in the process's exit can still erase itself,
  // whatever order statics are destroyed in.
  static auto* streams = new std::unordered_set<RecordStream*>;
  return *streams;
}

// Ties membership of the live set to the object's lifetime, so no caller has to add or remove a
// stream by hand.
class TrackedStream final : public RecordStream {
 public:
  // The base is complete before the pointer is stored, so a base constructor that throws leaves
  // nothing behind in the set.
  TrackedStream(stream::ChunkSettings settings, stream::StreamLimits limits)
      : RecordStream(std::move(settings), limits) {
    live_streams().insert(this);
  }
  // Runs before the base destructor, so the set never holds a stream that is partly destroyed.
  ~TrackedStream() override { live_streams().erase(this); }
};

std::unique_ptr<RecordStream> make_stream(const std::string& record_name,
                                          std::optional<std::vector<std::string>> names,
                                          std::optional<std::vector<std::string>> queries,
                                          bool decode, unsigned threads, std::size_t batch_records,
                                          std::size_t chunk_bytes, std::vector<std::string> lists,
                                          std::size_t block_bytes) {
  stream::ChunkSettings settings;
  settings.record_name = record_name;
  settings.list_columns = std::move(lists);
  settings.form = decode ? extract::TextForm::kDecoded : extract::TextForm::kAsWritten;
  settings.infer_columns = !queries.has_value();
  if (queries) {
    if (!names || names->size() != queries->size()) {
      throw py::value_error("one name per query is needed");
    }
    // Refused before any record is read, as the whole-document path does.
    for (const std::string& query : *queries) parse_or_raise(query, false);
    settings.column_names = std::move(*names);
    settings.column_queries = std::move(*queries);
  }
  stream::StreamLimits limits;
  limits.threads = threads;
  limits.batch_records = batch_records;
  limits.chunk_bytes = chunk_bytes;
  limits.block_bytes = block_bytes;
  if (batch_records == 0 || chunk_bytes == 0 || block_bytes == 0) {
    throw py::value_error("batch sizes must be positive");
  }
  return std::make_unique<TrackedStream>(std::move(settings), limits);
}

template <typename Reader>
void feed(Reader& reader, const py::buffer& data) {
  // Requested while the lock is held, and declared before the unlocked section so that it is
  // destroyed after it: releasing a buffer is a Python call and needs the lock back.
  const py::buffer_info info = data.request();
  // Counts bytes, not items: 4 items of 2 bytes give 8.
  const auto size = static_cast<std::size_t>(info.size * info.itemsize);
  UnlockedSection unlocked;
  reader.feed(static_cast<const char*>(info.ptr), size);
}

// Reads up to `most` bytes of the file `fd` straight into the stream's
// blocks, and returns how many (0 at the end of the file). A read that a
// signal interrupts runs the signal's handler, as a Python read does, and
// goes on unless the handler raised.
std::size_t feed_file(RecordStream& s, int fd, std::size_t most) {
  for (;;) {
    ssize_t got = 0;
    int error = 0;
    {
      UnlockedSection unlocked;
      std::size_t room = 0;
      char* at = s.space(room);
      got = ::read(fd, at, std::min(room, most));
      error = errno;
      s.commit(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    if (got >= 0) return static_cast<std::size_t>(got);
    if (error != EINTR) {
      errno = error;
      PyErr_SetFromErrno(PyExc_OSError);
      throw py::error_already_set();
    }
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
}

// The next table in order, or None: when `wait`, only once every table has
// been taken; otherwise also when the next one is not ready yet.
py::object next_table(RecordStream& s, bool wait) {
  extract::ExtractedTable table;
  RecordStream::Poll poll;
  {
    // The inner scope ends the unlocked section before None or the table's Python objects are
    // made. Waiting with the lock held would stall every other Python thread.
    UnlockedSection unlocked;
    poll = s.next(table, wait);
  }
  if (poll != RecordStream::Poll::kTable) return py::none();
  return table_object(std::move(table));
}

}  // namespace

// Only stops the threads: the streams stay in the set until their own destructors run.
void stop_stream_workers() {
  for (RecordStream* stream : live_streams()) stream->stop_workers();
}

void register_record_stream(py::module_& m) {
  py::class_<RecordStream>(m, "RecordStream",
                           "Records of one element name read from XML fed in pieces.")
      .def(py::init(&make_stream), py::arg("record_name"), py::arg("names"), py::arg("queries"),
           py::arg("decode"), py::arg("threads"), py::arg("batch_records"), py::arg("chunk_bytes"),
           py::arg("lists") = std::vector<std::string>{},
           py::arg("block_bytes") = stream::StreamLimits{}.block_bytes)
      .def("feed", &feed<RecordStream>, py::arg("data"),
           "Append UTF-8 text; runs without the interpreter lock.")
      .def("feed_file", &feed_file, py::arg("fd"), py::arg("most"),
           "Append up to `most` bytes of UTF-8 text read from the file descriptor, read into "
           "the stream's own buffers without the interpreter lock; returns how many (0 at the "
           "end of the file).")
      .def("finish", [](RecordStream& s) {
        UnlockedSection unlocked;
        s.finish();
      }, "No more text will come.")
      .def("next", &next_table, py::arg("wait"),
           "The next table in order as (names, columns, row count), or None.")
      .def_property_readonly("truncated_bytes", &RecordStream::truncated_bytes)
      .def_property_readonly(
          "open_element",
          [](const RecordStream& s) -> py::object {
            const std::string& name = s.open_element();
            if (name.empty()) return py::none();
            // A name of any bytes: shown escaped where it is not UTF-8.
            return py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
                name.data(), static_cast<Py_ssize_t>(name.size()), "backslashreplace"));
          },
          "After finish(): the outermost element the text left open outside the records, "
          "or None.")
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
