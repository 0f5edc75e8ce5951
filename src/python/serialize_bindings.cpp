#include <string>
#include <string_view>
#include <vector>

#include "python/bindings.h"
#include "serialize/write_options.h"
#include "serialize/xml_writer.h"
#include "validate/check_well_formed.h"

namespace brindlex::python {

py::str document_to_xml(const PyDocument& doc, bool pretty) {
  OutputText out;
  XmlWriter(document_write_options(pretty)).write_document(doc.table, out);
  return decode_utf8(out.data(), out.size());
}

py::str element_to_xml(const PyElement& e, bool pretty) {
  OutputText out;
  XmlWriter(element_write_options(pretty)).write_subtree(*e.table, e.index, out);
  return decode_utf8(out.data(), out.size());
}

StringList validate_text(TextArg xml) {
  std::vector<std::string> messages = check_well_formed(std::string_view(xml.data, xml.size));
  StringList result;
  for (const std::string& message : messages) result.append(decode_utf8(message));
  return result;
}

}  // namespace brindlex::python
