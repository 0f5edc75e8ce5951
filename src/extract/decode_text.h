// Text as an XML processor reports it: the five predefined entities and
// character references decoded, line ends normalised (CRLF and a lone CR
// become LF). A reference that is unknown or malformed, or names a code
// point XML does not allow, is kept as written.
#pragma once

#include <cstddef>

#include "document/raw_memory.h"

namespace brindlex::extract {

// Character data: references decoded, line ends normalised.
void append_decoded_text(ByteBuffer& out, const char* text, std::size_t size);

// An attribute value: as text, and every literal tab, line end or CRLF pair
// also becomes one space, as attribute-value normalisation asks. A space,
// tab or line end written as a character reference stays what it names.
void append_decoded_attribute(ByteBuffer& out, const char* text, std::size_t size);

// Only line ends normalised: CDATA content, comments and processing
// instructions, which hold no references.
void append_normalised_line_ends(ByteBuffer& out, const char* text, std::size_t size);

}  // namespace brindlex::extract
