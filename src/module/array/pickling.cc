// Pickling of QuarmelArray: the values as little-endian float64 bytes in the form each
// protocol writes compactly, the unit as Quarmel's pickles carry it, and the checked way back.
#include "module/pickling.hh"

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "module/array/method_docstrings.hh"
#include "module/array/methods.hh"
#include "module/names.hh"

namespace quarmel::module::array {

namespace {

// Layout of the state (the helper that reads it says whose state it is):
//   (1, shape, order, dtype, values, unit)
// shape: a tuple of non-negative ints; order: "C" or "F", the order in which the values
// follow each other (an array that is neither is written in C order); dtype: "<f8", the
// only one there is, named so that a state from elsewhere says what its bytes are;
// values: the 8 x size bytes of the float64 values, little-endian, whatever the host;
// unit: (scale, dimensions, units) as a Quarmel's state carries its unit, with units of
// the catalogue named rather than spelled out (module/pickling.hh).
//
// The values travel in the form each protocol writes at about 8 bytes per element, and
// bit for bit (a NaN's payload and the sign of a zero travel with the bytes):
//   protocol 5 and above: a pickle.PickleBuffer of the array's memory (out of band when
//     the pickler has a buffer_callback, otherwise bytes or a bytearray in the pickle);
//   protocols 3 and 4: bytes;
//   protocol 2: an int, the bytes read as a little-endian number with a byte 1 above
//     them (protocol 2 has binary ints but no bytes: bytes become text there, up to twice
//     their size). The top byte fixes the int's length, so zeros at the top survive and
//     the int's own size bounds what reading it allocates;
//   protocols 0 and 1: base64 text (neither has binary bytes or ints: bytes would cost up
//     to 6 bytes each, and a long int's decimal text is refused by int's digit limit).
// The loader tells the forms apart by their types.
constexpr long kStateVersion = 1;
constexpr char kKind[] = "QuarmelArray";
constexpr char kDtype[] = "<f8";
constexpr Py_ssize_t kStateItems = 6;
constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

constexpr Py_ssize_t kMaxBytes = PY_SSIZE_T_MAX;

PyObject* bad(PyObject* exception, const std::string& detail) noexcept {
  return invalid_pickle_data(exception, detail);
}

std::string type_name(PyObject* o) { return Py_TYPE(o)->tp_name; }

// --- writing -----------------------------------------------------------------------------------

// The values in one contiguous block: the array itself when it is C- or Fortran-
// contiguous, otherwise a C-ordered copy; little-endian in any case.
struct Block {
  Ref array;
  bool fortran = false;

