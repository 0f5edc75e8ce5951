/*
 * Evaluates an XPath expression on a document or an element and converts the result to a Python
 * object. The target supplies a node table, a context node and the owner of the table. Variables
 * are converted while the interpreter lock is held, the evaluation runs without it, and the result
 * is converted once the lock is back.
 */
#include "python/fast/evaluate_bindings.h"

#include "document/document.h"
#include "python/fast/target_object.h"
#include "python/py_element.h"
#include "python/query_errors.h"
#include "python/query_run.h"
#include "python/utf8_decode.h"
#include "xpath/query.h"

namespace brindlex::python {
namespace {

namespace py = pybind11;

xpath::XPathValue variable_value(const py::handle& value) {
  // bool first: it is an int to Python.
  if (py::isinstance<py::bool_>(value)) return xpath::XPathValue::of_boolean(value.cast<bool>());
  // XPath 1.0 has one number type, a double, so an int beyond 2^53 may be rounded here.
  if (py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value)) {
    return xpath::XPathValue::of_number(value.cast<double>());
  }
  if (py::isinstance<py::str>(value)) return xpath::XPathValue::of_string(value.cast<std::string>());
  throw py::type_error("a variable's value must be str, int, float or bool, not " +
                       py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

py::object to_python(xpath::XPathValue&& value, const NodeTable& table, const py::object& owner) {
  switch (value.kind()) {
    case xpath::kNumber:
      return py::float_(value.number());
    case xpath::kString:
      return decode_utf8(value.string());
    case xpath::kBoolean:
      return py::bool_(value.boolean());
    case xpath::kNodeSet:
      break;
  }
  const xpath::NodeList& nodes = value.nodes();
  py::list out(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Each Element points into `table` and carries `owner`, which keeps that table alive after the
    // caller drops the target.
    py::object e = py::cast(PyElement{&table, nodes[i], owner}, py::return_value_policy::move);
    // The list was made with empty slots, and this macro takes over the reference it is given,
    // hence `release()`.
    PyList_SET_ITEM(out.ptr(), static_cast<py::ssize_t>(i), e.release().ptr());
  }
  return std::move(out);
}

}  // namespace

py::object evaluate(const py::object& target, const std::string& expr, const py::dict& variables,
                    std::optional<double> timeout) {
  // Taken before anything else, so that parsing and converting variables count against the timeout
  // too.
  const std::optional<Clock::time_point> deadline = deadline_after(timeout);
  const NodeTable* table;
  NodeIndex context;
  py::object owner;
  const DocumentOrElement checked = as_document_or_element(target);
  if (checked.document != nullptr) {
    table = &checked.document->table;
    context = xpath::document_context(*table);
    owner = target;
  } else {
    table = checked.element->table;
    context = checked.element->index;
    owner = checked.element->owner;
  }
  const xpath::ParsedQuery parsed = parse_or_raise(expr, false);
  xpath::QueryContext ctx(*table);
  for (const auto& [name, value] : variables) {
    ctx.variables[name.cast<std::string>()] = variable_value(value);
  }
  ctx.poll = watch_query(deadline);
  xpath::XPathValue value = with_evaluation_errors([&] {
    return without_the_lock(*table, ctx, [&] { return xpath::evaluate_query(ctx, *parsed.root, context); });
  });
  return to_python(std::move(value), *table, owner);
}

}  // namespace brindlex::python
