// Argument matching, text signatures and the text and 32-bit integer conversions.
#include "module/args.hh"

#include <climits>
#include <cstring>
#include <deque>
#include <mutex>

#include "catalogue/fork_guard.hh"

namespace quarmel::module {

namespace {

// A parameter is required exactly when its default_text is null, so params {a, b="1"} give 1. The
// same test decides the missing arguments below.
std::size_t required_count(const MethodSpec& spec) noexcept {
  std::size_t n = 0;
  for (const Param& p : spec.params) n += p.default_text == nullptr;
  return n;
}

// When every parameter is required the message names one count; otherwise it names the range from
// the required count to the table size. For example: "takes from 1 to 2 positional arguments but 3
// were given".
void raise_arity(const MethodSpec& spec, Py_ssize_t given) noexcept {
  const std::size_t max = spec.params.size();
  const std::size_t min = required_count(spec);
  const char* verb = given == 1 ? "was" : "were";
  if (min == max) {
    PyErr_Format(PyExc_TypeError, "%s.%s() takes %zu positional arguments but %zd %s given",
                 spec.type_name, spec.name, max, given, verb);
  } else {
    PyErr_Format(PyExc_TypeError,
                 "%s.%s() takes from %zu to %zu positional arguments but %zd %s given",
                 spec.type_name, spec.name, min, max, given, verb);
  }
}

// The first pass counts the missing required parameters, so the second pass can join the last one
// with " and ": missing a, b, c give "'a', 'b' and 'c'". Building the string can throw bad_alloc,
// which is turned into MemoryError to keep the noexcept promise.
void raise_missing(const MethodSpec& spec, const Args& out) noexcept {
  try {
    std::string names;
    std::size_t count = 0;
    std::size_t listed = 0;
    for (std::size_t i = 0; i < spec.params.size(); ++i) {
      if (!out[i] && !spec.params[i].default_text) ++count;
    }
    for (std::size_t i = 0; i < spec.params.size(); ++i) {
      if (out[i] || spec.params[i].default_text) continue;
      ++listed;
      if (listed > 1) names += listed == count ? " and " : ", ";
      names.append("'").append(spec.params[i].name).append("'");
    }
    PyErr_Format(PyExc_TypeError, "%s.%s() missing %zu required positional %s: %s", spec.type_name,
                 spec.name, count, count == 1 ? "argument" : "arguments", names.c_str());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  }
}

}  // namespace

// Precondition: out starts all null, because a non-null slot is read as already given. A keyword
// naming a slot that a positional argument filled is therefore reported as multiple values. The
// count check runs before any copying, so positional copies stay within the parameter table.
bool match_arguments_in_general(const MethodSpec& spec, PyObject* const* args, Py_ssize_t nargsf,
                                PyObject* kwnames, Args& out) noexcept {
  // PyVectorcall_NARGS strips the offset flag bit that callers may set in nargsf.
  const Py_ssize_t nargs = PyVectorcall_NARGS(static_cast<std::size_t>(nargsf));
  const std::size_t nparams = spec.params.size();
  if (nargs > Py_ssize_t(nparams)) {
    raise_arity(spec, nargs);
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) out.values[i] = args[i];
  const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    // The keyword-name tuple is immutable and owned by the caller for the call.
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    // nparams, one past the last index, marks a name that matched no parameter.
    std::size_t index = nparams;
    for (std::size_t i = 0; i < nparams; ++i) {
      if (PyUnicode_CompareWithASCIIString(key, spec.params[i].name) == 0) {
        index = i;
        break;
      }
    }
    if (index == nparams) {
      PyErr_Format(PyExc_TypeError, "%s.%s() got an unexpected keyword argument '%U'",
                   spec.type_name, spec.name, key);
      return false;
    }
    if (out.values[index]) {
      PyErr_Format(PyExc_TypeError, "%s.%s() got multiple values for argument '%s'", spec.type_name,
                   spec.name, spec.params[index].name);
      return false;
    }
    // In a vectorcall the keyword values follow the positional ones, so the k-th keyword's value
    // is at args[nargs + k].
    out.values[index] = args[nargs + k];
  }
  // Optional parameters that were not given stay null in out; only a required one left null fails
  // the match.
  for (std::size_t i = 0; i < nparams; ++i) {
    if (!out.values[i] && !spec.params[i].default_text) {
      raise_missing(spec, out);
      return false;
    }
  }
  return true;
}

// Each default text is appended verbatim after "=". A parameter whose default text is "None" shows
// as "name=None".
std::string text_signature(const MethodSpec& spec) {
  std::string doc = spec.name;
  doc += spec.kind == Kind::Class ? "($cls" : "($self";
  for (const Param& p : spec.params) {
    doc.append(", ").append(p.name);
    if (p.default_text) doc.append("=").append(p.default_text);
  }
  doc += ")\n--\n\n";
  return doc;
}

std::string docstring(const MethodSpec& spec) {
  std::string doc = text_signature(spec);
  if (spec.doc) doc += spec.doc;
  return doc;
}

