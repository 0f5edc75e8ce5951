// Columns found by name: whatever the guess, the columns of exactly the name
// read, for names that differ from the guessed one in any byte, and for
// rows that lack names, repeat them or bring unknown ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columns/name_index.h"

namespace brindlex::columns {
namespace {

const NameIndex::Columns& find(NameIndex& index, const std::string& name) {
  return index.find(name.data(), name.data() + name.size());
}

TEST(NameIndex, FindsExactlyTheNameReadWhateverWasGuessed) {
  for (std::size_t size = 1; size <= 20; ++size) {
    const std::string name(size, 'n');
    for (std::size_t at = 0; at < size; ++at) {
      std::string other = name;
      other[at] = 'o';
      NameIndex index;
      index.add(name, 1);
      index.add(other, 2);
      // The guess after the start becomes `name`; `other` must still miss it.
      for (int row = 0; row < 3; ++row) {
        index.reset();
        EXPECT_EQ(find(index, name), (NameIndex::Columns{1}));
        index.reset();
        EXPECT_EQ(find(index, other), (NameIndex::Columns{2})) << size << " " << at;
        index.reset();
        EXPECT_TRUE(find(index, name + "x").empty());
        EXPECT_TRUE(find(index, name.substr(0, size - 1)).empty());
      }
    }
  }
}

TEST(NameIndex, RowsThatLackOrAddNames) {
  NameIndex index;
  index.add("id", 0);
  index.add("name", 1);
  index.add("name", 2);
  index.add("type", 3);
  const std::vector<std::vector<std::string>> rows{
      {"id", "name", "type"}, {"id", "type"}, {"id", "extra", "name", "type"}, {"name", "name"}, {}, {"id", "name", "type"}};
  for (const auto& row : rows) {
    index.reset();
    for (const std::string& name : row) {
      const NameIndex::Columns expected = name == "id"     ? NameIndex::Columns{0}
                                          : name == "name" ? NameIndex::Columns{1, 2}
                                          : name == "type" ? NameIndex::Columns{3}
                                                           : NameIndex::Columns{};
      EXPECT_EQ(find(index, name), expected) << name;
    }
  }
}

}  // namespace
}  // namespace brindlex::columns
