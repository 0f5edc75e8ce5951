#include "stream/record_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "extract/utf8_check.h"

namespace brindlex::stream {

RecordStream::RecordStream(ChunkSettings settings, StreamLimits limits)
    : settings_(std::move(settings)),
      limits_(limits),
      reader_(settings_.record_name),
      // Enough for the buffers in flight at once: the block being filled,
      // threads + 2 blocks scanned or waiting, the blocks the threads + 2
      // chunks at work still hold (two each at most, unless a record spans
      // more), and the texts of the chunks gathered meanwhile.
      pool_(std::make_shared<TextPool>(4 * std::size_t{limits.threads} + 8)) {
  if (limits_.batch_records == 0 || limits_.chunk_bytes == 0 || limits_.block_bytes == 0) {
    throw std::invalid_argument("batch sizes must be positive");
  }
  for (unsigned i = 0; i < limits_.threads; ++i) workers_.emplace_back([this] { work(); });
}

RecordStream::~RecordStream() { join_workers(); }

void RecordStream::join_workers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so that a worker about to wait can't miss the change.
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void RecordStream::stop_workers() {
  join_workers();
  // A worker ends between jobs, so what is left in the queues was never
  // started.
  for (const std::shared_ptr<Block>& block : to_scan_) {
    block->scan = scan_block(block->text->data(), block->text->size(), settings_.record_name);
    block->scanned = true;
  }
  to_scan_.clear();
  for (Job& job : jobs_) {
    done_.emplace(job.sequence, run(job.chunk));
    --working_;
  }
  jobs_.clear();
}

void RecordStream::feed(const char* data, std::size_t size) {
  if (finished_) throw std::logic_error("feed() after finish()");
  if (workers_.empty()) {
    bytes_fed_ += size;
    // What the workers left (stop_workers) comes first.
    feed_scanned(true);
    feed_unsubmitted_block();
    reader_.feed(data, size, *this);
    return;
  }
  while (size != 0) {
    std::size_t room = 0;
    char* at = space(room);
    const std::size_t take = std::min(size, room);
    std::memcpy(at, data, take);
    data += take;
    size -= take;
    commit(take);
  }
  feed_scanned(false);
}

char* RecordStream::space(std::size_t& room) {
  if (finished_) throw std::logic_error("feed() after finish()");
  space_in_block_ = !workers_.empty();
  if (!space_in_block_) {
    // Text read here is fed as it comes, a piece at a time.
    if (scratch_.capacity() == 0) scratch_.reserve(1u << 20);
    room = scratch_.capacity();
    return scratch_.data();
  }
  if (!block_) block_ = pooled_buffer(pool_, limits_.block_bytes);
  // The block's capacity is at least block_bytes: its bytes past size()
  // are the caller's to write until commit() counts them in.
  room = limits_.block_bytes - block_->size();
  return block_->data() + block_->size();
}

void RecordStream::commit(std::size_t written) {
  if (!space_in_block_) {
    if (written != 0) feed(scratch_.data(), written);
    return;
  }
  space_in_block_ = false;
  bytes_fed_ += written;
  block_->resize_uninitialized(block_->size() + written);
  if (block_->size() >= limits_.block_bytes) {
    submit_block();
  } else if (block_->size() == 0) {
    block_.reset();  // nothing came: no empty block to scan
  }
  feed_scanned(false);
}

void RecordStream::submit_block() {
  auto block = std::make_shared<Block>();
  block->text = std::move(block_);
  block_.reset();
  for (;;) {
    feed_scanned(false);
    std::unique_lock<std::mutex> lock(mutex_);
    if (blocks_.size() < workers_.size() + 2) {
      blocks_.push_back(block);
      to_scan_.push_back(std::move(block));
      break;
    }
    changed_.wait(lock, [this] { return blocks_.front()->scanned; });
  }
  changed_.notify_all();
}

void RecordStream::feed_scanned(bool all) {
  for (;;) {
    std::shared_ptr<Block> block;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (blocks_.empty()) return;
      if (!blocks_.front()->scanned) {
        if (!all) return;
        changed_.wait(lock, [this] { return blocks_.front()->scanned; });
      }
      block = std::move(blocks_.front());
      blocks_.pop_front();
    }
    changed_.notify_all();
    if (block->error) std::rethrow_exception(block->error);
    reader_.feed_block(block->text, block->scan, *this);
  }
}

void RecordStream::feed_unsubmitted_block() {
  if (!block_) return;
  const std::shared_ptr<ByteBuffer> block = std::move(block_);
  reader_.feed(block->data(), block->size(), *this);
}

