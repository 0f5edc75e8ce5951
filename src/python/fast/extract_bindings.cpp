/*
 * Turns extracted text into Python strings, buffers and tuples. The document routes select row
 * nodes, fill an ExtractedTable from them and pass it to `table_object`, which moves its buffers
 * out to Python. `direct_columns` fills such a table straight from the source text and answers
 * None when it cannot, while `node_values` returns a plain list of strings. Stretches that run off
 * the interpreter lock touch no Python object until it is back.
 */
#include "python/fast/extract_bindings.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "columns/direct_table.h"
#include "columns/table_in_two.h"
#include "document/document.h"
#include "document/errors.h"
#include "extract/extracted_table.h"
#include "extract/utf8_check.h"
#include "python/fast/owned_buffer.h"
#include "python/interrupt_watch.h"
#include "python/fast/target_object.h"
#include "python/py_element.h"
#include "python/two_threads.h"
#include "python/query_errors.h"
#include "python/query_run.h"
#include "python/utf8_decode.h"
#include "xpath/query.h"

namespace brindlex::python {
namespace {

using extract::ExtractedTable;
using extract::StringColumn;
using extract::TextForm;

TextForm text_form(bool decode) { return decode ? TextForm::kDecoded : TextForm::kAsWritten; }

// A large table is read on two threads where the calling thread may run on
// two CPUs (see "parse_threads" for parsing); the second thread never
// touches Python.
RunBoth table_threads(std::size_t length) {
  if (length < columns::kTwoThreadTableBytes || usable_cpus() < 2) return RunBoth();
  return [](const std::function<void()>& first, const std::function<void()>& second) {
    run_both(first, second);
  };
}

using Deadline = std::optional<Clock::time_point>;

// The context and its hook are set up with the interpreter lock held; only the evaluation runs
// without it. The result holds indices into `table`, so it is of use only together with that
// table.
xpath::NodeList select(const NodeTable& table, NodeIndex context, const xpath::ParsedQuery& parsed,
                       Deadline deadline) {
  return with_evaluation_errors([&] {
    xpath::QueryContext ctx(table);
    ctx.poll = watch_query(deadline);
    return without_the_lock(table, ctx, [&] { return xpath::select_nodes(ctx, *parsed.root, context); });
  });
}

// Table rows are a node-set: document order, each node once. The commonest
// rows query, "//name", is answered by one pass over the records.
xpath::NodeList document_rows(const PyDocument& doc, const std::string& rows, Deadline deadline) {
  const xpath::ParsedQuery parsed = parse_or_raise(rows, true);
  const std::string_view name = columns::descendant_name(parsed);
  // This pass evaluates no query: it is handed no hook or deadline, and it keeps the interpreter
  // lock throughout.
  if (!name.empty()) return extract::elements_named(doc.table, name);
  return select(doc.table, xpath::document_context(doc.table), parsed, deadline);
}

// Arrow's string type holds UTF-8 only. A malformed cell raises the
// interpreter's UnicodeDecodeError for that cell's bytes, as reading the
// same text through an Element does.
void check_utf8(const StringColumn& column) {
  const char* data = column.data.data();
  const std::size_t bad = extract::first_invalid_utf8(data, column.data.size());
  if (bad == column.data.size()) return;
  // The search keeps offset(low) <= bad < offset(high), which holds at the start because the last
  // offset is the data size. With offsets 0, 3, 3, 8 and `bad` 3, `low` goes 0, 1, 2: row 2 holds
  // the byte, and the empty row 1, which starts at the same offset, is passed over.
  std::uint64_t low = 0, high = column.length;  // the row whose cell holds `bad`
  while (high - low > 1) {
    const std::uint64_t mid = low + (high - low) / 2;
    if (static_cast<std::size_t>(extract::cell_offset(column, mid)) <= bad) {
      low = mid;
    } else {
      high = mid;
    }
  }
  const auto begin = static_cast<std::size_t>(extract::cell_offset(column, low));
  const auto end = static_cast<std::size_t>(extract::cell_offset(column, low + 1));
  // Called for the exception it raises on malformed bytes; its result is not used.
  decode_with_interpreter(data + begin, end - begin);
  // Each cell is well formed, but not their concatenation: cannot happen with
  // cells cut at markup, yet Arrow would still refuse the column.
  throw py::value_error("a column's text is not well-formed UTF-8");
}

py::object column_object(StringColumn&& column, ByteBuffer&& list_offsets, bool utf8_checked) {
  // Has to come before the moves below, since it reads both the data and the offsets.
  if (!utf8_checked) check_utf8(column);
  py::object validity = py::none();
  // A column without nulls has no bitmap, and None says so to the reader.
  if (column.null_count != 0) validity = to_owned_buffer(std::move(column.validity));
  py::object rows = py::none();
  if (extract::is_list(list_offsets)) rows = to_owned_buffer(std::move(list_offsets));
  const bool wide = column.wide_offsets;
  // The order is fixed for whoever unpacks it: length, null count, validity or None, offsets,
  // data, whether the offsets are int64, and list offsets or None. The moves empty only the
  // buffers, so the counts can still be read in the same expression.
  return py::make_tuple(column.length, column.null_count, validity,
                        to_owned_buffer(std::move(column.offsets)),
                        to_owned_buffer(std::move(column.data)), wide, rows);
}

}  // namespace

py::tuple table_object(ExtractedTable&& table) {
  py::list names;
  py::list columns;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    names.append(decode_utf8(table.names[i]));
    ByteBuffer list_offsets;
    // `list_offsets` may be shorter than `columns`; a column past its end goes on with an empty
    // buffer.
    if (i < table.list_offsets.size()) list_offsets = std::move(table.list_offsets[i]);
    columns.append(column_object(std::move(table.columns[i]), std::move(list_offsets), table.utf8_checked));
  }
  return py::make_tuple(names, columns, table.rows);
}

