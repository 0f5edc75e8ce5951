/*
 * Two presets that differ only in whether the declaration is written; the other settings keep the
 * defaults of WriteOptions.
 */
#include "serialize/write_options.h"

namespace brindlex {

WriteOptions document_write_options(bool pretty) {
  WriteOptions options;
  options.pretty = pretty;
  options.xml_declaration = true;
  return options;
}

WriteOptions element_write_options(bool pretty) {
  WriteOptions options;
  options.pretty = pretty;
  options.xml_declaration = false;
  return options;
}

}  // namespace brindlex
