// Argument type for XML and query text: the UTF-8 bytes of a str, or the
// bytes of a bytes/bytearray object, viewed in place without a copy.
// Renders as `str` in signatures, like the standard string conversion.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <utility>

#include "document/document.h"
#include "document/raw_memory.h"
#include "python/utf8_encode.h"

namespace brindlex::python {

struct TextArg {
  const char* data = nullptr;
  std::size_t size = 0;
  // The bytes of a bytearray, which other code may change or move once the
  // interpreter lock is released.
  bool may_change = false;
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
      value = {PyByteArray_AS_STRING(obj), static_cast<std::size_t>(PyByteArray_GET_SIZE(obj)), true};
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

// The XML text of a new document: either `bytes`, the buffer the document
// will own, or `data`/`size` viewing bytes that `owner` keeps alive.
// Immutable objects whose bytes already are the UTF-8 text (bytes, ASCII str)
// are viewed in place, `owner` holding a reference to the object; a str
// encoded in two halves is viewed part way into the buffer `owner` holds.
// Anything else (bytearray, which can change, and other str) goes into
// `bytes`.
struct XmlSource {
  ByteBuffer bytes;
  SourceOwner owner;
  const char* data = nullptr;
  std::size_t size = 0;
};

// Releases the reference that kept a borrowed object alive. Documents are
// freed with the interpreter lock held, like every other Python object.
inline void release_python_object(const void* object) {
  Py_DECREF(static_cast<PyObject*>(const_cast<void*>(object)));
}

}  // namespace brindlex::python

namespace pybind11::detail {

template <>
struct type_caster<brindlex::python::XmlSource> {
 public:
  PYBIND11_TYPE_CASTER(brindlex::python::XmlSource, const_name("str"));

  bool load(handle src, bool /*convert*/) {
    PyObject* obj = src.ptr();
    if (obj == nullptr) return false;
    if (PyUnicode_Check(obj) && PyUnicode_IS_COMPACT_ASCII(obj)) {
      return borrow(src, static_cast<const char*>(PyUnicode_DATA(obj)),
                    static_cast<std::size_t>(PyUnicode_GET_LENGTH(obj)));
    }
    if (PyUnicode_Check(obj)) return encode(obj);
    if (PyBytes_Check(obj)) {
      return borrow(src, PyBytes_AS_STRING(obj), static_cast<std::size_t>(PyBytes_GET_SIZE(obj)));
    }
    if (PyByteArray_Check(obj)) {
      value.bytes = brindlex::copy_source(PyByteArray_AS_STRING(obj),
                                          static_cast<std::size_t>(PyByteArray_GET_SIZE(obj)));
      return true;
    }
    return false;
  }

  bool encode(PyObject* str) {
    brindlex::python::EncodedText encoded;
    if (!brindlex::python::encode_utf8(str, encoded)) return false;
    if (encoded.offset == 0) {
      value.bytes = std::move(encoded.buffer);
      return true;
    }
    auto buffer = std::make_shared<brindlex::ByteBuffer>(std::move(encoded.buffer));
    value.data = buffer->data() + encoded.offset;
    value.size = encoded.size;
    value.owner = std::move(buffer);
    return true;
  }

  bool borrow(handle src, const char* data, std::size_t size) {
    brindlex::check_source_size(size);
    Py_INCREF(src.ptr());
    value.owner = brindlex::SourceOwner(src.ptr(), brindlex::python::release_python_object);
    value.data = data;
    value.size = size;
    return true;
  }

  static handle cast(const brindlex::python::XmlSource&, return_value_policy, handle) {
    PyErr_SetString(PyExc_TypeError, "XmlSource cannot be returned to Python");
    return nullptr;
  }
};

}  // namespace pybind11::detail
