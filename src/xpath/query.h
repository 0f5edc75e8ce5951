// Query entry points: union splitting, path evaluation, merging.
#pragma once

#include <string_view>

#include "xpath/context.h"
#include "xpath/value.h"

namespace brindlex::xpath {

// Splits at every "|" outside quotes and square brackets; one branch means
// no split. An empty text is one empty branch.
std::vector<std::string_view> split_union(std::string_view text);

// A union branch without the spaces, tabs, line feeds and carriage returns
// around it.
std::string_view strip_branch(std::string_view branch);

// Parses a query: a single branch is parsed as it stands; the branches of a
// union are stripped of blanks and skipped when empty.
ParsedQuery parse_query(std::string_view text);

// A single branch keeps the evaluation order and duplicates; a union is
// deduplicated and sorted into document order.
NodeList evaluate_query(QueryContext& ctx, const ParsedQuery& query, const NodeList& context);

// Runs the steps of one path from `context` (from the document record when
// the path is absolute, unless `ignore_absolute`).
NodeList evaluate_path(QueryContext& ctx, const LocationPath& path, const NodeList& context,
                       bool ignore_absolute = false);

// `text` evaluated from `context`.
NodeList run_query(const NodeTable& table, const NodeList& context, std::string_view text);

// An element's own query: one path, no union splitting, a leading "/"
// ignored, evaluated from the element.
NodeList run_element_query(const NodeTable& table, NodeIndex element, std::string_view text);

}  // namespace brindlex::xpath
