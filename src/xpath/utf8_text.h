// Strings as sequences of characters, as the string functions count them:
// every UTF-8 character is one, whatever its byte length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brindlex::xpath {

// Characters in `s` (bytes that do not continue a multi-byte character).
std::size_t character_count(std::string_view s);

// `s` cut into its characters.
std::vector<std::string_view> characters(std::string_view s);

}  // namespace brindlex::xpath
