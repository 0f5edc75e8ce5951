// Text forms of parsed queries, tokens and node-sets, for comparing what
// the XPath engine read or selected with what a test expects.
//
// Trees read as s-expressions: `(Add (Num 1) (Neg (Path child::a)))`.
// Numbers print as XPath writes them, strings quoted, variables `(Var v)`,
// calls `(Call name args...)`, unions `(Union branches...)`. A location path prints
// its steps in full, "/"-joined, with a leading "/" when it is absolute:
// `/descendant-or-self::node()/child::a[(Num 1)]`. A filter expression reads
// `(Filter primary [predicate]... / steps)`.
#pragma once

#include <string>
#include <string_view>

#include "document/node_table.h"
#include "xpath/expr.h"
#include "xpath/value.h"

namespace brindlex::testing {

std::string tree_text(const xpath::XPathPredExpr& expr);
std::string path_text(const xpath::LocationPath& path);

// The tree of `query`, or "refused: <what> at <byte>" when the parser
// refuses it.
std::string parsed_text(std::string_view query);

// The token kinds of `query`, blank-separated; names, numbers, literals
// and variables with their text: `NameTest(a) Multiply Number(2)`.
// "refused: <what> at <byte>" when the tokenizer refuses it.
std::string tokens_text(std::string_view query);

// Each node of `nodes`: elements by name, attributes as `@name`, text and
// CDATA as `#value`, comments as `!value`, processing instructions as
// `?target`, the document record as `/`.
std::string nodes_text(const NodeTable& table, const xpath::NodeList& nodes);

}  // namespace brindlex::testing
