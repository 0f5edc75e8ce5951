/*
 * Instantiates the append_escaped loop for text and for attribute values. The std::string forms go
 * through a temporary OutputText, whose bytes are then copied out.
 */
#include "serialize/escape.h"

#include "serialize/escape_scan.h"

namespace brindlex {
namespace {

std::string escape_new(Slice in, void (*append)(OutputText&, const char*, std::size_t)) {
  OutputText out;
  // An eighth extra leaves room for some replacements, 900 bytes for 800; beyond that, append
  // grows the block.
  out.reserve(in.size + in.size / 8);
  append(out, in.data, in.size);
  return out.to_string();
}

}  // namespace

void append_escaped_text(OutputText& out, const char* data, std::size_t size) {
  append_escaped<TextBytes>(out, data, size);
}

void append_escaped_attribute(OutputText& out, const char* data, std::size_t size) {
  append_escaped<AttributeBytes>(out, data, size);
}

void append_escaped_text(std::string& out, const char* data, std::size_t size) {
  // The parameter type of escape_new selects the OutputText overload, so this does not recurse.
  out += escape_new({data, size}, append_escaped_text);
}

void append_escaped_attribute(std::string& out, const char* data, std::size_t size) {
  out += escape_new({data, size}, append_escaped_attribute);
}

std::string escape_text(Slice text) { return escape_new(text, append_escaped_text); }

std::string escape_attribute(Slice value) { return escape_new(value, append_escaped_attribute); }

}  // namespace brindlex
