/*
 * Rewrites a Document or Element as indented or compact XML text. The target is checked first,
 * then an XmlWriter fills a native buffer, possibly with the interpreter lock released, and the
 * Python string is made last, once the lock is held again.
 */
#include "python/fast/format_bindings.h"

#include <cstddef>

#include "python/fast/target_object.h"
#include "python/interrupt_watch.h"
#include "python/utf8_decode.h"
#include "serialize/output_text.h"
#include "serialize/write_options.h"
#include "serialize/xml_writer.h"

namespace brindlex::python {
namespace {

namespace py = pybind11;

WriteOptions format_options(WriteOptions options, std::size_t indent) {
  options.reformat = true;
  // One level's indentation as literal spaces: an `indent` of 2 stores two of them.
  options.indent.assign(indent, ' ');
  return options;
}

// A Document with its declaration and the comments and processing
// instructions around its root element, or an Element's subtree.
py::str format_xml(const py::object& target, std::size_t indent, bool compact) {
  const DocumentOrElement checked = as_document_or_element(target);
  // Just one of the two pointers is set, so this flag decides which may be dereferenced below.
  const bool whole_document = checked.document != nullptr;
  const NodeTable& table = whole_document ? checked.document->table : *checked.element->table;
  XmlWriter writer(format_options(
      whole_document ? document_write_options(!compact) : element_write_options(!compact), indent));
  OutputText out;
  watched_without_the_lock(write_may_poll(table), [&](const PollHook& poll) {
    // The hook is handed over before writing starts; without it a long write could not be
    // interrupted.
    writer.watch(poll);
    if (whole_document) {
      writer.write_document(table, out);
    } else {
      writer.write_subtree(table, checked.element->index, out);
    }
  });
  return decode_utf8(out.data(), out.size());
}

}  // namespace

void register_format(py::module_& m) {
  m.def("format_xml", &format_xml, py::arg("target"), py::arg("indent"), py::arg("compact"),
        "A Document or Element as XML whose white space between elements is replaced: "
        "indented by `indent` spaces per level, or none when compact.");
}

}  // namespace brindlex::python
