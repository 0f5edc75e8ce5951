#include "table_invariants.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace brindlex::testing {
namespace {

class Checker {
 public:
  Checker(const NodeTable& table, std::size_t source_length)
      : t_(table), source_length_(source_length) {}

  std::string run() {
    if (t_.count < 2 || t_.count > t_.capacity) {
      problem("count " + std::to_string(t_.count) + " outside [2, capacity " +
              std::to_string(t_.capacity) + "]");
      return problems_;
    }
    check_reserved();
    walk_list(t_[1].first_child, /*attributes=*/false);
    if (next_expected_ != t_.count && problems_.empty()) {
      problem("records from " + std::to_string(next_expected_) + " to " +
              std::to_string(t_.count - 1) + " are not reachable");
    }
    if (t_.text_buffer.size() != 0) problem("text copied into the text buffer");
    check_root();
    for (std::size_t i = 1; i < t_.long_values.size(); ++i) {
      if (t_.long_values[i - 1].index >= t_.long_values[i].index) problem("long_values unsorted");
    }
    return problems_;
  }

 private:
  void problem(const std::string& what) {
    if (!problems_.empty()) problems_ += "; ";
    problems_ += what;
  }

  void check_reserved() {
    NodeRecord zero;
    std::memset(&zero, 0, sizeof zero);
    if (std::memcmp(&t_.nodes[0], &zero, sizeof zero) != 0) problem("record 0 is not all zero");
    NodeRecord doc = t_.nodes[1];
    doc.first_child = 0;
    if (std::memcmp(&doc, &zero, sizeof zero) != 0) {
      problem("record 1 has fields other than first_child set");
    }
  }

  bool in_source(const char* p, std::size_t n) const {
    return p >= t_.source && p + n <= t_.source + source_length_;
  }

  // Visits the list starting at `first`; false stops the whole walk.
  bool walk_list(NodeIndex first, bool attributes) {
    for (NodeIndex n = first; n != 0; n = t_[n].next_sibling) {
      if (n != next_expected_) {
        problem("met record " + std::to_string(n) + " where " + std::to_string(next_expected_) +
                " was due");
        return false;
      }
      ++next_expected_;
      if (next_expected_ > t_.count) {
        problem("record " + std::to_string(n) + " is beyond count");
        return false;
      }
      const std::uint8_t kind = t_[n].kind;
      if (attributes ? kind != kAttribute : (kind != kElement && !is_character_data(kind))) {
        problem("record " + std::to_string(n) + " of kind " + std::to_string(kind) +
                (attributes ? " in an attribute list" : " in a child list"));
        return false;
      }
      if (kind == kElement && !check_element(n)) return false;
      if (kind == kText) check_text(n);
      if (kind == kCData) check_cdata(n);
      if (kind == kAttribute) check_attribute(n);
    }
    return true;
  }

  bool check_element(NodeIndex n) {
    const NodeRecord& r = t_[n];
    const std::string at = "element " + std::to_string(n);
    if (r.name_len == 0 || !in_source(r.name_ptr, r.name_len)) problem(at + ": name outside source");
    if (r.value_offset != 0 || r.value_len != 0 || r.flags != 0) problem(at + ": value fields set");
    return walk_list(r.first_attr, /*attributes=*/true) &&
           walk_list(r.first_child, /*attributes=*/false);
  }

  void check_attribute(NodeIndex n) {
    const NodeRecord& r = t_[n];
    const std::string at = "attribute " + std::to_string(n);
    if (r.name_len == 0 || !in_source(r.name_ptr, r.name_len)) problem(at + ": name outside source");
    if (r.first_child != 0 || r.first_attr != 0 || r.flags != 0) problem(at + ": stray fields");
    check_saturation(n);
    Slice v = node_value(t_, n);
    if (v.size != 0 && !in_source(v.data, v.size)) problem(at + ": value outside source");
  }

  void check_text(NodeIndex n) {
    const NodeRecord& r = t_[n];
    const std::string at = "text " + std::to_string(n);
    if (r.name_len != 0 || r.first_child != 0 || r.first_attr != 0 || r.flags != 0) {
      problem(at + ": stray fields");
    }
    check_saturation(n);
    Slice v = node_value(t_, n);
    if (v.size == 0) problem(at + ": empty run recorded");
    if (!in_source(v.data, v.size) || v.data != r.name_ptr) {
      problem(at + ": value is not its run of source bytes");
    } else if (v.data < text_end_) {
      problem(at + ": overlaps the text run before it");
    }
    text_end_ = v.data + v.size;
  }

  // The content of a section exactly as it stands: right after "<![CDATA[",
  // up to the first "]]>" or, when there is none, the end of the text.
  void check_cdata(NodeIndex n) {
    static constexpr char kOpen[] = "<![CDATA[";
    static constexpr char kClose[] = "]]>";
    static constexpr std::size_t kOpenLength = sizeof kOpen - 1;
    static constexpr std::size_t kCloseLength = sizeof kClose - 1;
    const NodeRecord& r = t_[n];
    const std::string at = "cdata " + std::to_string(n);
    if (r.name_len != 0 || r.first_child != 0 || r.first_attr != 0 || r.flags != 0) {
      problem(at + ": stray fields");
    }
    check_saturation(n);
    const std::size_t offset = r.value_offset;
    const Slice v = node_value(t_, n);
    if (offset < kOpenLength || offset > source_length_ || r.name_ptr != t_.source + offset ||
        (v.size != 0 && v.data != r.name_ptr) || !in_source(r.name_ptr, v.size)) {
      problem(at + ": value is not its run of source bytes");
      return;
    }
    const char* open = r.name_ptr - kOpenLength;
    const char* end = r.name_ptr + v.size;
    const char* source_end = t_.source + source_length_;
    if (std::memcmp(open, kOpen, kOpenLength) != 0) problem(at + ": not after \"<![CDATA[\"");
    if (open < text_end_) problem(at + ": overlaps the text run before it");
    if (std::search(r.name_ptr, end, kClose, kClose + kCloseLength) != end) {
      problem(at + ": holds \"]]>\"");
    }
    const bool closed = static_cast<std::size_t>(source_end - end) >= kCloseLength &&
                        std::memcmp(end, kClose, kCloseLength) == 0;
    if (!closed && end != source_end) problem(at + ": ends before its \"]]>\"");
    text_end_ = closed ? end + kCloseLength : end;
  }

  void check_saturation(NodeIndex n) {
    const bool saturated = t_[n].value_len == kSaturatedLength;
    bool listed = false;
    for (const LongValue& lv : t_.long_values) {
      if (lv.index == n) listed = lv.length >= kSaturatedLength;
    }
    if (saturated != listed) {
      problem("record " + std::to_string(n) + ": saturated length without its full length");
    }
  }

  void check_root() {
    NodeIndex first_element = 0;
    for (NodeIndex n = t_[1].first_child; n != 0 && problems_.empty(); n = t_[n].next_sibling) {
      if (t_[n].kind == kElement) {
        first_element = n;
        break;
      }
    }
    if (problems_.empty() && t_.root_index != first_element) {
      problem("root_index " + std::to_string(t_.root_index) + ", first top-level element " +
              std::to_string(first_element));
    }
  }

  const NodeTable& t_;
  std::size_t source_length_;
  NodeIndex next_expected_ = 2;
  const char* text_end_ = nullptr;  // end of the last text run or CDATA section seen
  std::string problems_;
};

}  // namespace

std::string table_problems(const NodeTable& table, std::size_t source_length) {
  return Checker(table, source_length).run();
}

}  // namespace brindlex::testing
