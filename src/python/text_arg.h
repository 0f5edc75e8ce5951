// Argument type for XML and query text: the UTF-8 bytes of a str, or the
// bytes of a bytes/bytearray object, viewed in place without a copy.
// Renders as `str` in signatures, like the standard string conversion.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>

#include "document/document.h"
#include "document/raw_memory.h"
#include "python/utf8_encode.h"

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

namespace brindlex::python {

// The XML text of a new document: the bytes of a str (UTF-8), bytes or
// bytearray, copied once into the buffer the document will own.
struct XmlSource {
  ByteBuffer bytes;
};

}  // namespace brindlex::python

namespace pybind11::detail {

template <>
struct type_caster<brindlex::python::XmlSource> {
 public:
  PYBIND11_TYPE_CASTER(brindlex::python::XmlSource, const_name("str"));

  bool load(handle src, bool /*convert*/) {
    PyObject* obj = src.ptr();
    if (obj == nullptr) return false;
    if (PyUnicode_Check(obj)) return brindlex::python::encode_utf8(obj, value.bytes);
    const char* data;
    std::size_t size;
    if (PyBytes_Check(obj)) {
      data = PyBytes_AS_STRING(obj);
      size = static_cast<std::size_t>(PyBytes_GET_SIZE(obj));
    } else if (PyByteArray_Check(obj)) {
      data = PyByteArray_AS_STRING(obj);
      size = static_cast<std::size_t>(PyByteArray_GET_SIZE(obj));
    } else {
      return false;
    }
    value.bytes = brindlex::copy_source(data, size);
    return true;
  }

  static handle cast(const brindlex::python::XmlSource&, return_value_policy, handle) {
    PyErr_SetString(PyExc_TypeError, "XmlSource cannot be returned to Python");
    return nullptr;
  }
};

}  // namespace pybind11::detail