// PyMethodDef keeps only the c_str pointer, and the deque never moves earlier strings when it
// grows, so every pointer handed out stays valid. The mutex serialises concurrent table building,
// and is registered with unit::guard_across_fork once through the static initialiser.
PyMethodDef method_def(const MethodSpec& spec, void* function, int flags) {
  // Method tables are built once per type, so this grows by a fixed amount.
  static std::mutex lock;
  static std::deque<std::string> docs;
  static const bool guarded = unit::guard_across_fork(lock);
  static_cast<void>(guarded);
  std::lock_guard guard(lock);
  const std::string& doc = docs.emplace_back(docstring(spec));
  PyMethodDef def{};
  def.ml_name = spec.name;
  def.ml_meth = reinterpret_cast<PyCFunction>(function);
  def.ml_flags = flags;
  def.ml_doc = doc.c_str();
  return def;
}

PyObject* raise_not_instance(PyObject* o, const char* expected) noexcept {
  PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'", Py_TYPE(o)->tp_name,
               expected);
  return nullptr;
}

std::optional<std::string_view> utf8_of(PyObject* str) noexcept {
  if (PyUnicode_IS_COMPACT_ASCII(str)) {  // ASCII is its own UTF-8, stored in place
    return std::string_view(static_cast<const char*>(PyUnicode_DATA(str)),
                            static_cast<std::size_t>(PyUnicode_GET_LENGTH(str)));
  }
  // This path handles non-ASCII or non-compact strings. It gives nullopt with the interpreter's
  // exception set when encoding fails, as for a lone surrogate.
  Py_ssize_t size = 0;
  // The UTF-8 form is cached inside the str object, which the caller keeps alive.
  const char* data = PyUnicode_AsUTF8AndSize(str, &size);
  if (!data) return std::nullopt;
  return std::string_view(data, std::size_t(size));
}

// -1 is also a valid result, so only PyErr_Occurred marks a conversion failure. A nonzero overflow
// means beyond long long; the range test then narrows to 32 bits, so 2**31 raises OverflowError.
std::optional<std::int32_t> int32_of(PyObject* integer) noexcept {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(integer, &overflow);
  if (v == -1 && PyErr_Occurred()) return std::nullopt;
  if (overflow != 0 || v < INT32_MIN || v > INT32_MAX) {
    PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C int");
    return std::nullopt;
  }
  return static_cast<std::int32_t>(v);
}

// PyLong_AsDouble returns -1.0 both for the int -1 and on failure, such as an int beyond the float
// range, so the exception check tells them apart.
std::optional<double> double_of(PyObject* integer) noexcept {
  const double v = PyLong_AsDouble(integer);
  if (v == -1.0 && PyErr_Occurred()) return std::nullopt;
  return v;
}

// Both failure paths, a non-str or a failed UTF-8 encoding, leave an exception set before the note
// naming the parameter is added.
std::optional<std::string_view> text_argument(PyObject* o, const char* param) noexcept {
  std::optional<std::string_view> text;
  if (!PyUnicode_Check(o)) {
    raise_not_instance(o, "str");
  } else {
    text = utf8_of(o);
  }
  if (!text) add_argument_note(param);
  return text;
}

std::optional<std::int32_t> int32_argument(PyObject* o, const char* param) noexcept {
  std::optional<std::int32_t> value;
  if (!PyLong_Check(o)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be interpreted as an integer",
                 Py_TYPE(o)->tp_name);
  } else {
    value = int32_of(o);
  }
  if (!value) add_argument_note(param);
  return value;
}

// The exact-type checks exclude bool and every subclass. An int that overflows long cannot be
// zero, so overflow gives false. -0.0 == 0.0 holds, so negative zero counts.
bool is_plain_zero(PyObject* o) noexcept {
  if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o) == 0.0;
  if (!PyLong_CheckExact(o)) return false;
  int overflow = 0;
  return PyLong_AsLongAndOverflow(o, &overflow) == 0 && overflow == 0;
}

// Any code outside the six comparison codes reaches the default and raises an internal failure.
PyObject* compare_doubles(double a, double b, int op) noexcept {
  switch (op) {
    case Py_LT: return new_bool(a < b);
    case Py_LE: return new_bool(a <= b);
    case Py_EQ: return new_bool(a == b);
    case Py_NE: return new_bool(a != b);
    case Py_GT: return new_bool(a > b);
    case Py_GE: return new_bool(a >= b);
    default: return raise_internal(error::internal_failure("invalid compareop"));
  }
}

PyObject* new_str(std::string_view utf8, const char* errors) noexcept {
  // Texts are nearly always ASCII: copied straight into a compact str, without the
  // decoder's error machinery.
  unsigned char any = 0;
  // OR-ing every byte stays below 0x80 only when all bytes are ASCII. A compact str with maxchar
  // 127 then stores those exact bytes as its data.
  for (char c : utf8) any |= static_cast<unsigned char>(c);
  if (any < 0x80) {
    PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(utf8.size()), 127);
    // The memcpy is skipped for empty text, whose data pointer may be null; a failed PyUnicode_New
    // returns null with the exception set.
    if (s && !utf8.empty()) std::memcpy(PyUnicode_DATA(s), utf8.data(), utf8.size());
    return s;
  }
  // Non-ASCII text goes through the decoder, which applies the errors handler to invalid bytes.
  return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), errors);
}

}  // namespace quarmel::module
