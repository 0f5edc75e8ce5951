// The x86-64 classifiers. SSE2 is part of every x86-64 processor; the AVX2
// and AVX-512 ones are compiled for their units by function attributes
// alone, so the library stays built for baseline x86-64 and picks one at run
// time.
#pragma once

#include "scan/block_bits.h"

#if defined(__x86_64__) && defined(__SSE2__)
#define BRINDLEX_SCAN_X86 1

namespace brindlex::scan {

void classify_sse2(const char* data, std::size_t blocks, BlockBits* out);
void classify_avx2(const char* data, std::size_t blocks, BlockBits* out);
void classify_avx512(const char* data, std::size_t blocks, BlockBits* out);  // F and BW

}  // namespace brindlex::scan

#endif
