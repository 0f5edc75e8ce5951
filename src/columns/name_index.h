// Columns by the name they wait for (an attribute's, an element step's),
// found once per name read instead of by comparing every column's name.
// Names usually come in the same order in every row, so the name that
// followed the last one found the time before is tried first: a row that
// lacks a name, or has one more, costs a hash lookup or two, and the names
// after it are guessed right again. A miss costs a hash lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/same_bytes.h"

namespace brindlex::columns {

class NameIndex {
 public:
  using Columns = std::vector<std::uint32_t>;

  NameIndex() { entries_.push_back({}); }  // the start, before any name

  void add(const std::string& name, std::uint32_t column) { entries_[entry_of(name)].columns.push_back(column); }

  // The next name follows none.
  void reset() { last_ = 0; }

  // The columns waiting for `name` (a slice of the text), in the order
  // they were added.
  const Columns& find(const char* name, const char* name_end) {
    const auto size = static_cast<std::size_t>(name_end - name);
    const std::uint32_t next = entries_[last_].next;
    const Entry& guess = entries_[next];
    if (next != 0 && guess.name.size() == size && brindlex::same_bytes(guess.name.data(), name, size)) {
      last_ = next;
      return guess.columns;
    }
    return look_up(name, size);
  }

 private:
  static constexpr std::size_t kMostNames = 4096;

  // A wrong guess: out of line, so that the guess stays small enough to be
  // inlined where names are read.
  __attribute__((noinline)) const Columns& look_up(const char* name, std::size_t size) {
    const auto found = by_name_.find(std::string_view(name, size));
    std::uint32_t entry;
    if (found != by_name_.end()) {
      entry = found->second;
    } else if (entries_.size() < kMostNames) {
      // Names no column waits for are remembered too, up to a point, so
      // that they are guessed as well.
      entry = entry_of(std::string(name, size));
    } else {
      last_ = 0;
      return none_;
    }
    entries_[last_].next = entry;
    last_ = entry;
    return entries_[entry].columns;
  }

  struct Entry {
    std::string_view name;  // one of names_
    Columns columns;
    std::uint32_t next = 0;  // the entry found after this one last time; 0: none yet
  };

  std::uint32_t entry_of(const std::string& name) {
    const auto found = by_name_.find(name);
    if (found != by_name_.end()) return found->second;
    const auto index = static_cast<std::uint32_t>(entries_.size());
    names_.push_back(name);
    entries_.push_back({names_.back(), {}, 0});
    by_name_.emplace(names_.back(), index);
    return index;
  }

  // A deque keeps each name in place, for the entries and the map's keys to
  // view; the entries, read for every name, are a vector.
  std::deque<std::string> names_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string_view, std::uint32_t> by_name_;
  std::uint32_t last_ = 0;
  Columns none_;
};

}  // namespace brindlex::columns