  PyArrayObject* ndarray() const noexcept { return reinterpret_cast<PyArrayObject*>(array.get()); }
  const char* bytes() const noexcept { return PyArray_BYTES(ndarray()); }
  Py_ssize_t size() const noexcept { return PyArray_NBYTES(ndarray()); }
};

std::optional<Block> contiguous_block(PyArrayObject* values) {
  Block block;
  if (PyArray_IS_C_CONTIGUOUS(values)) {
    block.array = Ref::borrow(reinterpret_cast<PyObject*>(values));
  } else if (PyArray_IS_F_CONTIGUOUS(values)) {
    block.array = Ref::borrow(reinterpret_cast<PyObject*>(values));
    block.fortran = true;
  } else {
    block.array = Ref::steal(PyArray_NewCopy(values, NPY_CORDER));
    if (!block.array) return std::nullopt;
  }
  if constexpr (!kLittleEndianHost) {
    Ref swapped =
        Ref::steal(PyArray_NewCopy(block.ndarray(), block.fortran ? NPY_FORTRANORDER : NPY_CORDER));
    if (!swapped) return std::nullopt;
    Ref done =
        Ref::steal(PyArray_Byteswap(reinterpret_cast<PyArrayObject*>(swapped.get()), NPY_TRUE));
    if (!done) return std::nullopt;
    block.array = std::move(swapped);
  }
  return block;
}

Ref bytes_of(const Block& block) {
  return Ref::steal(PyBytes_FromStringAndSize(block.bytes(), block.size()));
}

// The bytes with a byte 1 above them, read as a little-endian int.
Ref int_of(const Block& block) {
  Ref bytes = Ref::steal(PyBytes_FromStringAndSize(nullptr, block.size() + 1));
  if (!bytes) return Ref();
  char* out = PyBytes_AS_STRING(bytes.get());
  if (block.size() > 0) std::memcpy(out, block.bytes(), std::size_t(block.size()));
  out[block.size()] = 1;
  return Ref::steal(PyObject_CallMethod(reinterpret_cast<PyObject*>(&PyLong_Type), "from_bytes",
                                        "Os", bytes.get(), "little"));
}

Ref base64_of(const Block& block) {
  Ref bytes = bytes_of(block);
  if (!bytes) return Ref();
  Ref encode = imported_attribute("binascii", "b2a_base64");
  if (!encode) return Ref();
  Ref args = Ref::steal(PyTuple_Pack(1, bytes.get()));
  Ref kwargs = Ref::steal(Py_BuildValue("{s:O}", "newline", Py_False));
  if (!args || !kwargs) return Ref();
  Ref encoded = Ref::steal(PyObject_Call(encode.get(), args.get(), kwargs.get()));
  if (!encoded) return Ref();
  return Ref::steal(PyUnicode_DecodeASCII(PyBytes_AS_STRING(encoded.get()),
                                          PyBytes_GET_SIZE(encoded.get()), "strict"));
}

Ref values_for(const Block& block, int protocol) {
  if (protocol >= 5) return Ref::steal(PyPickleBuffer_FromObject(block.array.get()));
  if (protocol >= 3) return bytes_of(block);
  if (protocol == 2) return int_of(block);
  return base64_of(block);
}

Ref shape_of(PyArrayObject* values) {
  const int nd = PyArray_NDIM(values);
  Ref shape = Ref::steal(PyTuple_New(nd));
  if (!shape) return Ref();
  for (int i = 0; i < nd; ++i) {
    PyObject* dim = PyLong_FromSsize_t(PyArray_DIM(values, i));
    if (!dim) return Ref();
    PyTuple_SET_ITEM(shape.get(), i, dim);
  }
  return shape;
}

PyObject* reduce_with_protocol(ArrayObject* self, int protocol) {
  auto block = contiguous_block(self->values);
  if (!block) return nullptr;
  Ref shape = shape_of(self->values);
  if (!shape) return nullptr;
  Ref values = values_for(*block, protocol);
  if (!values) return nullptr;
  Ref unit = unit_state(*self->unit);
  if (!unit) return nullptr;
  Ref state = Ref::steal(Py_BuildValue("(lNssNN)", kStateVersion, shape.release(),
                                       block->fortran ? "F" : "C", kDtype, values.release(),
                                       unit.release()));
  if (!state) return nullptr;
  Ref helper = Ref::steal(
      PyObject_GetAttr(reinterpret_cast<PyObject*>(Py_TYPE(self)), interned_names().reconstruct));
  if (!helper) return nullptr;
  return Py_BuildValue("(N(N))", helper.release(), state.release());
}

PyObject* reduce_ex(ArrayObject* self, const Args& args) {
  auto protocol = int32_argument(args[0], "protocol");
  if (!protocol) return nullptr;
  return reduce_with_protocol(self, *protocol);
}

PyObject* reduce(ArrayObject* self) { return reduce_with_protocol(self, 4); }

// --- reading -----------------------------------------------------------------------------------

// The shape of a state: at most NumPy's number of dimensions, each a non-negative int,
// and the bytes they need (8 x their product) representable.
struct Shape {
  int nd = 0;
  npy_intp dims[NPY_MAXDIMS] = {};
  Py_ssize_t bytes = 0;
};

bool read_shape(PyObject* o, Shape& out) {
  if (!PyTuple_Check(o)) {
    bad(PyExc_TypeError, "shape must be a tuple, not '" + type_name(o) + "'");
    return false;
  }
  const Py_ssize_t nd = PyTuple_GET_SIZE(o);
  if (nd > NPY_MAXDIMS) {
    bad(PyExc_ValueError, "shape must have at most " + std::to_string(NPY_MAXDIMS) +
                              " dimensions, not " + std::to_string(nd));
    return false;
  }
  out.nd = int(nd);
  // The product of the non-zero dimensions must fit, as NumPy requires of any shape,
  // even when another dimension is zero.
  Py_ssize_t product = sizeof(double);
  bool empty = false;
  for (Py_ssize_t i = 0; i < nd; ++i) {
    PyObject* item = PyTuple_GET_ITEM(o, i);
    const std::string where = "shape[" + std::to_string(i) + "]";
    if (!PyLong_CheckExact(item)) {
      bad(PyExc_TypeError, where + " must be an int, not '" + type_name(item) + "'");
      return false;
    }
    int overflow = 0;
    const long long dim = PyLong_AsLongLongAndOverflow(item, &overflow);
    if (dim == -1 && !overflow && PyErr_Occurred()) return false;
    if (overflow < 0 || (!overflow && dim < 0)) {
      bad(PyExc_ValueError, where + " must not be negative");
      return false;
    }
    if (overflow > 0 || dim > kMaxBytes ||
        __builtin_mul_overflow(product, Py_ssize_t(dim == 0 ? 1 : dim), &product)) {
      bad(PyExc_ValueError, "shape is too large: its values would need more than " +
                                std::to_string(kMaxBytes) + " bytes");
      return false;
    }
    out.dims[i] = npy_intp(dim);
    empty = empty || dim == 0;
  }
  out.bytes = empty ? 0 : product;
  return true;
}

bool read_text_equal(PyObject* o, const char* what, std::initializer_list<const char*> allowed,
                     std::string_view& out) {
  if (!PyUnicode_Check(o)) {
    bad(PyExc_TypeError, std::string(what) + " must be a str, not '" + type_name(o) + "'");
    return false;
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(o, &size);
  if (!text) {
    PyErr_Clear();
    text = "";
    size = 0;
  }
  const std::string_view got(text, std::size_t(size));
  for (const char* a : allowed) {
    if (got == a) {
      out = got;
      return true;
    }
  }
  Ref shown = Ref::steal(PyObject_Repr(o));
  std::string expected;
  for (const char* a : allowed) {
    if (!expected.empty()) expected += " or ";
    expected.append("'").append(a).append("'");
  }
  bad(PyExc_ValueError, std::string(what) + " must be " + expected + ", not " +
                            (shown ? std::string(PyUnicode_AsUTF8(shown.get())) : "that"));
  if (!shown) PyErr_Clear();
  return false;
}

// A new array of the shape and order, holding `bytes` (little-endian float64 values).
Ref array_of_bytes(const Shape& shape, bool fortran, const char* bytes) {
  Ref out = Ref::steal(PyArray_Empty(shape.nd, const_cast<npy_intp*>(shape.dims),
                                     PyArray_DescrFromType(NPY_DOUBLE), fortran ? 1 : 0));
  if (!out) return Ref();
  auto* a = reinterpret_cast<PyArrayObject*>(out.get());
  if (shape.bytes > 0) std::memcpy(PyArray_DATA(a), bytes, std::size_t(shape.bytes));
  if constexpr (!kLittleEndianHost) {
    Ref done = Ref::steal(PyArray_Byteswap(a, NPY_TRUE));
    if (!done) return Ref();
  }
  return out;
}

std::string byte_mismatch(const char* what, Py_ssize_t got, Py_ssize_t needed) {
  return std::string(what) + " hold " + std::to_string(got) + " bytes where the shape needs " +
         std::to_string(needed) + " (8 per element)";
}

// Any contiguous buffer (bytes, a bytearray, a PickleBuffer, or the object a
// buffer_callback's caller hands back). A writable, aligned buffer is used in place, as
// NumPy's own arrays load an out-of-band buffer without a copy; any other is copied.
Ref values_from_buffer(PyObject* data, const Shape& shape, bool fortran) {
  Ref view = Ref::steal(PyMemoryView_FromObject(data));
  if (!view) return Ref();
  Py_buffer* b = PyMemoryView_GET_BUFFER(view.get());
  if (!PyBuffer_IsContiguous(b, 'A')) {
    bad(PyExc_ValueError, "values must be a contiguous buffer");
    return Ref();
  }
  if (b->len != shape.bytes) {
    bad(PyExc_ValueError, byte_mismatch("values", b->len, shape.bytes));
    return Ref();
  }
  const bool in_place = kLittleEndianHost && !b->readonly && shape.bytes > 0 &&
                        reinterpret_cast<std::uintptr_t>(b->buf) % alignof(double) == 0;
  if (!in_place) return array_of_bytes(shape, fortran, static_cast<const char*>(b->buf));
  Ref out = Ref::steal(PyArray_NewFromDescr(
      &PyArray_Type, PyArray_DescrFromType(NPY_DOUBLE), shape.nd, const_cast<npy_intp*>(shape.dims),
      nullptr, b->buf, NPY_ARRAY_WRITEABLE | (fortran ? NPY_ARRAY_F_CONTIGUOUS : 0), nullptr));
  if (!out) return Ref();
  // The array keeps the memoryview, which keeps the buffer exported (a bytearray cannot
  // be resized under it).
  if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(out.get()), view.release()) < 0) {
    return Ref();
  }
  return out;
}

Ref values_from_int(PyObject* data, const Shape& shape, bool fortran) {
  Ref bits = Ref::steal(PyObject_CallMethod(data, "bit_length", nullptr));
  if (!bits) return Ref();
  const unsigned long long count = PyLong_AsUnsignedLongLong(bits.get());
  if (count == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return Ref();
  // The top byte is 1: exactly 8 x bytes + 1 bits. Compared by division, so that no
  // product can wrap around whatever the shape claims.
  if (count == 0 || (count - 1) % 8 != 0) {
    bad(PyExc_ValueError, "values int must hold the values' bytes below a top byte 1");
    return Ref();
  }
  const unsigned long long got = (count - 1) / 8;
  if (got != static_cast<unsigned long long>(shape.bytes)) {
    bad(PyExc_ValueError, byte_mismatch("values int's bytes", Py_ssize_t(got), shape.bytes));
    return Ref();
  }
  Ref bytes = Ref::steal(PyObject_CallMethod(data, "to_bytes", "ns", shape.bytes + 1, "little"));
  if (!bytes) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return Ref();
    PyErr_Clear();
    bad(PyExc_ValueError, "values int must not be negative");
    return Ref();
  }
  return array_of_bytes(shape, fortran, PyBytes_AS_STRING(bytes.get()));
}

Ref values_from_base64(PyObject* data, const Shape& shape, bool fortran) {
  // The text's length is fixed by the shape: checked before anything is decoded.
  const auto bytes = static_cast<unsigned long long>(shape.bytes);
  const unsigned long long needed = (bytes + 2) / 3 * 4;
  const auto length = static_cast<unsigned long long>(PyUnicode_GET_LENGTH(data));
  if (length != needed) {
    bad(PyExc_ValueError, "values text holds " + std::to_string(length) +
                              " characters where the shape needs " + std::to_string(needed) +
                              " (base64 of 8 bytes per element)");
    return Ref();
  }
  if (!PyUnicode_IS_ASCII(data)) {
    bad(PyExc_ValueError, "values text must be base64");
    return Ref();
  }
  Ref decode = imported_attribute("binascii", "a2b_base64");
  if (!decode) return Ref();
  Ref args = Ref::steal(PyTuple_Pack(1, data));
  Ref kwargs = Ref::steal(Py_BuildValue("{s:O}", "strict_mode", Py_True));
  if (!args || !kwargs) return Ref();
  Ref decoded = Ref::steal(PyObject_Call(decode.get(), args.get(), kwargs.get()));
  if (!decoded) {
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) return Ref();  // binascii.Error is one
    PyErr_Clear();
    bad(PyExc_ValueError, "values text must be base64");
    return Ref();
  }
  if (!PyBytes_Check(decoded.get()) || PyBytes_GET_SIZE(decoded.get()) != shape.bytes) {
    bad(PyExc_ValueError,
        byte_mismatch("values text's bytes",
                      PyBytes_Check(decoded.get()) ? PyBytes_GET_SIZE(decoded.get()) : -1,
                      shape.bytes));
    return Ref();
  }
  return array_of_bytes(shape, fortran, PyBytes_AS_STRING(decoded.get()));
}

