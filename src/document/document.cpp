/*
 * Gathers XML text and builds a node table over it. `read_file` and `copy_source` return a filled
 * buffer that the first constructor can take over, while the second parses borrowed bytes in
 * place. Both constructors pass the poll hook and the two-thread runner on to `shred_large`.
 */
#include "document/document.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/errors.h"
#include "document/shred.h"
#include "split_parse/shred_in_two.h"

namespace brindlex {

PyDocument::PyDocument(ByteBuffer&& text, const PollHook& poll, const RunBoth& two_threads)
    : source_text(std::move(text)) {
  // `text` has been moved from by now, so the parse reads the member.
  table = shred_large(source_text.data(), source_text.size(), poll, two_threads);
}

PyDocument::PyDocument(const char* text, std::size_t length, SourceOwner owner,
                       const PollHook& poll, const RunBoth& two_threads)
    : source_owner(std::move(owner)) {
  table = shred_large(text, length, poll, two_threads);
}

ByteBuffer copy_source(const char* bytes, std::size_t length) {
  check_source_size(length);
  ByteBuffer buffer;
  buffer.reserve(length);
  buffer.append(bytes, length);
  return buffer;
}

namespace {

struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

}  // namespace

ByteBuffer read_file(const char* path, const PollHook& poll) {
  // Opening a pipe waits for its writer.
  if (poll) poll();
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError(std::string("Cannot open file: ") + path);
  FileCloser closer{fd};

  struct stat info {};
  std::size_t expected = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    check_source_size(static_cast<std::uint64_t>(info.st_size));
    expected = static_cast<std::size_t>(info.st_size);
  }

  // Read until end of file: the size is only a hint (pipes, growing files).
  ByteBuffer buffer;
  // With the spare byte, a 100-byte file leaves room for the read that reports its end, without
  // doubling. It also keeps the capacity above zero for a pipe: a read with no room returns 0,
  // which would pass for the end.
  buffer.reserve(expected + 1);
  for (;;) {
    if (buffer.size() == buffer.capacity()) buffer.reserve(buffer.capacity() * 2);
    if (poll) poll();
    const std::size_t room = std::min(buffer.capacity() - buffer.size(), kReadChunkBytes);
    ssize_t got = ::read(fd, buffer.data() + buffer.size(), room);
    if (got == 0) break;
    if (got < 0) {
      // The retry goes through `poll` again, so an interrupted read can still be stopped.
      if (errno == EINTR) continue;
      throw FileError(std::string("Cannot read file: ") + path);
    }
    buffer.resize_uninitialized(buffer.size() + static_cast<std::size_t>(got));
    // A pipe or a growing file can exceed the limit after the check on the reported size.
    check_source_size(buffer.size());
  }
  return buffer;
}

std::size_t element_count(const NodeTable& table) {
  std::size_t n = 0;
  for (std::uint64_t i = 0; i < table.count; ++i) n += table.nodes[i].kind == kElement;
  return n;
}

}  // namespace brindlex
