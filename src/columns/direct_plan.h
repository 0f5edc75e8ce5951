// Which tables are read straight from the text (see row_scan.h) rather than
// through the node table: rows "//name", and columns that are inferred or
// are all child paths (extract/child_path.h), none of them a list of a
// query's nodes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "extract/child_path.h"
#include "xpath/parser.h"

namespace brindlex::columns {

struct DirectPlan {
  std::string row_name;
  bool inferred = false;
  std::vector<extract::ChildPath> paths;  // one per column unless inferred
};

// The NAME of a query "//NAME" that names elements plainly, or empty.
std::string_view descendant_name(const xpath::ParsedQuery& rows);

// A plan for rows named `row_name` (empty: not rows of one name) and
// `queries` (null: the columns are inferred), or false when the table must
// go through the node table.
bool plan_direct(std::string_view row_name, const std::vector<std::string_view>* queries,
                 const std::vector<std::string>& names, const std::vector<std::string>& list_names,
                 DirectPlan& plan);

}  // namespace brindlex::columns