py::list node_values(const py::object& target, const std::string& query, bool decode,
                     std::optional<double> timeout) {
  const Deadline deadline = deadline_after(timeout);
  const NodeTable* table;
  NodeIndex context;
  const DocumentOrElement checked = as_document_or_element(target);
  if (checked.document != nullptr) {
    table = &checked.document->table;
    context = xpath::document_context(*table);
  } else {
    table = checked.element->table;
    context = checked.element->index;
  }
  const xpath::NodeList nodes = select(*table, context, parse_or_raise(query, true), deadline);
  py::list out(nodes.size());
  ByteBuffer scratch;
  extract::TextWalk walk;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    Slice text;
    // Text as written can often be read where it lies in the document; decoded text always goes
    // through `scratch`.
    if (decode || !extract::node_text_in_place(*table, nodes[i], text)) {
      // Emptied for each node because the text is appended. `text` then points into `scratch`, so
      // it must become a Python string before the next node reuses the buffer.
      scratch.resize_uninitialized(0);
      extract::append_node_text(scratch, *table, nodes[i], text_form(decode), walk);
      text = Slice{scratch.data(), scratch.size()};
    }
    py::str value = decode_utf8(text);
    PyList_SET_ITEM(out.ptr(), static_cast<py::ssize_t>(i), value.release().ptr());
  }
  return out;
}

py::tuple record_columns(const py::object& document, const std::string& rows, bool decode,
                         const std::vector<std::string>& lists, std::optional<double> timeout) {
  const PyDocument& doc = as_document(document);
  const xpath::NodeList nodes = document_rows(doc, rows, deadline_after(timeout));
  // The deadline went to the row selection above; building the table takes none.
  return table_object(extract::record_table(doc.table, nodes, text_form(decode), lists));
}

