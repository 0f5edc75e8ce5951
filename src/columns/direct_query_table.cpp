// Child-path columns from the row scan. A column follows the open elements:
// `live` is how many levels below the row match its steps so far. The first
// node its path reaches in document order is its cell, as
// first_on_child_path finds it: an element's character data is written into
// the column while the element is open, an attribute or a text run at once.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "columns/direct_table.h"
#include "columns/name_index.h"
#include "columns/row_scan.h"
#include "columns/second_part.h"
#include "columns/table_in_two.h"
#include "document/same_bytes.h"
#include "extract/run_copy.h"
#include "extract/utf8_check.h"
#include "xpath/axes.h"

namespace brindlex::columns {
namespace {

using extract::ChildPath;
using extract::StringColumn;
using extract::TextForm;

struct ColumnState {
  const ChildPath* path;
  long element_steps;  // steps that name elements (all but a last text())
  bool ends_in_text;
  long live = 0;
  long collecting = -1;  // depth of the element whose text is the cell
  bool done = false;
};

bool same_name(const std::string& name, const char* from, const char* to) {
  return name.size() == static_cast<std::size_t>(to - from) && same_bytes(name.data(), from, name.size());
}

class QueryReader {
 public:
  // Reads the rows of [part, part + length) of the text, which ends at
  // `text_end`, into `out`; buffers from `mapped_from` bytes on are
  // mapped (extract::reserve_column_buffer).
  QueryReader(const DirectPlan& plan, const char* part, std::size_t length, const char* text_end,
              TextForm form, extract::ExtractedTable& out,
              std::size_t mapped_from = extract::kMappedColumnBytes)
      : part_(part), length_(length), text_end_(text_end), mapped_from_(mapped_from), form_(form), out_(out) {
    for (std::uint32_t col = 0; col < plan.paths.size(); ++col) {
      const ChildPath& path = plan.paths[col];
      const bool text = !path.steps.empty() && path.steps.back().text;
      const long steps = static_cast<long>(path.steps.size()) - (text ? 1 : 0);
      states_.push_back({&path, steps, text});
      if (steps > 0) stepping_.push_back(col);
      if (text) text_ending_.push_back(col);
      if (path.has_attribute) {
        if (path.any_attribute) {
          any_attribute_.push_back(col);
        } else {
          attributes_.add(path.attribute, col);
        }
      }
      bool any_step = false;
      for (long k = 0; k < steps; ++k) any_step = any_step || path.steps[static_cast<std::size_t>(k)].any;
      if (any_step) {
        any_step_.push_back(col);
      } else {
        for (long k = 0; k < steps; ++k) step_names_.add(path.steps[static_cast<std::size_t>(k)].name, col);
      }
    }
  }

  void row_start(const char* name, const char*) {
    if (out_.rows == 0) first_row_ = name;
    if (out_.rows == next_estimate_) {
      reserve_for_the_rest(name);
      next_estimate_ *= kMostGrowth;
    }
    for (ColumnState& s : states_) {
      s.live = 0;
      s.collecting = -1;
      s.done = false;
    }
    collecting_.clear();
    step_names_.reset();
    attributes_.reset();
  }

  void element_open(const char* name, const char* name_end, long depth) {
    attributes_.reset();
    for (std::uint32_t col : step_names_.find(name, name_end)) step_into(col, name, name_end, depth);
    for (std::uint32_t col : any_step_) step_into(col, name, name_end, depth);
  }

  void attribute(const char* name, const char* name_end, const char* value, const char* value_end,
                 long depth) {
    const auto size = static_cast<std::size_t>(name_end - name);
    // Only names that start "xmlns" can be declarations: most are ruled out
    // by their first byte here.
    if (*name == 'x' && xpath::is_namespace_declaration_name(name, size)) return;
    for (std::uint32_t col : attributes_.find(name, name_end)) take_attribute(col, value, value_end, depth);
    for (std::uint32_t col : any_attribute_) take_attribute(col, value, value_end, depth);
  }

  void character_data(std::uint8_t kind, const char* from, const char* to, long depth) {
    for (std::uint32_t col : collecting_) append_run(col, kind, from, to);
    for (std::uint32_t col : text_ending_) {
      ColumnState& s = states_[col];
      if (s.done || s.live != depth || depth != s.element_steps) continue;
      append_run(col, kind, from, to);
      close_cell(out_.columns[col]);
      s.done = true;
    }
  }