Ref read_values(PyObject* data, const Shape& shape, bool fortran) {
  if (PyUnicode_Check(data)) return values_from_base64(data, shape, fortran);
  if (PyLong_CheckExact(data)) return values_from_int(data, shape, fortran);
  if (PyObject_CheckBuffer(data)) return values_from_buffer(data, shape, fortran);
  bad(PyExc_TypeError,
      "values must be a bytes-like object, an int or a str, not '" + type_name(data) + "'");
  return Ref();
}

PyObject* reconstruct_array(PyObject*, const Args& args) {
  if (!ensure_numpy()) return nullptr;
  PyObject* state = args[0];
  if (!PyTuple_Check(state)) {
    return bad(PyExc_TypeError, "state must be a tuple, not '" + type_name(state) + "'");
  }
  if (PyTuple_GET_SIZE(state) != kStateItems) {
    return bad(PyExc_ValueError, "a QuarmelArray state must hold " + std::to_string(kStateItems) +
                                     " items, not " + std::to_string(PyTuple_GET_SIZE(state)));
  }
  PyObject* version = PyTuple_GET_ITEM(state, 0);
  if (!PyLong_CheckExact(version)) {
    return bad(PyExc_TypeError, "version must be an int, not '" + type_name(version) + "'");
  }
  if (!supported_state_version(version, kStateVersion)) return nullptr;
  Shape shape;
  if (!read_shape(PyTuple_GET_ITEM(state, 1), shape)) return nullptr;
  std::string_view order;
  if (!read_text_equal(PyTuple_GET_ITEM(state, 2), "order", {"C", "F"}, order)) return nullptr;
  std::string_view dtype;
  if (!read_text_equal(PyTuple_GET_ITEM(state, 3), "dtype", {kDtype}, dtype)) return nullptr;
  auto unit = read_unit_state(PyTuple_GET_ITEM(state, 5));
  if (!unit) return nullptr;
  Ref values = read_values(PyTuple_GET_ITEM(state, 4), shape, order == "F");
  if (!values) return nullptr;
  return new_array(std::move(values), std::move(*unit));
}

template <PyObject* (*body)(ArrayObject*)>
PyObject* array_noargs(PyObject* self, PyObject*) noexcept {
  return boundary([&] { return body(as_array(self)); });
}

constexpr Param kProtocolParams[] = {{"protocol"}};
constexpr Param kStateParams[] = {{"state"}};
constexpr MethodSpec kReduceEx{kKind, "__reduce_ex__", Kind::Instance, kProtocolParams,
                               doc::kReduceEx};
constexpr MethodSpec kReduce{kKind, "__reduce__", Kind::Instance, {}, doc::kReduce};
constexpr MethodSpec kReconstruct{kKind, "_reconstruct", Kind::Class, kStateParams,
                                  doc::kReconstruct};

}  // namespace

void add_pickling_methods(std::vector<PyMethodDef>& methods) {
  methods.push_back(method_entry<kReduceEx, reduce_ex>());
  methods.push_back(method_def(kReduce, function_pointer(array_noargs<reduce>), METH_NOARGS));
  methods.push_back(class_entry<kReconstruct, reconstruct_array>());
}

}  // namespace quarmel::module::array
