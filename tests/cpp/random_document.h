// Random well-formed documents for the writer's tests.
#pragma once

#include <random>
#include <string>

namespace brindlex::testing {

// A document of root element r with about `constructs` pieces inside,
// nested several levels deep: elements with attributes that need escaping,
// empty elements, line breaks and indentation between elements, text (some
// with '>', which the writer escapes), CDATA sections, comments and
// processing instructions, so that some elements hold element-only content
// and others mixed content.
std::string random_document(std::mt19937& rng, int constructs);

}  // namespace brindlex::testing