  void element_close(long depth) {
    for (std::size_t i = 0; i < collecting_.size();) {
      ColumnState& s = states_[collecting_[i]];
      if (s.collecting != depth) {
        ++i;
        continue;
      }
      close_cell(out_.columns[collecting_[i]]);
      s.collecting = -1;
      collecting_[i] = collecting_.back();
      collecting_.pop_back();
    }
    for (std::uint32_t col : stepping_) {
      ColumnState& s = states_[col];
      if (s.live == depth) s.live = depth - 1;
    }
  }

  void row_end() {
    for (std::size_t col = 0; col < states_.size(); ++col) {
      if (!states_[col].done) append_null(out_.columns[col]);
    }
    ++out_.rows;
  }

 private:
  // Rows are counted only as they are read; once a few are, the columns are
  // sized for as many more as the rest of the part holds at the same
  // density (measured from the first row, past whatever precedes it), so
  // that each buffer is allocated a few times instead of doubling (and
  // copying, on fresh pages) a dozen times. Each estimate reserves at most
  // kMostGrowth times what the rows so far took, and is made again when
  // that many more rows have come: rows that stop early (the rest of the
  // text being something else) never make a small table reserve for the
  // whole text, which could exhaust the address space under a limit.
  static constexpr std::uint64_t kSampleRows = 64;
  static constexpr double kMostGrowth = 16;

  void reserve_for_the_rest(const char* at) {
    const auto sampled = static_cast<double>(at - first_row_);
    if (sampled <= 0) return;
    const double rest = static_cast<double>(length_) - static_cast<double>(at - part_);
    const double scale = std::min(kMostGrowth, 1 + 1.1 * rest / sampled);
    const auto rows = static_cast<std::uint64_t>(static_cast<double>(out_.rows) * scale);
    for (StringColumn& column : out_.columns) {
      extract::reserve_column_buffer(column.offsets, static_cast<std::size_t>(rows + 1) * extract::offset_bytes(column),
                                     mapped_from_);
      extract::reserve_column_buffer(column.data,
                                     static_cast<std::size_t>(static_cast<double>(column.data.size()) * scale),
                                     mapped_from_);
      if (column.null_count != 0) column.validity.reserve(static_cast<std::size_t>(rows / 8 + 1));
    }
  }

  // The element at `depth` may extend the column's path by a step.
  void step_into(std::uint32_t col, const char* name, const char* name_end, long depth) {
    ColumnState& s = states_[col];
    if (s.done || s.live != depth - 1 || depth > s.element_steps) return;
    const ChildPath::Step& step = s.path->steps[static_cast<std::size_t>(depth - 1)];
    if (!step.any && !same_name(step.name, name, name_end)) return;
    s.live = depth;
    if (depth == s.element_steps && !s.path->has_attribute && !s.ends_in_text) {
      s.collecting = depth;
      s.done = true;
      collecting_.push_back(col);
    }
  }

  // An attribute (not a namespace declaration) of the element at `depth`
  // whose name the column's last step accepts.
  void take_attribute(std::uint32_t col, const char* value, const char* value_end, long depth) {
    ColumnState& s = states_[col];
    if (s.done || s.live != depth || depth != s.element_steps) return;
    if (value != nullptr) append_run(col, kAttribute, value, value_end);
    close_cell(out_.columns[col]);
    s.done = true;
  }

  void append_run(std::size_t col, std::uint8_t kind, const char* from, const char* to) {
    extract::append_run_within(out_.columns[col].data, kind, from, static_cast<std::size_t>(to - from), form_,
                               text_end_);
  }

