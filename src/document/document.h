// A parsed document: the source text and the node table built from it.
#pragma once

#include <cstddef>
#include <memory>

#include "document/node_table.h"
#include "document/raw_memory.h"

namespace brindlex {

// Keeps a borrowed source text alive and unchanged until it is released.
using SourceOwner = std::shared_ptr<const void>;

// Owns its source text, or holds the owner of a borrowed one (an immutable
// caller buffer, which spares a copy of the whole input); the table points
// into it, so a PyDocument is never copied or moved after construction.
struct PyDocument {
  ByteBuffer source_text;  // empty when the text is borrowed
  SourceOwner source_owner;
  NodeTable table;  // declared last: released first

  // Takes the bytes over and shreds them.
  explicit PyDocument(ByteBuffer&& text);
  // Shreds `length` bytes at `text`, which `owner` keeps alive and unchanged.
  PyDocument(const char* text, std::size_t length, SourceOwner owner);
  PyDocument(const PyDocument&) = delete;
  PyDocument& operator=(const PyDocument&) = delete;
};

// Copies `length` bytes into a fresh buffer suitable for a PyDocument.
ByteBuffer copy_source(const char* bytes, std::size_t length);

// Reads a whole file. Throws std::runtime_error("Cannot open file: " + path)
// when it cannot be opened and std::runtime_error("Cannot read file: " + path)
// when reading fails part way.
ByteBuffer read_file(const char* path);

// Number of element records in the table.
std::size_t element_count(const NodeTable& table);

}  // namespace brindlex
