/*
 * Turns 64-byte blocks into one bit mask per byte class, through a classifier picked for the
 * processor. The choice is made at the first classify_blocks call and kept in function-local
 * statics, whose initialisation is thread-safe. The portable path looks each byte up in a table
 * built at compile time.
 */
#include "scan/block_bits.h"

#include <array>

#include "document/char_class.h"
#include "scan/block_bits_x86.h"

namespace brindlex::scan {
namespace {

// Bit c of kPortableClasses[b] says whether byte b is in ByteClass c.
constexpr std::array<std::uint8_t, 256> make_portable_classes() {
  // A byte may hold several class bits; '<' sets bit 0, giving 0x01, and a space sets bit 5,
  // giving 0x20.
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    std::uint8_t bits = 0;
    if (b == '<') bits |= 1u << kLessThan;
    if (b == '>') bits |= 1u << kGreaterThan;
    if (b == '"') bits |= 1u << kDoubleQuote;
    if (b == '\'') bits |= 1u << kSingleQuote;
    if (kCharClass[b] & kNameCharBit) bits |= 1u << kNameByte;
    if (kCharClass[b] & kSpaceBit) bits |= 1u << kSpaceByte;
    table[b] = bits;
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kPortableClasses = make_portable_classes();

void classify_portable(const char* data, std::size_t blocks, BlockBits* out) {
  for (std::size_t k = 0; k < blocks; ++k) {
    BlockBits block{};
    const char* p = data + k * kBlockBytes;
    for (unsigned i = 0; i < kBlockBytes; ++i) {
      // Where char is signed, bytes from 0x80 up would index before the table without this cast.
      const std::uint8_t classes = kPortableClasses[static_cast<unsigned char>(p[i])];
      for (unsigned c = 0; c < kByteClasses; ++c) {
        // Widened to 64 bits before the shift, as i reaches 63. A '<' at byte 5 sets 0x20 in
        // bits[kLessThan].
        block.bits[c] |= static_cast<std::uint64_t>((classes >> c) & 1u) << i;
      }
    }
    out[k] = block;
  }
}

using Classifier = void (*)(const char*, std::size_t, BlockBits*);

Classifier classifier_for(VectorUnit unit) {
  switch (unit) {
#ifdef BRINDLEX_SCAN_X86
    case VectorUnit::kAvx512:
      return classify_avx512;
    case VectorUnit::kAvx2:
      return classify_avx2;
    case VectorUnit::kSse2:
      return classify_sse2;
#endif
    default:
      return classify_portable;
  }
}

VectorUnit detect_vector_unit() {
#ifdef BRINDLEX_SCAN_X86
  __builtin_cpu_init();
  // Tested from widest to narrowest, so the first match wins. The AVX-512 classifier is compiled
  // for both features, so both must be present.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return VectorUnit::kAvx512;
  if (__builtin_cpu_supports("avx2")) return VectorUnit::kAvx2;
  return VectorUnit::kSse2;
#else
  return VectorUnit::kPortable;
#endif
}

}  // namespace

VectorUnit best_vector_unit() {
  static const VectorUnit unit = detect_vector_unit();
  return unit;
}

void classify_blocks(const char* data, std::size_t blocks, BlockBits* out) {
  static const Classifier classify = classifier_for(best_vector_unit());
  classify(data, blocks, out);
}

// Looks the classifier up on every call, leaving the cached choice of classify_blocks untouched.
void classify_blocks_with(VectorUnit unit, const char* data, std::size_t blocks, BlockBits* out) {
  classifier_for(unit)(data, blocks, out);
}

}  // namespace brindlex::scan
