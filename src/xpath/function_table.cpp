/*
 * Lists the callable functions and finds them by name. A row holds the name, the least and
 * greatest argument count, the result type and, where set, the demand for a node-set as first
 * argument. A row alone does not make a function work: call_function compares names itself, and a
 * name it has no branch for yields an empty string.
 */
#include "xpath/function_table.h"

namespace brindlex::xpath {
namespace {

// The XPath 1.0 core library, plus ends-with() and abs(), which users of
// the engine's earlier releases rely on.
constexpr FunctionSignature kFunctions[] = {
    {"last", 0, 0, ValueType::Number},
    {"position", 0, 0, ValueType::Number},
    {"count", 1, 1, ValueType::Number, true},
    {"id", 1, 1, ValueType::NodeSet},
    {"local-name", 0, 1, ValueType::String, true},
    {"namespace-uri", 0, 1, ValueType::String, true},
    {"name", 0, 1, ValueType::String, true},
    {"string", 0, 1, ValueType::String},
    {"concat", 2, kVariadic, ValueType::String},
    {"starts-with", 2, 2, ValueType::Boolean},
    {"ends-with", 2, 2, ValueType::Boolean},
    {"contains", 2, 2, ValueType::Boolean},
    {"substring-before", 2, 2, ValueType::String},
    {"substring-after", 2, 2, ValueType::String},
    {"substring", 2, 3, ValueType::String},
    {"string-length", 0, 1, ValueType::Number},
    {"normalize-space", 0, 1, ValueType::String},
    {"translate", 3, 3, ValueType::String},
    {"boolean", 1, 1, ValueType::Boolean},
    {"not", 1, 1, ValueType::Boolean},
    {"true", 0, 0, ValueType::Boolean},
    {"false", 0, 0, ValueType::Boolean},
    {"lang", 1, 1, ValueType::Boolean},
    {"number", 0, 1, ValueType::Number},
    {"sum", 1, 1, ValueType::Number, true},
    {"floor", 1, 1, ValueType::Number},
    {"ceiling", 1, 1, ValueType::Number},
    {"round", 1, 1, ValueType::Number},
    {"abs", 1, 1, ValueType::Number},
};

}  // namespace

// A linear scan with an exact, case-sensitive comparison. The result points into the constant
// table, so it stays valid for the whole run and must not be freed.
const FunctionSignature* find_function(std::string_view name) {
  for (const FunctionSignature& f : kFunctions) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace brindlex::xpath
