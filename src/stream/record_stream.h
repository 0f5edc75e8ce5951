// Records of one element name read from text that arrives in pieces, cut
// into chunks of whole records and turned into tables, on worker threads
// when asked, the tables handed out in document order.
//
// With workers, the text is cut into blocks that the workers scan for
// records (scan_block); the calling thread feeds each block's findings to
// the record reader in order, which checks them against the state the
// text before the block leaves and scans the block itself where they do
// not agree, and collects the chunks as pieces of the blocks, which the
// workers copy out. Records, chunks and tables are those of one scan on
// the calling thread, which is what a stream without workers does.
//
// Memory stays bounded: at most `threads + 2` blocks are scanned or
// waiting to be fed at once, and `threads + 2` chunks are being worked on
// (a record larger than a chunk makes its chunk grow to hold it); feed()
// waits for room. Finished tables wait until taken with next().
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "document/raw_memory.h"
#include "extract/extracted_table.h"
#include "stream/chunk_job.h"
#include "stream/chunk_plan.h"
#include "stream/text_pool.h"
#include "stream/record_reader.h"

namespace brindlex::stream {

struct StreamLimits {
  std::size_t batch_records = 65536;   // records per chunk at most
  std::size_t chunk_bytes = 4u << 20;  // and about this much text
  unsigned threads = 0;                // 0: every chunk on the caller's thread
  std::size_t block_bytes = 4u << 20;  // text a worker scans at a time
};

class RecordStream : private RecordHandler {
 public:
  RecordStream(ChunkSettings settings, StreamLimits limits);
  ~RecordStream() override;
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  // Appends text and submits every chunk it completes.
  void feed(const char* data, std::size_t size);
  // Room to write text into in place, then commit() it: the same as feed()
  // of those bytes without copying them (with workers the room is the rest
  // of the block being filled). The caller writes at most `room` bytes at
  // the pointer returned, and commits how many it wrote before any other
  // call on the stream.
  char* space(std::size_t& room);
  void commit(std::size_t written);
  // No more text: submits the last chunk. Bytes of a record left open by the
  // end of the text are counted in truncated_bytes().
  void finish();

  enum class Poll { kTable, kNotReady, kDone };
  // The next table in order. With `wait`, blocks until it is ready (never
  // kNotReady). Rethrows what a worker threw for that chunk.
  Poll next(extract::ExtractedTable& out, bool wait);

  // Ends the worker threads and waits for them; chunks they had not taken
  // are extracted here, and later ones on the caller's thread, so the
  // stream goes on as one with no workers. Call it while no other call on
  // the stream is running.
  void stop_workers();

  std::uint64_t truncated_bytes() const { return truncated_bytes_; }
  // After finish(): the outermost element left open outside the records
  // ("" when the text closed every element it opened).
  const std::string& open_element() const { return reader_.open_element(); }
  std::uint64_t bytes_fed() const { return bytes_fed_; }
  std::uint64_t records() const { return records_; }

 private:
  struct Result {
    extract::ExtractedTable table;
    std::exception_ptr error;
  };
  struct Job {
    std::uint64_t sequence;
    ChunkPlan chunk;
  };
  struct Block {
    SharedText text;
    BlockScan scan;
    std::exception_ptr error;
    bool scanned = false;  // under the mutex
  };

  void on_record(const char* data, std::size_t size, std::uint64_t offset) override;
  void on_block_record(const SharedText& block, std::size_t begin, std::size_t end,
                       std::uint64_t offset) override;
  void count_record();
  void submit_chunk();
  void submit_block();
  // Feeds the scanned blocks at the front to the reader, in order; with
  // `all`, waits for every block submitted.
  void feed_scanned(bool all);
  // The block being filled, scanned here: the workers were stopped.
  void feed_unsubmitted_block();
  void work();
  void join_workers();
  Result run(ChunkPlan& chunk) const;

  const ChunkSettings settings_;
  const StreamLimits limits_;

  RecordReader reader_;
  ChunkPlan chunk_;
  std::shared_ptr<ByteBuffer> block_;  // being filled, with workers
  ByteBuffer scratch_;                 // space() without workers
  bool space_in_block_ = false;        // where space() last pointed
  const std::shared_ptr<TextPool> pool_;  // for blocks and chunks
  bool finished_ = false;
  std::uint64_t truncated_bytes_ = 0;
  std::uint64_t bytes_fed_ = 0;
  std::uint64_t records_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::deque<std::shared_ptr<Block>> blocks_;    // submitted, not yet fed to the reader
  std::deque<std::shared_ptr<Block>> to_scan_;  // submitted, not yet taken by a worker
  std::map<std::uint64_t, Result> done_;
  std::uint64_t submitted_ = 0;  // sequence of the next chunk
  std::uint64_t taken_ = 0;      // sequence of the next table to hand out
  std::size_t working_ = 0;      // submitted and not yet done
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace brindlex::stream
