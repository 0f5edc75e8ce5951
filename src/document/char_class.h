#pragma once

#include <array>
#include <cstdint>

namespace brindlex {

constexpr std::uint8_t kSpaceBit = 0x01;
constexpr std::uint8_t kNameStartBit = 0x02;
constexpr std::uint8_t kNameCharBit = 0x04;

// Byte classes of the parser. Bytes 0x80-0xFF count as name bytes so that
// multi-byte UTF-8 names pass through whole without decoding.
constexpr std::array<std::uint8_t, 256> make_char_class() {
  std::array<std::uint8_t, 256> table{};
  for (int c : {0x09, 0x0A, 0x0D, 0x20}) table[c] = kSpaceBit;
  for (int c = 0; c < 256; ++c) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter || c == ':' || c == '_' || c >= 0x80) table[c] = kNameStartBit | kNameCharBit;
    if (c == '-' || c == '.' || (c >= '0' && c <= '9')) table[c] = kNameCharBit;
  }
  return table;
}

inline constexpr std::array<std::uint8_t, 256> kCharClass = make_char_class();

inline bool has_class(char c, std::uint8_t bit) {
  return (kCharClass[static_cast<unsigned char>(c)] & bit) != 0;
}

}  // namespace brindlex
