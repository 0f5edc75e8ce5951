// Argument type for XML and query text: the UTF-8 bytes of a str, or the
// bytes of a bytes/bytearray object, viewed in place without a copy.
// Renders as `str` in signatures, like the standard string conversion.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>

namespace brindlex::python {

struct TextArg {
  const char* data = nullptr;
  std::size_t size = 0;
};

}  // namespace brindlex::python

namespace pybind11::detail {

template <>
struct type_caster<brindlex::python::TextArg> {
 public:
  PYBIND11_TYPE_CASTER(brindlex::python::TextArg, const_name("str"));

  bool load(handle src, bool /*convert*/) {
    PyObject* obj = src.ptr();
    if (obj == nullptr) return false;
    if (PyUnicode_Check(obj)) {
      // ASCII strings expose their bytes directly. Others are encoded into a
      // temporary bytes object held for the call, so that no UTF-8 copy stays
      // cached inside the caller's str.
      if (PyUnicode_IS_COMPACT_ASCII(obj)) {
        Py_ssize_t size = 0;
        const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
        if (data == nullptr) {
          PyErr_Clear();
          return false;
        }
        value = {data, static_cast<std::size_t>(size)};
        return true;
      }
      PyObject* encoded = PyUnicode_AsUTF8String(obj);
      if (encoded == nullptr) {
        PyErr_Clear();
        return false;
      }
      holder_ = reinterpret_steal<object>(encoded);
      value = {PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded))};
      return true;
    }
    if (PyBytes_Check(obj)) {
      value = {PyBytes_AS_STRING(obj), static_cast<std::size_t>(PyBytes_GET_SIZE(obj))};
      return true;
    }
    if (PyByteArray_Check(obj)) {
      value = {PyByteArray_AS_STRING(obj), static_cast<std::size_t>(PyByteArray_GET_SIZE(obj))};
      return true;
    }
    return false;
  }

  static handle cast(const brindlex::python::TextArg& src, return_value_policy, handle) {
    return PyUnicode_DecodeUTF8(src.data, static_cast<Py_ssize_t>(src.size), "strict");
  }

 private:
  object holder_;
};

}  // namespace pybind11::detail