  const char* part_;
  std::size_t length_;
  const char* first_row_ = nullptr;  // where the part's first row starts
  std::uint64_t next_estimate_ = kSampleRows;  // the row count of the next estimate
  const char* text_end_;
  std::size_t mapped_from_;
  TextForm form_;
  extract::ExtractedTable& out_;
  std::vector<ColumnState> states_;
  NameIndex step_names_;               // columns by the names of their element steps
  NameIndex attributes_;               // columns by the name of their last attribute step
  std::vector<std::uint32_t> any_step_;       // columns with a "*" step: tried on every element
  std::vector<std::uint32_t> any_attribute_;  // "@*" columns
  std::vector<std::uint32_t> stepping_;       // columns with element steps
  std::vector<std::uint32_t> text_ending_;    // columns ending in text()
  std::vector<std::uint32_t> collecting_;     // columns whose element is open
};

// A column's cells lie in its rows, which never nest, and decoding never
// lengthens a cell: no column of a text under 2 GiB reaches 2 GiB.
void start_table(const DirectPlan& plan, const std::vector<std::string>& names, std::size_t length,
                 extract::ExtractedTable& out) {
  out = extract::ExtractedTable();
  out.names = names;
  out.columns.resize(plan.paths.size());
  out.list_offsets.resize(plan.paths.size());
  const bool narrow = length <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  for (StringColumn& column : out.columns) {
    if (narrow) {
      extract::start_narrow_column(column);
    } else {
      extract::start_column(column);
    }
  }
}

void finish_table(extract::ExtractedTable& out) {
  for (StringColumn& column : out.columns) extract::finish_column(column);
}

// The rows from a cut to the end of the text, as the second thread reads
// them.
struct LaterPart {
  LaterPart(const char* text, std::size_t length, const char* cut, const DirectPlan& plan,
            const std::vector<std::string>& names, TextForm form, const PollHook& poll)
      : reader(plan, cut, length - static_cast<std::size_t>(cut - text), text + length, form, table,
               extract::kMappedPartBytes),
        scan(text, length, plan.row_name, reader, poll) {
    start_table(plan, names, length, table);
    scan.start_at_cut();
  }

  extract::ExtractedTable table;
  QueryReader reader;
  RowScan<QueryReader> scan;
  bool utf8 = false;  // the part's columns are well-formed UTF-8
};

void append_part(extract::ExtractedTable& out, const extract::ExtractedTable& later) {
  for (std::size_t col = 0; col < out.columns.size(); ++col) extract::append_column(out.columns[col], later.columns[col]);
  out.rows += later.rows;
}

}  // namespace

bool direct_query_table(const char* text, std::size_t length, const DirectPlan& plan,
                        const std::vector<std::string>& names, TextForm form, const PollHook& poll,
                        extract::ExtractedTable& out) {
  start_table(plan, names, length, out);
  QueryReader reader(plan, text, length, text + length, form, out);
  RowScan<QueryReader> scan(text, length, plan.row_name, reader, poll);
  if (!scan.run()) return false;
  finish_table(out);
  return true;
}

bool direct_query_table_in_two(const char* text, std::size_t length, const char* cut,
                               const DirectPlan& plan, const std::vector<std::string>& names,
                               TextForm form, const PollHook& poll, const RunBoth& run_both,
                               extract::ExtractedTable& out) {
  const char* end = text + length;
  SecondPart second;
  std::optional<LaterPart> later;
  bool read = false;
  auto first = [&] {
    try {
      start_table(plan, names, length, out);
      // Sized for the whole text: the second part's cells are appended to
      // these columns, or this thread reads them itself.
      QueryReader reader(plan, text, length, text + length, form, out);
      RowScan<QueryReader> scan(text, length, plan.row_name, reader, poll);
      const char* stopped = scan.read_until(text, cut);
      if (stopped == nullptr) {
        second.abandon();
        return;
      }
      // Each thread checks the UTF-8 of its own part, so that the joined
      // columns need no check of their own (what two well-formed texts
      // make is well formed).
      const bool first_utf8 = stopped == cut && extract::all_utf8(out);
      if (stopped == cut && !scan.in_row() && second.wait(poll) && later->scan.follows_from(scan.depth())) {
        append_part(out, later->table);
        out.utf8_checked = first_utf8 && later->utf8;
      } else {
        second.abandon();
        if (scan.read_until(stopped, end) == nullptr) return;
        scan.finish();
      }
      finish_table(out);
      read = true;
    } catch (...) {
      second.abandon();
      throw;
    }
  };
  run_both(first, [&] {
    second.run([&](const PollHook& stop_poll) {
      later.emplace(text, length, cut, plan, names, form, stop_poll);
      if (later->scan.read_until(cut, end) == nullptr) return false;
      later->scan.finish();
      later->utf8 = extract::all_utf8(later->table);
      return true;
    });
  });
  return read;
}

}  // namespace brindlex::columns
