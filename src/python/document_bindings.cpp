#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "document/errors.h"
#include "document/shred.h"
#include "python/bindings.h"
#include "python/interrupt_watch.h"
#include "python/two_threads.h"
#include "split_parse/shred_in_two.h"

namespace brindlex::python {

py::object document_object(const PyDocument& doc) {
  return py::cast(&doc, py::return_value_policy::reference);
}

// Made straight into the binding library's instance layout, as its move
// cast would make it, minus the entry in its table of live instances (an
// insertion now and a removal at the end, about a third of the cost of an
// Element). That table only serves to find the Python object of a C++
// pointer cast back to Python, which no code does for Elements: they are
// made here, by value, and read through their argument casts, which do not
// consult it.
py::object make_element(const NodeTable& table, NodeIndex index, const py::object& owner) {
  using Holder = py::class_<PyElement>::holder_type;
  static_assert(std::is_same_v<Holder, std::unique_ptr<PyElement>>,
                "Element instances are laid out for a unique_ptr holder");
  static const py::detail::type_info* const element_type =
      py::detail::get_type_info(typeid(PyElement), /*throw_if_missing=*/true);
  PyTypeObject* type = element_type->type;
  py::object made = py::reinterpret_steal<py::object>(type->tp_alloc(type, 0));
  if (!made) throw py::error_already_set();
  auto* instance = reinterpret_cast<py::detail::instance*>(made.ptr());
  instance->allocate_layout();
  py::detail::value_and_holder slot = instance->get_value_and_holder(element_type);
  // Until the holder exists, the instance frees as an empty one.
  auto* element = new PyElement{&table, index, owner};
  slot.value_ptr() = element;
  instance->owned = true;
  new (std::addressof(slot.holder<Holder>())) Holder(element);
  slot.set_holder_constructed();
  return made;
}

namespace {

// A large text is parsed on two threads where the calling thread may run on
// two CPUs (a caller that runs parses side by side itself, or wants one
// thread, pins the calling thread to one CPU). The parse lets go of the
// interpreter lock before its first poll, and the second thread never
// touches Python.
RunBoth parse_threads(std::size_t length) {
  if (length < kTwoThreadShredBytes || usable_cpus() < 2) return RunBoth();
  return [](const std::function<void()>& first, const std::function<void()>& second) {
    run_both(first, second);
  };
}

}  // namespace

std::unique_ptr<PyDocument> parse_text(XmlSource xml) {
  const std::size_t length = xml.owner ? xml.size : xml.bytes.size();
  const bool may_poll = length >= kShredPollBytes;
  return watched_without_the_lock(may_poll, [&](const PollHook& poll) {
    // Off the lock, the document gets a copy of the owner: should the parse
    // throw, that copy is released without the lock and this one, in `xml`,
    // with it.
    if (xml.owner) {
      return std::make_unique<PyDocument>(xml.data, xml.size, may_poll ? xml.owner : std::move(xml.owner),
                                          poll, parse_threads(xml.size));
    }
    return std::make_unique<PyDocument>(std::move(xml.bytes), poll, parse_threads(length));
  });
}

namespace {

// Raised here rather than through the library's translation of
// std::runtime_error, which passes what() on as a C string: a message would
// end at a NUL in the path, and a path that is not UTF-8 would come out as a
// UnicodeDecodeError. Undecodable bytes read back as os.fsdecode gives them.
[[noreturn]] void raise_file_error(const std::string& message) {
  PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                        "surrogateescape");
  if (text == nullptr) throw py::error_already_set();
  py::set_error(PyExc_RuntimeError, py::reinterpret_steal<py::str>(text));
  throw py::error_already_set();
}

}  // namespace

std::unique_ptr<PyDocument> parse_path(const std::string& path) {
  // A NUL would silently cut the name short and open another file.
  if (std::memchr(path.data(), '\0', path.size()) != nullptr) {
    raise_file_error("Cannot open file: " + path);
  }
  std::string failure;
  std::unique_ptr<PyDocument> doc =
      watched_without_the_lock(true, [&](const PollHook& poll) -> std::unique_ptr<PyDocument> {
        ByteBuffer text;
        try {
          text = read_file(path.c_str(), poll);
        } catch (const FileError& e) {
          failure = e.what();  // raised once the lock is back
          return nullptr;
        }
        return std::make_unique<PyDocument>(std::move(text), poll, parse_threads(text.size()));
      });
  if (!doc) raise_file_error(failure);
  return doc;
}

PyElement document_root(const PyDocument& doc) {
  return PyElement{&doc.table, doc.table.root_index, document_object(doc)};
}

std::size_t document_element_count(const PyDocument& doc) { return element_count(doc.table); }

}  // namespace brindlex::python
