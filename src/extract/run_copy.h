// A run of text copied into a column in 16-byte steps while it is checked
// for the bytes decoding changes, instead of a search for them and then a
// library copy: most cells are short and have none. Where a step would read
// past the readable text, or a byte needs decoding, the run goes through
// append_run_text (node_text.h) instead, with the same result.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "document/node_table.h"
#include "document/raw_memory.h"
#include "extract/node_text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace brindlex::extract {

// append_run_text, for a run whose text may be read up to `readable_end`.
inline void append_run_within(ByteBuffer& out, std::uint8_t kind, const char* data, std::size_t size,
                              TextForm form, const char* readable_end) {
#ifdef __SSE2__
  constexpr std::size_t kStep = 16;
  // Longer runs are rare, and the library's copy is faster on them.
  constexpr std::size_t kLongest = 256;
  const std::size_t steps = (size + kStep - 1) / kStep;
  if (size != 0 && size <= kLongest && static_cast<std::size_t>(readable_end - data) >= steps * kStep) {
    const bool decoded = form == TextForm::kDecoded;
    const bool references = decoded && (kind == kText || kind == kAttribute);
    const bool blanks = decoded && kind == kAttribute;
    const std::size_t start = out.size();
    // Grown geometrically, as append() grows it: reserved to fit this run
    // alone, the next run would grow it again, once per cell.
    const std::size_t needed = start + steps * kStep;
    if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
    char* to = out.data() + start;
    for (std::size_t i = 0; i < steps; ++i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i * kStep));
      if (decoded) {
        __m128i hits = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
        if (references) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')));
        if (blanks) {
          hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
          hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
        }
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        const std::size_t left = size - i * kStep;
        if (left < kStep) mask &= (1u << left) - 1u;
        if (mask != 0) {
          // Decoded from the start of the run: nothing of it is kept.
          append_run_text(out, kind, data, size, form);
          return;
        }
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * kStep), bytes);
    }
    out.resize_uninitialized(start + size);
    return;
  }
#endif
  (void)readable_end;
  append_run_text(out, kind, data, size, form);
}

}  // namespace brindlex::extract
