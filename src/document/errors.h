#pragma once

#include <stdexcept>
#include <string>

namespace brindlex {

// A source text too large for the table's 32-bit offsets. Derives from
// std::length_error, which the Python layer reports as ValueError.
struct SourceTooLarge : std::length_error {
  explicit SourceTooLarge(const std::string& what) : std::length_error(what) {}
};

// A file that cannot be opened or read; the message holds its path.
struct FileError : std::runtime_error {
  explicit FileError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace brindlex
