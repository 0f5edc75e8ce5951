#include "python/xml_text.h"

#include <atomic>

#include "python/interrupt_watch.h"
#include "python/two_threads.h"
#include "python/utf8_decode.h"
#include "serialize/output_text.h"
#include "serialize/subtree_size.h"

namespace brindlex::python {
namespace {

// Below about this much XML a second thread saves nothing: cutting, starting
// and joining take about a tenth of a millisecond, and two threads running
// at once here slow each other, each half taking well over half the time of
// the whole. A megabyte is written about a tenth faster in two halves.
constexpr std::size_t kParallelMinBytes = std::size_t{3} << 18;

bool worth_two_threads(const NodeTable& table, NodeIndex start) {
  return start != 0 && table[start].kind == kElement &&
         subtree_source_bytes(table, start) >= kParallelMinBytes && usable_cpus() >= 2;
}

// Thrown by the tail half of a split write when the head half was
// interrupted; run_both drops it for the head's exception.
struct HalfAbandoned {};

// The subtree of `start` (none when 0), after the document's prolog and
// before its epilog when `whole_document`.
py::str write_text(XmlWriter& writer, const NodeTable& table, NodeIndex start,
                   bool whole_document) {
  WriteCut cut;
  if (worth_two_threads(table, start)) cut = find_write_cut(table, start);
  if (cut.at == 0) {
    OutputText out;
    watched_without_the_lock(write_may_poll(table), [&](const PollHook& poll) {
      writer.watch(poll);
      if (whole_document) writer.write_prolog(table, out);
      if (start != 0) writer.write_subtree(table, start, out);
      if (whole_document) writer.write_epilog(table, out);
    });
    return decode_utf8(out.data(), out.size());
  }

  // The halves are cut between nodes, so never inside a character.
  const std::size_t head_records = cut.at - start;
  const std::size_t tail_records = subtree_record_count(table, start) - head_records;
  // Each half's output on a cache line of its own: the writers update their
  // output's size on every append, and two sizes sharing a line made the
  // two threads slower together than one alone.
  struct alignas(64) Half {
    OutputText out;
  };
  Half head_half, tail_half;
  OutputText& head = head_half.out;
  OutputText& tail = tail_half.out;
  Utf8Shape head_shape, tail_shape;
  // The head is written on this thread, which watches for interrupts; the
  // tail's writer gives up once the head's has.
  std::atomic<bool> head_stopped{false};
  XmlWriter tail_writer = writer;
  tail_writer.watch([&head_stopped] {
    if (head_stopped.load(std::memory_order_relaxed)) throw HalfAbandoned{};
  });
  writer.watch(watch_for_interrupts());
  {
    UnlockedSection unlocked;
    run_both(
        [&] {
          try {
            head.reserve(head_records * kOutputBytesPerRecord);
            if (whole_document) writer.write_prolog(table, head);
            writer.write_before_cut(table, start, cut, head);
          } catch (...) {
            head_stopped.store(true, std::memory_order_relaxed);
            throw;
          }
          head_shape = measure_utf8(head.data(), head.size());
        },
        [&] {
          tail.reserve(tail_records * kOutputBytesPerRecord);
          tail_writer.write_from_cut(table, cut, tail);
          if (whole_document) tail_writer.write_epilog(table, tail);
          tail_shape = measure_utf8(tail.data(), tail.size());
        });
  }
  py::str text = new_str(join_shapes(head_shape, tail_shape));
  bool head_ok = false, tail_ok = false;
  {
    UnlockedSection unlocked;
    run_both([&] { head_ok = transcode_into(head.data(), head.size(), text.ptr(), 0); },
             [&] {
               tail_ok = transcode_into(tail.data(), tail.size(), text.ptr(), head_shape.code_points);
             });
  }
  if (!head_ok || !tail_ok) {
    // Malformed somewhere: the interpreter's decoder gives the error for the
    // whole text.
    OutputText whole;
    whole.reserve(head.size() + tail.size());
    whole.append(head.data(), head.size());
    whole.append(tail.data(), tail.size());
    return decode_with_interpreter(whole.data(), whole.size());
  }
  return text;
}

}  // namespace

py::str write_subtree_text(XmlWriter writer, const NodeTable& table, NodeIndex start) {
  return write_text(writer, table, start, false);
}

py::str write_document_text(XmlWriter writer, const NodeTable& table) {
  return write_text(writer, table, root_to_write(table), true);
}

}  // namespace brindlex::python
