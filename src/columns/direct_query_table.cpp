// Child-path columns from the row scan. A column follows the open elements:
// `live` is how many levels below the row match its steps so far. The first
// node its path reaches in document order is its cell, as
// first_on_child_path finds it: an element's character data is written into
// the column while the element is open, an attribute or a text run at once.
#include <cstdint>

#include "columns/direct_table.h"
#include "columns/row_scan.h"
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
  return name.size() == static_cast<std::size_t>(to - from) && name.compare(0, name.size(), from, name.size()) == 0;
}

class QueryReader {
 public:
  QueryReader(const DirectPlan& plan, TextForm form, extract::ExtractedTable& out)
      : form_(form), out_(out) {
    for (const ChildPath& path : plan.paths) {
      const bool text = !path.steps.empty() && path.steps.back().text;
      const long steps = static_cast<long>(path.steps.size()) - (text ? 1 : 0);
      states_.push_back({&path, steps, text});
    }
  }

  void row_start(const char*, const char*) {
    for (ColumnState& s : states_) {
      s.live = 0;
      s.collecting = -1;
      s.done = false;
    }
  }

  void element_open(const char* name, const char* name_end, long depth) {
    for (std::size_t col = 0; col < states_.size(); ++col) {
      ColumnState& s = states_[col];
      if (s.done || s.live != depth - 1 || depth > s.element_steps) continue;
      const ChildPath::Step& step = s.path->steps[static_cast<std::size_t>(depth - 1)];
      if (!step.any && !same_name(step.name, name, name_end)) continue;
      s.live = depth;
      if (depth == s.element_steps && !s.path->has_attribute && !s.ends_in_text) {
        s.collecting = depth;
        s.done = true;
      }
    }
  }

  void attribute(const char* name, const char* name_end, const char* value, const char* value_end,
                 long depth) {
    const auto size = static_cast<std::size_t>(name_end - name);
    if (xpath::is_namespace_declaration_name(name, size)) return;
    for (std::size_t col = 0; col < states_.size(); ++col) {
      ColumnState& s = states_[col];
      if (s.done || !s.path->has_attribute || s.live != depth || depth != s.element_steps) continue;
      if (!s.path->any_attribute && !same_name(s.path->attribute, name, name_end)) continue;
      if (value != nullptr) append_run(col, kAttribute, value, value_end);
      close_cell(out_.columns[col]);
      s.done = true;
    }
  }

  void character_data(std::uint8_t kind, const char* from, const char* to, long depth) {
    for (std::size_t col = 0; col < states_.size(); ++col) {
      ColumnState& s = states_[col];
      if (s.collecting >= 0) {
        append_run(col, kind, from, to);
      } else if (!s.done && s.ends_in_text && s.live == depth && depth == s.element_steps) {
        append_run(col, kind, from, to);
        close_cell(out_.columns[col]);
        s.done = true;
      }
    }
  }

  void element_close(long depth) {
    for (std::size_t col = 0; col < states_.size(); ++col) {
      ColumnState& s = states_[col];
      if (s.collecting == depth) {
        close_cell(out_.columns[col]);
        s.collecting = -1;
      }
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
  void append_run(std::size_t col, std::uint8_t kind, const char* from, const char* to) {
    extract::append_run_text(out_.columns[col].data, kind, from, static_cast<std::size_t>(to - from),
                             form_);
  }

  TextForm form_;
  extract::ExtractedTable& out_;
  std::vector<ColumnState> states_;
};

}  // namespace

bool direct_query_table(const char* text, std::size_t length, const DirectPlan& plan,
                        const std::vector<std::string>& names, TextForm form, const PollHook& poll,
                        extract::ExtractedTable& out) {
  out = extract::ExtractedTable();
  out.names = names;
  out.columns.resize(plan.paths.size());
  out.list_offsets.resize(plan.paths.size());
  for (StringColumn& column : out.columns) extract::start_column(column);
  QueryReader reader(plan, form, out);
  RowScan<QueryReader> scan(text, length, plan.row_name, reader, poll);
  if (!scan.run()) return false;
  for (StringColumn& column : out.columns) extract::finish_column(column);
  return true;
}

}  // namespace brindlex::columns
