/*
 * Checks a node table against the source text it was parsed from and returns the problems found as
 * one string, empty when there are none. A single preorder walk from record 1 demands that records
 * be met in index order, which proves order and reachability together, and hands each record to a
 * check for its kind. The walk carries two cursors: the index due next, and the end of the last
 * stretch of source claimed by character data, a comment or an instruction. A broken link or a
 * wrong kind stops the walk, while a bad field is noted and the walk goes on. The root check comes
 * after the walk because it follows the same links.
 */
#include "table_invariants.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "document/char_class.h"

namespace brindlex::testing {
namespace {

// Good for one run() only, since the cursors and the problem text are not reset. It keeps a
// reference to the table, which must outlive it.
class Checker {
 public:
  Checker(const NodeTable& table, std::size_t source_length)
      : t_(table), source_length_(source_length) {}

  std::string run() {
    // Returns at once, because the later checks read records 0 and 1 and use `count` as the bound
    // for every index.
    if (t_.count < 2 || t_.count > t_.capacity) {
      problem("count " + std::to_string(t_.count) + " outside [2, capacity " +
              std::to_string(t_.capacity) + "]");
      return problems_;
    }
    check_reserved();
    walk_list(t_[1].first_child, /*attributes=*/false);
    // Reported only when nothing else is wrong, as a walk that stopped early also leaves
    // `next_expected_` short. With count 6 and a walk that met 2 and 3, records 4 to 5 are named.
    if (next_expected_ != t_.count && problems_.empty()) {
      problem("records from " + std::to_string(next_expected_) + " to " +
              std::to_string(t_.count - 1) + " are not reachable");
    }
    // Every value must be a view into the source, so a parsed table has no use for the buffer.
    if (t_.text_buffer.size() != 0) problem("text copied into the text buffer");
    check_root();
    // Indices must strictly increase, so a repeated index fails as well. Starting at 1 lets an
    // empty or one-entry list pass.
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
    // Works on a copy, so the one field allowed to be set can be cleared without changing the
    // table.
    NodeRecord doc = t_.nodes[1];
    doc.first_child = 0;
    if (std::memcmp(&doc, &zero, sizeof zero) != 0) {
      problem("record 1 has fields other than first_child set");
    }
  }

  // The end is inclusive for the range: an empty range sitting exactly at the end of the source is
  // accepted.
  bool in_source(const char* p, std::size_t n) const {
    return p >= t_.source && p + n <= t_.source + source_length_;
  }

  // Visits the list starting at `first`; false stops the whole walk.
  bool walk_list(NodeIndex first, bool attributes) {
    // An element's attributes and children are visited before its next sibling, so element 2 with
    // attribute 3 and text 4 must have 5 as its sibling. A link back to an earlier record fails
    // the same test, which is why a cycle cannot loop forever. Siblings are looped over; only
    // nesting recurses.
    for (NodeIndex n = first; n != 0; n = t_[n].next_sibling) {
      if (n != next_expected_) {
        problem("met record " + std::to_string(n) + " where " + std::to_string(next_expected_) +
                " was due");
        return false;
      }
      // After the increment `next_expected_` is `n + 1`, so exceeding `count` means `n` is not a
      // valid index. This must come before `t_[n]` is read.
      ++next_expected_;
      if (next_expected_ > t_.count) {
        problem("record " + std::to_string(n) + " is beyond count");
        return false;
      }
      const std::uint8_t kind = t_[n].kind;
      const bool child_kind =
          kind == kElement || is_character_data(kind) || is_comment_or_instruction(kind);
      if (attributes ? kind != kAttribute : !child_kind) {
        problem("record " + std::to_string(n) + " of kind " + std::to_string(kind) +
                (attributes ? " in an attribute list" : " in a child list"));
        return false;
      }
      // Only an element can return false here, passing on a stop from a list below it.
      if (kind == kElement && !check_element(n)) return false;
      if (kind == kText) check_text(n);
      if (kind == kCData) check_delimited(n, "cdata", "<![CDATA[", "]]>");
      if (kind == kComment) check_delimited(n, "comment", "<!--", "-->");
      if (kind == kProcessingInstruction) check_instruction(n);
      if (kind == kAttribute) check_attribute(n);
    }
    return true;
  }

  bool check_element(NodeIndex n) {
    const NodeRecord& r = t_[n];
    const std::string at = "element " + std::to_string(n);
    if (r.name_len == 0 || !in_source(r.name_ptr, r.name_len)) problem(at + ": name outside source");
    if (r.value_offset != 0 || r.value_len != 0 || r.flags != 0) problem(at + ": value fields set");
    // Attributes go first because they are numbered before the element's children. A failure there
    // skips the children.
    return walk_list(r.first_attr, /*attributes=*/true) &&
           walk_list(r.first_child, /*attributes=*/false);
  }

  void check_attribute(NodeIndex n) {
    const NodeRecord& r = t_[n];
    const std::string at = "attribute " + std::to_string(n);
    if (r.name_len == 0 || !in_source(r.name_ptr, r.name_len)) problem(at + ": name outside source");
    if (r.first_child != 0 || r.first_attr != 0 || r.flags != 0) problem(at + ": stray fields");
    check_saturation(n);
    // An empty value is accepted wherever it points; only a non-empty one has to lie in the
    // source.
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
    // A text record has no name, but its `name_ptr` must still point at the start of its run.
    if (!in_source(v.data, v.size) || v.data != r.name_ptr) {
      problem(at + ": value is not its run of source bytes");
    } else if (v.data < text_end_) {
      problem(at + ": overlaps the text run before it");
    }
    // Later runs may start exactly here but not before, which keeps runs in source order without
    // overlap.
    text_end_ = v.data + v.size;
  }

