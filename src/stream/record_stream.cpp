/*
 * Packs the records of the fed text into chunks and turns each chunk into a table, on worker
 * threads or, without any, on the thread that submits it. A chunk gets a sequence number when
 * submitted; workers may finish out of order, but next() hands results out by that number. The
 * mutex guards the queue and the results while workers run, and changed_ wakes the submitter, the
 * workers and next().
 */
#include "stream/record_stream.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace brindlex::stream {

RecordStream::RecordStream(ChunkSettings settings, StreamLimits limits)
    : settings_(std::move(settings)), limits_(limits), reader_(settings_.record_name) {
  // Checked before any thread starts, because destroying a joinable std::thread while the
  // constructor throws would end the process.
  if (limits_.batch_records == 0 || limits_.chunk_bytes == 0) {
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
  // A worker ends between chunks, so what is left in the queue was never
  // started.
  for (Job& job : jobs_) {
    // These chunks are run here because next() hands out results without gaps in the sequence.
    done_.emplace(job.sequence, run(job.chunk));
    --working_;
  }
  jobs_.clear();
}

void RecordStream::feed(const char* data, std::size_t size) {
  if (finished_) throw std::logic_error("feed() after finish()");
  bytes_fed_ += size;
  reader_.feed(data, size, *this);
}

void RecordStream::finish() {
  if (finished_) return;
  truncated_bytes_ = reader_.finish(*this);
  // The last chunk must be submitted before finished_ is set, or next() could report kDone ahead
  // of it.
  if (chunk_records_ != 0) submit_chunk();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

void RecordStream::on_record(const char* data, std::size_t size, std::uint64_t /*offset*/) {
  // Room for a whole chunk at once spares the copies of growing into it;
  // a chunk of a few small records takes only about what they need.
  if (chunk_.capacity() == 0) {
    std::size_t expected = limits_.chunk_bytes;
    // Dividing avoids an overflow in size * batch_records. With chunk_bytes 1000000, batch_records
    // 50 and a first record of 100 bytes, 50 is below 10000, so 5000 bytes are expected.
    if (size != 0 && limits_.batch_records < limits_.chunk_bytes / size) {
      expected = size * limits_.batch_records;
    }
    chunk_.reserve(expected + (64u << 10));
  }
  chunk_.append(data, size);
  ++records_;
  // The limits are tested after the append, so a chunk may exceed chunk_bytes by part of its last
  // record.
  if (++chunk_records_ >= limits_.batch_records || chunk_.size() >= limits_.chunk_bytes) {
    submit_chunk();
  }
}

// An exception is stored rather than thrown, since one leaving a worker thread would end the
// process. next() rethrows it when the chunk's turn comes.
RecordStream::Result RecordStream::run(const ByteBuffer& chunk) const {
  Result result;
  try {
    result.table = extract_chunk(chunk, settings_);
  } catch (...) {
    result.error = std::current_exception();
  }
  return result;
}

void RecordStream::submit_chunk() {
  ByteBuffer chunk = std::move(chunk_);
  chunk_ = ByteBuffer();
  chunk_records_ = 0;
  if (workers_.empty()) {
    Result result = run(chunk);
    std::lock_guard<std::mutex> lock(mutex_);
    done_.emplace(submitted_++, std::move(result));
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // Holds the feeding thread back while two chunks per worker are queued or running, which limits
  // the text held in memory: with 4 workers it waits at 8.
  changed_.wait(lock, [this] { return working_ < 2 * workers_.size(); });
  jobs_.push_back(Job{submitted_++, std::move(chunk)});
  ++working_;
  lock.unlock();
  changed_.notify_all();
}

void RecordStream::work() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Result result = run(job.chunk);
    job.chunk = ByteBuffer();  // free the text before waiting for the lock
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
