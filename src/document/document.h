// A parsed document: the source text and the node table built from it.
#pragma once

#include <cstddef>
#include <memory>

#include "document/node_table.h"
#include "document/raw_memory.h"
#include "poll/poll_hook.h"
#include "split_parse/run_both.h"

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

  // Takes the bytes over and shreds them, calling `poll` as shred does; a
  // large text is parsed on the two threads of `two_threads` when it is set
  // (split_parse/shred_in_two.h), with the same table.
  explicit PyDocument(ByteBuffer&& text, const PollHook& poll = PollHook(),
                      const RunBoth& two_threads = RunBoth());
  // Shreds `length` bytes at `text`, which `owner` keeps alive and unchanged.
  // Should the parse throw, `owner` is released here: a caller for whom that
  // matters keeps a reference of its own.
  PyDocument(const char* text, std::size_t length, SourceOwner owner,
             const PollHook& poll = PollHook(), const RunBoth& two_threads = RunBoth());
  PyDocument(const PyDocument&) = delete;
  PyDocument& operator=(const PyDocument&) = delete;
};

// Copies `length` bytes into a fresh buffer suitable for a PyDocument.
ByteBuffer copy_source(const char* bytes, std::size_t length);

// Reads a whole file. Throws FileError("Cannot open file: " + path) when it
// cannot be opened and FileError("Cannot read file: " + path) when reading
// fails part way. `poll` is called before the file is opened and before each
// read of at most kReadChunkBytes.
ByteBuffer read_file(const char* path, const PollHook& poll = PollHook());

// The most one read asks for, so that a long read can be stopped between two.
constexpr std::size_t kReadChunkBytes = std::size_t{8} << 20;

// Number of element records in the table.
std::size_t element_count(const NodeTable& table);

}  // namespace brindlex