  // The content of a CDATA section or comment exactly as it stands: right
  // after `open`, up to the first `close` or, when there is none, the end of
  // the text.
  void check_delimited(NodeIndex n, const char* what, std::string_view open,
                       std::string_view close) {
    const NodeRecord& r = t_[n];
    const std::string at = what + (" " + std::to_string(n));
    if (r.name_len != 0 || r.first_child != 0 || r.first_attr != 0 || r.flags != 0) {
      problem(at + ": stray fields");
    }
    check_saturation(n);
    const std::size_t offset = r.value_offset;
    const Slice v = node_value(t_, n);
    // An offset of at least `open.size()` guarantees that stepping back over the opener stays
    // inside the source. For `<!--c4-->` at offset 0 the value offset is 4 and the size 2, `start`
    // is 0 and the construct ends at 9.
    if (offset < open.size() || offset > source_length_ || r.name_ptr != t_.source + offset ||
        (v.size != 0 && v.data != r.name_ptr) || !in_source(r.name_ptr, v.size)) {
      problem(at + ": value is not its run of source bytes");
      return;
    }
    const char* start = r.name_ptr - open.size();
    if (std::string_view(start, open.size()) != open) {
      problem(at + ": not after \"" + std::string(open) + "\"");
    }
    if (start < text_end_) problem(at + ": overlaps the text run before it");
    text_end_ = check_closed(at, std::string_view(r.name_ptr, v.size), close);
  }

  // A processing instruction: its target (name bytes) right after "<?", its
  // data after the blanks that follow the target, up to the first "?>" or
  // the end of the text.
  void check_instruction(NodeIndex n) {
    const NodeRecord& r = t_[n];
    const std::string at = "instruction " + std::to_string(n);
    if (r.first_child != 0 || r.first_attr != 0 || r.flags != 0) problem(at + ": stray fields");
    check_saturation(n);
    const char* target = r.name_ptr;
    // The order matters: the null and distance tests must pass before the two bytes in front of
    // the target are read.
    if (target == nullptr || target - t_.source < 2 || !in_source(target, r.name_len) ||
        std::memcmp(target - 2, "<?", 2) != 0) {
      problem(at + ": target not right after \"<?\"");
      return;
    }
    if (target - 2 < text_end_) problem(at + ": overlaps the text run before it");
    const char* target_end = target + r.name_len;
    for (const char* p = target; p < target_end; ++p) {
      if (!has_class(*p, kNameCharBit)) problem(at + ": target holds a byte that is not a name byte");
    }
    // In `<?p4 d?>` the target covers offsets 2 to 4, the data starts at 5 and the construct ends
    // at 8. Without data, as in `<?p4?>`, the empty range may start right at the target's end.
    const char* data = t_.source + r.value_offset;
    const std::size_t data_size = node_value(t_, n).size;
    if (data < target_end || !in_source(data, data_size)) {
      problem(at + ": data is not its run of source bytes");
      return;
    }
    for (const char* p = target_end; p < data; ++p) {
      if (!has_class(*p, kSpaceBit)) problem(at + ": data does not start after the blanks");
    }
    // Together with the loop above, this makes the data start at the first byte that is not a
    // blank.
    if (data_size != 0 && has_class(*data, kSpaceBit)) problem(at + ": data starts with a blank");
    text_end_ = check_closed(at, std::string_view(data, data_size), "?>");
  }

  // `content` must hold no `close` and be followed by one or by the end of
  // the text. Returns the end of the construct.
  const char* check_closed(const std::string& at, std::string_view content, std::string_view close) {
    // Finding the closer inside the content would mean that the value ran past the first one.
    if (content.find(close) != std::string_view::npos) {
      problem(at + ": holds \"" + std::string(close) + "\"");
    }
    const char* end = content.data() + content.size();
    const char* source_end = t_.source + source_length_;
    // The remaining length is compared first so that the view never reads past the source. The
    // cast needs `end` to be within the source, which callers have checked.
    const bool closed = static_cast<std::size_t>(source_end - end) >= close.size() &&
                        std::string_view(end, close.size()) == close;
    if (!closed && end != source_end) {
      problem(at + ": ends before its \"" + std::string(close) + "\"");
    }
    // Includes the closer, so the next run may begin right after it.
    return closed ? end + close.size() : end;
  }

  void check_saturation(NodeIndex n) {
    // Must hold both ways: a saturated `value_len` needs an entry with the full length, and an
    // entry for an unsaturated record is a problem too. An entry whose length is below the limit
    // counts as not listed.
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
    // Follows sibling links only while no problem is known, since the walk has then shown them to
    // be in range and free of cycles. With no top-level element, `root_index` must be 0.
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
  // Records 0 and 1 are reserved, so the first one the walk can meet is 2.
  NodeIndex next_expected_ = 2;
  const char* text_end_ = nullptr;  // end of the last run of source a record holds
  std::string problems_;
};

}  // namespace

// `source_length` has to be the length of the text at `table.source`, because every range check is
// measured against it.
std::string table_problems(const NodeTable& table, std::size_t source_length) {
  return Checker(table, source_length).run();
}

}  // namespace brindlex::testing
