#include <string>
#include <string_view>
#include <vector>

#include "python/bindings.h"
#include "python/interrupt_watch.h"
#include "python/utf8_decode.h"
#include "python/xml_text.h"
#include "serialize/write_options.h"
#include "serialize/xml_writer.h"
#include "validate/check_well_formed.h"

namespace brindlex::python {

py::str document_to_xml(const PyDocument& doc, bool pretty) {
  return write_document_text(XmlWriter(document_write_options(pretty)), doc.table);
}

py::str element_to_xml(const PyElement& e, bool pretty) {
  return write_subtree_text(XmlWriter(element_write_options(pretty)), *e.table, e.index);
}

// Names in messages are the input's bytes: a `bytes` argument can hold names
// that are not UTF-8, which are shown escaped rather than raised, so that
// the problems of any input are reported.
StringList validate_text(TextArg xml) {
  const std::string_view text(xml.data, xml.size);
  const bool may_poll = text.size() >= kCheckPollBytes;
  std::vector<std::string> messages;
  if (xml.may_change) {
    // A bytearray: another thread could resize it while the lock is away.
    messages = check_well_formed(text, may_poll ? watch_for_interrupts() : PollHook());
  } else {
    messages = watched_without_the_lock(may_poll, [&](const PollHook& poll) { return check_well_formed(text, poll); });
  }
  StringList result;
  for (const std::string& message : messages) result.append(decode_utf8_escaped(message));
  return result;
}

}  // namespace brindlex::python
