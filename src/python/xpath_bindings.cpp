/*
 * Runs XPath queries for Python callers and turns the results into Python objects. Each entry
 * point parses the query first, then evaluates it through without_the_lock inside
 * with_evaluation_errors, with a poll hook set on the context beforehand. Element lists and
 * strings are built only after evaluation has returned, since making Python objects needs the GIL.
 */
#include <string_view>

#include "python/bindings.h"
#include "python/query_errors.h"
#include "python/query_run.h"
#include "xpath/query.h"
#include "xpath/value.h"

namespace brindlex::python {
namespace {

ElementList wrap_nodes(const NodeTable& table, const xpath::NodeList& nodes, const py::object& owner) {
  ElementList list(static_cast<py::ssize_t>(nodes.size()));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    py::object e = make_element(table, nodes[i], owner);
    // PyList_SET_ITEM steals the reference, so release() must give it up or it would be dropped
    // twice. The slots of the new list are still empty, so nothing is overwritten.
    PyList_SET_ITEM(list.ptr(), static_cast<py::ssize_t>(i), e.release().ptr());
  }
  return list;
}

xpath::NodeList select(const NodeTable& table, NodeIndex context, TextArg query) {
  const std::string_view text(query.data, query.size);
  const xpath::ParsedQuery parsed = parse_or_raise(text, true);
  return with_evaluation_errors([&] {
    xpath::QueryContext ctx(table);
    ctx.poll = watch_query();
    return without_the_lock(table, ctx, [&] { return xpath::select_nodes(ctx, *parsed.root, context); });
  });
}

}  // namespace

ElementList document_xpath(const PyDocument& doc, TextArg query) {
  xpath::NodeList nodes = select(doc.table, xpath::document_context(doc.table), query);
  return wrap_nodes(doc.table, nodes, document_object(doc));
}

py::str document_xpath_string(const PyDocument& doc, TextArg query) {
  const std::string_view text(query.data, query.size);
  const xpath::ParsedQuery parsed = parse_or_raise(text, false);
  const std::string value = with_evaluation_errors([&] {
    xpath::QueryContext ctx(doc.table);
    ctx.poll = watch_query();
    // The conversion to a string also runs in here, so its result is a std::string and no Python
    // object is touched.
    return without_the_lock(doc.table, ctx, [&] {
      return xpath::to_string(xpath::evaluate_query(ctx, *parsed.root, xpath::document_context(doc.table)),
                              doc.table);
    });
  });
  return decode_utf8(value);
}

ElementList element_xpath(const PyElement& e, TextArg query) {
  xpath::NodeList nodes = select(*e.table, e.index, query);
  return wrap_nodes(*e.table, nodes, e.owner);
}

}  // namespace brindlex::python
