// The inferred record shape from the row scan: a row's attributes, its own
// text and its child elements' texts are kept as runs of the text while the
// row is read, then handed to the record shaper in the order record_table
// hands it nodes.
#include <cstdint>

#include "columns/direct_table.h"
#include "columns/row_scan.h"
#include "extract/record_shaper.h"
#include "extract/run_copy.h"

namespace brindlex::columns {
namespace {

using extract::StringColumn;
using extract::TextForm;

struct Run {
  std::uint8_t kind;
  const char* from;
  const char* to;
};

// A value: runs [begin, end) of `runs`, or null when `runs` is null.
struct RunSpan {
  const std::vector<Run>* runs = nullptr;
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct RunCells {
  using Value = RunSpan;

  TextForm form;
  const char* text_end;  // runs may be read up to here

  void append(StringColumn& column, const RunSpan& span) {
    if (span.runs == nullptr) {
      extract::append_null(column);
      return;
    }
    for (std::size_t i = span.begin; i < span.end; ++i) {
      const Run& run = (*span.runs)[i];
      extract::append_run_within(column.data, run.kind, run.from, static_cast<std::size_t>(run.to - run.from),
                                 form, text_end);
    }
    extract::close_cell(column);
  }
};

// One name and value of the row, in the order record_table assigns them:
// attributes first, then child elements.
struct Entry {
  Slice name;
  RunSpan value;
};

class RecordReader {
 public:
  RecordReader(TextForm form, const char* text_end, const std::vector<std::string>& list_names)
      : cells_{form, text_end}, shaper_(cells_, 0, list_names) {}

  void row_start(const char* name, const char* name_end) {
    row_name_ = {name, static_cast<std::size_t>(name_end - name)};
    entries_.clear();
    runs_.clear();
    own_text_.clear();
    has_children_ = false;
  }

  void element_open(const char* name, const char* name_end, long depth) {
    if (depth == 1) {
      has_children_ = true;
      entries_.push_back({{name, static_cast<std::size_t>(name_end - name)}, {&runs_, runs_.size(), runs_.size()}});
    } else if (depth == 2) {
      // A child with element children gives a null.
      entries_.back().value.runs = nullptr;
    }
  }

  void attribute(const char* name, const char* name_end, const char* value, const char* value_end,
                 long depth) {
    if (depth != 0) return;
    const std::size_t at = runs_.size();
    // An attribute without a value has an empty one.
    if (value == nullptr) value = value_end = name_end;
    runs_.push_back({kAttribute, value, value_end});
    entries_.push_back({{name, static_cast<std::size_t>(name_end - name)}, {&runs_, at, at + 1}});
  }

  void character_data(std::uint8_t kind, const char* from, const char* to, long depth) {
    if (depth == 0) {
      own_text_.push_back({kind, from, to});
    } else if (depth == 1) {
      runs_.push_back({kind, from, to});
    }
  }

  void element_close(long depth) {
    if (depth == 1 && entries_.back().value.runs != nullptr) entries_.back().value.end = runs_.size();
  }

  void row_end() {
    shaper_.begin_row();
    for (const Entry& entry : entries_) shaper_.assign(entry.name, entry.value);
    // Only a row without element children has its own text as a column;
    // its text is then all in its own runs.
    if (!has_children_ && !own_text_is_blank()) shaper_.assign(row_name_, {&own_text_, 0, own_text_.size()});
    shaper_.end_row(RunSpan());
  }

  extract::ExtractedTable finish() { return shaper_.finish(); }

 private:
  bool own_text_is_blank() const {
    for (const Run& run : own_text_) {
      if (!extract::is_blank_text(run.from, static_cast<std::size_t>(run.to - run.from))) return false;
    }
    return true;
  }

  RunCells cells_;
  extract::RecordShaper<RunCells> shaper_;
  Slice row_name_;
  std::vector<Entry> entries_;
  std::vector<Run> runs_;      // attribute values and children's text
  std::vector<Run> own_text_;  // the row's own character data
  bool has_children_ = false;
};

}  // namespace

bool direct_record_table(const char* text, std::size_t length, const DirectPlan& plan,
                         TextForm form, const std::vector<std::string>& list_names,
                         const PollHook& poll, extract::ExtractedTable& out) {
  RecordReader reader(form, text + length, list_names);
  RowScan<RecordReader> scan(text, length, plan.row_name, reader, poll);
  if (!scan.run()) return false;
  out = reader.finish();
  return true;
}

}  // namespace brindlex::columns
