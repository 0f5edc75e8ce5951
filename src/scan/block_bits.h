// The first stage of markup reading: each 64-byte block of the input becomes
// one bit mask per byte class (bit i stands for byte i of the block), so that
// the grammar above finds the next "<", the end of a name or the closing
// quote with a shift and a count of trailing zeros instead of a byte loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brindlex::scan {

constexpr std::size_t kBlockBytes = 64;

// The classes of bytes the grammar searches for. kNameByte and kSpaceByte
// follow the parser's byte classes (document/char_class.h) exactly.
enum ByteClass : unsigned {
  kLessThan = 0,    // <
  kGreaterThan,     // >
  kDoubleQuote,     // "
  kSingleQuote,     // '
  kNameByte,        // letters, digits, - . _ : and every byte from 0x80 up
  kSpaceByte,       // tab, line feed, carriage return, space
  kByteClasses,
};

// The masks of one block, indexed by ByteClass.
struct BlockBits {
  std::uint64_t bits[kByteClasses];
};

// The instruction sets classify_blocks can run on, best last (kAvx512:
// AVX-512 F and BW).
enum class VectorUnit { kPortable, kSse2, kAvx2, kAvx512 };

// The vector units, for tests that hold each one the processor has to the
// portable classifier.
constexpr VectorUnit kVectorUnits[] = {VectorUnit::kSse2, VectorUnit::kAvx2, VectorUnit::kAvx512};

// The best unit this processor has; chosen once, at first use.
VectorUnit best_vector_unit();

// Classifies `blocks` whole blocks of 64 bytes starting at `data` into
// out[0 .. blocks), with the best unit this processor has.
void classify_blocks(const char* data, std::size_t blocks, BlockBits* out);

// The same with a given unit, which the processor must have; for tests
// that hold the vector paths to the portable one.
void classify_blocks_with(VectorUnit unit, const char* data, std::size_t blocks, BlockBits* out);

}  // namespace brindlex::scan
