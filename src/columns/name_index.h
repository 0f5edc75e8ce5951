// Columns by the name they wait for (an attribute's, an element step's),
// found once per name read instead of by comparing every column's name.
// Names usually come in the same order in every row, so the column list of
// the k-th name since the last reset is tried first; a miss costs a hash
// lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brindlex::columns {

class NameIndex {
 public:
  using Columns = std::vector<std::uint32_t>;

  void add(const std::string& name, std::uint32_t column) { by_name_[name].push_back(column); }

  // The next name counts from the first position again.
  void reset() { position_ = 0; }

  // The columns waiting for `name` (a slice of the text, which outlives
  // the index), in the order they were added.
  const Columns& find(const char* name, const char* name_end) {
    const std::string_view key(name, static_cast<std::size_t>(name_end - name));
    const std::size_t position = position_++;
    if (position < guesses_.size() && guesses_[position].name == key) return *guesses_[position].columns;
    const auto found = by_name_.find(std::string(key));
    const Columns* columns = found == by_name_.end() ? &none_ : &found->second;
    if (position < guesses_.size()) {
      guesses_[position] = {key, columns};
    } else if (position == guesses_.size()) {
      guesses_.push_back({key, columns});
    }
    return *columns;
  }

 private:
  struct Guess {
    std::string_view name;
    const Columns* columns;
  };

  std::unordered_map<std::string, Columns> by_name_;
  std::vector<Guess> guesses_;
  std::size_t position_ = 0;
  Columns none_;
};

}  // namespace brindlex::columns
