// Table-driven argument handling: each method declares its parameters once; matching,
// access to self, conversions and the C++ boundary are written here, not per method.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "module/borrow.hh"
#include "module/pyref.hh"
#include "module/raise.hh"

namespace quarmel::module {

struct Param {
  const char* name;
  const char* default_text = nullptr;  // shown in the text signature; null when required
};

enum class Kind { Class, Instance };

// One Python-visible method: its owner type, name, kind, parameters and the
// description help() shows below the signature.
struct MethodSpec {
  const char* type_name;  // "Quarmel"
  const char* name;       // "as_number"
  Kind kind;
  std::span<const Param> params;
  const char* doc = nullptr;  // what it does, takes, returns and raises, with an example
};

inline constexpr std::size_t kMaxParams = 4;

// Matched arguments: borrowed references, null where an optional one was not given.
struct Args {
  PyObject* values[kMaxParams] = {};
  PyObject* operator[](std::size_t i) const noexcept { return values[i]; }
};

// Matches vectorcall arguments to the parameters; on failure raises the
// TypeError with the method's full name ("Quarmel.unit()") and returns false.
bool match_arguments_in_general(const MethodSpec& spec, PyObject* const* args, Py_ssize_t nargsf,
                                PyObject* kwnames, Args& out) noexcept;
// Every parameter given by position and no keyword, the usual call, needs no matching.
inline bool match_arguments(const MethodSpec& spec, PyObject* const* args, Py_ssize_t nargsf,
                            PyObject* kwnames, Args& out) noexcept {
  const Py_ssize_t nargs = PyVectorcall_NARGS(static_cast<std::size_t>(nargsf));
  if (kwnames == nullptr && nargs == static_cast<Py_ssize_t>(spec.params.size())) {
    for (Py_ssize_t i = 0; i < nargs; ++i) out.values[i] = args[i];
    return true;
  }
  return match_arguments_in_general(spec, args, nargsf, kwnames, out);
}

// "unit($cls, unit_name_or_symbol)\n--\n\n", built from the parameter table.
std::string text_signature(const MethodSpec& spec);
// The whole docstring: the text signature, then the description. The interpreter
// splits them at the "--" line, so the signature inspect reads is unchanged by it.
std::string docstring(const MethodSpec& spec);

// Conversions; on failure the exception carries the note naming the parameter.
// The view stays valid while the argument object lives (i.e. during the call).
std::optional<std::string_view> text_argument(PyObject* o, const char* param) noexcept;
std::optional<std::int32_t> int32_argument(PyObject* o, const char* param) noexcept;

// The conversions without the note, for operand coercion.
std::optional<std::string_view> utf8_of(PyObject* str) noexcept;   // str must be a str
std::optional<std::int32_t> int32_of(PyObject* integer) noexcept;  // integer must be an int
// An int of any size as a number operand: the double float(int) gives (correctly rounded),
// or the interpreter's OverflowError beyond the float range. integer must be an int.
std::optional<double> double_of(PyObject* integer) noexcept;
// A new str of UTF-8 text, invalid bytes handled as `errors` says ("replace", "strict").
PyObject* new_str(std::string_view utf8, const char* errors) noexcept;

// Raises "'<type>' object is not an instance of '<expected>'".
PyObject* raise_not_instance(PyObject* o, const char* expected) noexcept;

// Wrapper for an instance method: arity/keywords first, then access to self,
// then the body (which converts its arguments) inside the C++ boundary.
enum class Access { Shared, Exclusive };

template <class Object, Access access, const MethodSpec& spec, auto body>
PyObject* instance_method(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                          PyObject* kwnames) noexcept {
  Args matched;
  if (!match_arguments(spec, args, nargsf, kwnames, matched)) return nullptr;
  auto* obj = reinterpret_cast<Object*>(self);
  if constexpr (access == Access::Shared) {
    SharedBorrow hold(obj->borrow);
    if (!hold) return raise_already_mutably_borrowed();
    return boundary([&] { return body(obj, matched); });
  } else {
    ExclusiveBorrow hold(obj->borrow);
    if (!hold) return raise_already_borrowed();
    return boundary([&] { return body(obj, matched); });
  }
}

// The same for methods without parameters (METH_NOARGS).
template <class Object, Access access, auto body>
PyObject* noargs_method(PyObject* self, PyObject*) noexcept {
  auto* obj = reinterpret_cast<Object*>(self);
  if constexpr (access == Access::Shared) {
    SharedBorrow hold(obj->borrow);
    if (!hold) return raise_already_mutably_borrowed();
    return boundary([&] { return body(obj); });
  } else {
    ExclusiveBorrow hold(obj->borrow);
    if (!hold) return raise_already_borrowed();
    return boundary([&] { return body(obj); });
  }
}

// Wrapper for a class method with parameters; class methods take no access.
template <const MethodSpec& spec, auto body>
PyObject* class_method(PyObject* cls, PyObject* const* args, Py_ssize_t nargsf,
                       PyObject* kwnames) noexcept {
  Args matched;
  if (!match_arguments(spec, args, nargsf, kwnames, matched)) return nullptr;
  return boundary([&] { return body(cls, matched); });
}

// A method table entry whose docstring is the text signature built from the method's
// parameter table, then its description. Docstrings are kept for the life of the process, as the
// type needs them.
PyMethodDef method_def(const MethodSpec& spec, void* function, int flags);

template <class F>
void* function_pointer(F f) noexcept {
  return reinterpret_cast<void*>(f);
}

// Method-table entries, one per kind of method; each derives its wrapper from the declaration.
template <class Object, const MethodSpec& spec, Access access, auto body>
PyMethodDef instance_entry() {
  return method_def(spec, function_pointer(instance_method<Object, access, spec, body>),
                    METH_FASTCALL | METH_KEYWORDS);
}

template <class Object, const MethodSpec& spec, Access access, auto body>
PyMethodDef noargs_entry() {
  return method_def(spec, function_pointer(noargs_method<Object, access, body>), METH_NOARGS);
}

template <const MethodSpec& spec, auto body>
PyMethodDef class_entry() {
  return method_def(spec, function_pointer(class_method<spec, body>),
                    METH_FASTCALL | METH_KEYWORDS | METH_CLASS);
}

template <auto body>
PyObject* class_noargs_method(PyObject* cls, PyObject*) noexcept {
  return boundary([&] { return body(cls); });
}

template <const MethodSpec& spec, auto body>
PyMethodDef class_noargs_entry() {
  return method_def(spec, function_pointer(class_noargs_method<body>), METH_NOARGS | METH_CLASS);
}

// A slot that takes only self (str, int, -x, ...), with the access it needs.
template <class Object, Access access, auto body>
PyObject* unary_slot(PyObject* self) noexcept {
  return noargs_method<Object, access, body>(self, nullptr);
}

// The result of comparing two doubles under a rich-comparison code, as IEEE
// comparisons (NaN compares false except for !=).
PyObject* compare_doubles(double a, double b, int op) noexcept;

// Python's plain zero: the int 0 or the float 0.0 or -0.0 (not a bool, not a subclass, not a
// NumPy number). It is what sum() starts from, so a sum or difference with a quantity of any
// dimension takes it as zero of that quantity's unit.
bool is_plain_zero(PyObject* o) noexcept;

// Whether a failed comparison answers anyway: quantities of different dimensions are not
// equal, so `==` gives False and `!=` True (containers, list.index and `in` rely on that),
// while an ordering has no answer and raises the error. Null for the other failures and codes.
template <class T>
PyObject* equality_across_dimensions(const error::Result<T>& failed, int op) noexcept {
  if (!failed.is_error() || failed.error().kind != error::Kind::IncompatibleUnits) return nullptr;
  if (op == Py_EQ) return Py_NewRef(Py_False);
  if (op == Py_NE) return Py_NewRef(Py_True);
  return nullptr;
}

}  // namespace quarmel::module
