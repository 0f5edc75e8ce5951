// Recognises entity and character references already present in stored
// text. Values are kept exactly as written in the source, so a reference in
// them is copied out as it stands rather than escaped a second time.
#pragma once

#include <cstddef>

namespace brindlex {

// `at` points at an ampersand before `end`. Returns the length of the
// well-formed reference starting there, ampersand and semicolon included:
// "&" name ";", "&#" decimal digits ";" or "&#x" hex digits ";". A name
// starts with an ASCII letter, '_' or ':' and goes on with ASCII letters,
// digits, '_', '-', '.' or ':'. Returns 0 when no such reference starts there.
std::size_t reference_length(const char* at, const char* end);

}  // namespace brindlex
