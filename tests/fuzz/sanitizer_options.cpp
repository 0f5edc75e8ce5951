// Run-time defaults of the sanitizers for every fuzz target; ASAN_OPTIONS
// still overrides them.
//
// Freed memory waits in AddressSanitizer's quarantine before it is reused, so
// that late uses of it are caught. The default quarantine of 256 MB fills
// within seconds at thousands of units per second and then dominates the
// resident memory. The targets keep no state between units, so a use after
// free can only touch memory freed by the same unit, which stays far below
// this size.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }
