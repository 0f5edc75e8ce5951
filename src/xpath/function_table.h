// The function library as the parser sees it: names, argument counts and
// what each function returns.
#pragma once

#include <cstddef>
#include <string_view>

#include "xpath/expr.h"

namespace brindlex::xpath {

struct FunctionSignature {
  std::string_view name;
  std::size_t min_arguments;
  std::size_t max_arguments;  // kVariadic: no upper bound
  ValueType returns;
  // The first argument must be a node-set (count, sum, the name functions).
  bool wants_nodes = false;
};

constexpr std::size_t kVariadic = static_cast<std::size_t>(-1);

// The signature of the function called `name`, or null for an unknown name.
const FunctionSignature* find_function(std::string_view name);

}  // namespace brindlex::xpath
