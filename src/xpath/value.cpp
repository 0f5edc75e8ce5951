#include "xpath/value.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace brindlex::xpath {
namespace {

locale_t classic_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool read_leading_number(const char* data, std::size_t size, double& out) {
  // An empty slice (a missing attribute has no data pointer) reads nothing.
  if (size == 0) return false;
  // strtod needs a terminated string; the slice usually is not.
  char small[128];
  std::string large;
  const char* text;
  if (size < sizeof small) {
    std::memcpy(small, data, size);
    small[size] = '\0';
    text = small;
  } else {
    large.assign(data, size);
    text = large.c_str();
  }
  char* end = nullptr;
  errno = 0;
  double value = strtod_l(text, &end, classic_locale());
  if (end == text || errno == ERANGE) return false;
  out = value;
  return true;
}

double string_to_number(const char* data, std::size_t size) {
  std::size_t begin = 0;
  while (begin < size && is_blank(data[begin])) ++begin;
  while (size > begin && is_blank(data[size - 1])) --size;
  double value;
  if (begin == size || !read_leading_number(data + begin, size - begin, value)) return NAN;
  return value;
}

std::string node_string(const NodeTable& table, NodeIndex index) {
  std::uint8_t kind = table[index].kind;
  if (is_character_data(kind) || kind == kAttribute) return node_value(table, index).to_string();
  return string_value(table, index);
}

std::string format_number(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  char buffer[400];
  if (x == std::trunc(x) && x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
    std::snprintf(buffer, sizeof buffer, "%" PRId64, static_cast<std::int64_t>(x));
  } else {
    std::snprintf(buffer, sizeof buffer, "%f", x);
  }
  return buffer;
}

std::string to_string(const XPathValue& value, const NodeTable& table) {
  switch (value.kind()) {
    case kString:
      return value.string();
    case kNumber:
      return format_number(value.number());
    case kBoolean:
      return value.boolean() ? "true" : "false";
    case kNodeSet:
      return value.nodes().empty() ? std::string() : node_string(table, value.nodes().front());
  }
  return std::string();
}

double to_number(const XPathValue& value, const NodeTable& table) {
  switch (value.kind()) {
    case kNumber:
      return value.number();
    case kBoolean:
      return value.boolean() ? 1.0 : 0.0;
    case kString:
      return string_to_number(value.string().data(), value.string().size());
    case kNodeSet: {
      std::string s = to_string(value, table);
      return string_to_number(s.data(), s.size());
    }
  }
  return NAN;
}

bool to_boolean(const XPathValue& value) {
  switch (value.kind()) {
    case kNodeSet:
      return !value.nodes().empty();
    case kString:
      return !value.string().empty();
    case kNumber:
      return value.number() != 0.0 && !std::isnan(value.number());
    case kBoolean:
      return value.boolean();
  }
  return false;
}

Comparand text_comparand(const char* data, std::size_t size) {
  Comparand c{data, size, false, 0.0};
  c.numeric = read_leading_number(data, size, c.number);
  return c;
}

Comparand number_comparand(double x, std::string& text_storage) {
  text_storage = format_number(x);
  return Comparand{text_storage.data(), text_storage.size(), true, x};
}

bool compare_comparands(BinaryOp op, const Comparand& left, const Comparand& right) {
  if (left.numeric && right.numeric) {
    double l = left.number, r = right.number;
    switch (op) {
      case BinaryOp::Eq: return l == r;
      case BinaryOp::Ne: return !(l == r);
      case BinaryOp::Lt: return l < r;
      case BinaryOp::Le: return l <= r;
      case BinaryOp::Gt: return l > r;
      case BinaryOp::Ge: return l >= r;
      default: return false;
    }
  }
  std::size_t common = left.size < right.size ? left.size : right.size;
  int order = common ? std::memcmp(left.data, right.data, common) : 0;
  if (order == 0) order = left.size < right.size ? -1 : (left.size > right.size ? 1 : 0);
  switch (op) {
    case BinaryOp::Eq: return order == 0;
    case BinaryOp::Ne: return order != 0;
    case BinaryOp::Lt: return order < 0;
    case BinaryOp::Le: return order <= 0;
    case BinaryOp::Gt: return order > 0;
    case BinaryOp::Ge: return order >= 0;
    default: return false;
  }
}

Comparand value_comparand(const XPathValue& value, const NodeTable& table, std::string& storage) {
  if (value.kind() == kNumber) return number_comparand(value.number(), storage);
  storage = to_string(value, table);
  return text_comparand(storage.data(), storage.size());
}

bool compare_values(BinaryOp op, const XPathValue& left, const XPathValue& right,
                    const NodeTable& table) {
  std::string left_text, right_text;
  Comparand l = value_comparand(left, table, left_text);
  Comparand r = value_comparand(right, table, right_text);
  return compare_comparands(op, l, r);
}

}  // namespace brindlex::xpath