void RecordStream::finish() {
  if (finished_) return;
  if (block_ && !workers_.empty()) submit_block();
  feed_scanned(true);
  feed_unsubmitted_block();
  truncated_bytes_ = reader_.finish(*this);
  if (chunk_.records != 0) submit_chunk();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

void RecordStream::on_record(const char* data, std::size_t size, std::uint64_t /*offset*/) {
  // Room for a whole chunk at once spares the copies of growing into it;
  // a chunk of a few small records takes only about what they need. With
  // workers only the records that span two blocks are copied here.
  if (chunk_.copied.capacity() == 0 && workers_.empty()) {
    std::size_t expected = limits_.chunk_bytes;
    if (size != 0 && limits_.batch_records < limits_.chunk_bytes / size) {
      expected = size * limits_.batch_records;
    }
    chunk_.copied = pool_->take(expected + (64u << 10));
  }
  add_copy(chunk_, data, size);
  count_record();
}

void RecordStream::on_block_record(const SharedText& block, std::size_t begin, std::size_t end,
                                   std::uint64_t /*offset*/) {
  add_piece(chunk_, block, begin, end);
  count_record();
}

void RecordStream::count_record() {
  ++records_;
  if (chunk_.records >= limits_.batch_records || chunk_.bytes >= limits_.chunk_bytes) {
    submit_chunk();
  }
}

RecordStream::Result RecordStream::run(ChunkPlan& chunk) const {
  Result result;
  try {
    if (const ChunkPlan::Piece* run = one_run(chunk)) {
      // Records with nothing between them, in one block: no copy.
      result.table = extract_chunk(run->text->data() + run->begin, run->size, settings_);
    } else {
      ByteBuffer text = gather(chunk, *pool_);
      result.table = extract_chunk(text.data(), text.size(), settings_);
      pool_->give(std::move(text));
    }
    // Checked here, on the worker, rather than by the thread that takes
    // the table; a column that fails is left for that thread to find the
    // cell of and report.
    if (!result.table.utf8_checked) result.table.utf8_checked = extract::all_utf8(result.table);
  } catch (...) {
    result.error = std::current_exception();
  }
  return result;
}

void RecordStream::submit_chunk() {
  ChunkPlan chunk = std::move(chunk_);
  chunk_ = ChunkPlan();
  if (workers_.empty()) {
    Result result = run(chunk);
    std::lock_guard<std::mutex> lock(mutex_);
    done_.emplace(submitted_++, std::move(result));
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return working_ < workers_.size() + 2; });
  jobs_.push_back(Job{submitted_++, std::move(chunk)});
  ++working_;
  lock.unlock();
  changed_.notify_all();
}

void RecordStream::work() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || !to_scan_.empty() || !jobs_.empty(); });
    if (stopping_) return;
    // Scans first: the calling thread waits for them in order, and the
    // chunks they make.
    if (!to_scan_.empty()) {
      std::shared_ptr<Block> block = std::move(to_scan_.front());
      to_scan_.pop_front();
      lock.unlock();
      BlockScan scan;
      std::exception_ptr error;
      try {
        scan = scan_block(block->text->data(), block->text->size(), settings_.record_name);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      block->scan = std::move(scan);
      block->error = error;
      block->scanned = true;
      lock.unlock();
      changed_.notify_all();
      continue;
    }
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Result result = run(job.chunk);
    job.chunk = ChunkPlan();  // free the text before waiting for the lock
    lock.lock();
    done_.emplace(job.sequence, std::move(result));
    --working_;
    lock.unlock();
    changed_.notify_all();
  }
}

RecordStream::Poll RecordStream::next(extract::ExtractedTable& out, bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    auto ready = done_.find(taken_);
    if (ready != done_.end()) {
      Result result = std::move(ready->second);
      done_.erase(ready);
      // Advanced before the rethrow, so the call after a failed chunk goes on to the next one.
      ++taken_;
      lock.unlock();
      if (result.error) std::rethrow_exception(result.error);
      out = std::move(result.table);
      return Poll::kTable;
    }
    if (finished_ && taken_ == submitted_) return Poll::kDone;
    if (!wait) return Poll::kNotReady;
    if (!finished_ && taken_ == submitted_) {
      // Nothing submitted is left and more text may come: waiting would
      // never end.
      return Poll::kNotReady;
    }
    changed_.wait(lock);
  }
}

}  // namespace brindlex::stream