py::tuple query_columns(const py::object& document, const std::string& rows, const py::list& names,
                        const py::list& queries, bool decode, const std::vector<std::string>& lists,
                        std::optional<double> timeout) {
  const Deadline deadline = deadline_after(timeout);
  const PyDocument& doc = as_document(document);
  if (names.size() != queries.size()) throw py::value_error("one name per query is needed");
  std::vector<std::string> name_texts;
  std::vector<std::string> query_texts;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Copied out of the Python lists, because the table is built without the interpreter lock and
    // may not read them then.
    name_texts.push_back(names[i].cast<std::string>());
    query_texts.push_back(queries[i].cast<std::string>());
  }
  // The parsed forms are dropped: this pass makes a bad query raise before any row is selected.
  for (const std::string& query : query_texts) parse_or_raise(query, false);
  // The views point into `query_texts`, which must stay unchanged until the table is built.
  std::vector<std::string_view> query_views(query_texts.begin(), query_texts.end());
  const xpath::NodeList row_nodes = document_rows(doc, rows, deadline);
  extract::ExtractedTable table = with_evaluation_errors([&] {
    // No query is evaluated on this context directly; it carries the hook, which `query_table` is
    // handed as well.
    xpath::QueryContext watch(doc.table);
    watch.poll = watch_query(deadline);
    return without_the_lock(doc.table, watch, [&] {
      return extract::query_table(doc.table, row_nodes, name_texts, query_views, text_form(decode),
                                  lists, watch.poll);
    });
  });
  return table_object(std::move(table));
}

// None means that this route does not apply, and the caller then goes through a document. Unequal
// numbers of names and queries, a plan that cannot be made, a NUL in the path and an unreadable
// file all end that way instead of raising here.
py::object direct_columns(const py::object& source, const std::string& rows,
                          const std::optional<std::vector<std::string>>& names,
                          const std::optional<std::vector<std::string>>& queries, bool decode,
                          const std::vector<std::string>& lists, std::optional<double> timeout) {
  // Without queries the columns are inferred from the records, and the planner is told so by a
  // null pointer.
  const bool inferred = !queries.has_value();
  const std::vector<std::string> no_names;
  const std::vector<std::string>& column_names = names ? *names : no_names;
  if (!inferred && column_names.size() != queries->size()) return py::none();
  std::vector<std::string_view> query_views;
  if (!inferred) query_views.assign(queries->begin(), queries->end());
  columns::DirectPlan plan;
  const xpath::ParsedQuery rows_query = xpath::parse_query(rows);
  if (!columns::plan_direct(columns::descendant_name(rows_query), inferred ? nullptr : &query_views, column_names,
                            lists, plan)) {
    return py::none();
  }
  const char* text = nullptr;
  std::size_t length = 0;
  std::string path;
  if (PyBytes_Check(source.ptr())) {
    text = PyBytes_AS_STRING(source.ptr());
    length = static_cast<std::size_t>(PyBytes_GET_SIZE(source.ptr()));
  } else {
    path = source.cast<std::string>();
    if (path.find('\0') != std::string::npos) return py::none();
  }
  ExtractedTable table;
  bool read = false;
  {
    // `source` keeps the bytes alive; nothing below touches a Python object
    // until the lock is back.
    std::optional<UnlockedSection> unlocked;
    // `unlocked` is declared before the hook that fills it, so it outlives the hook. Leaving the
    // block destroys it, which brings the lock back, also when a poll throws.
    const PollHook poll = releasing_at_first_poll(unlocked, watch_query(deadline_after(timeout)));
    // `text` points into this buffer for a file, so it has to live until `direct_table` returns.
    // It is gone before `table` is converted.
    ByteBuffer file_text;
    bool have_text = true;
    if (!path.empty()) {
      try {
        file_text = read_file(path.c_str(), poll);
        text = file_text.data();
        length = file_text.size();
      } catch (const FileError&) {
        have_text = false;  // the document path reports it
      }
    }
    if (have_text) {
      check_source_size(length);
      read = columns::direct_table(text, length, plan, column_names, text_form(decode), lists, poll,
                                   table, table_threads(length));
    }
  }
  // Outside the block on purpose: None and the tuple are Python objects and need the lock.
  // Whatever `table` holds after a failed read is dropped.
  if (!read) return py::none();
  return table_object(std::move(table));
}

}  // namespace brindlex::python
