// LogQuarmel arithmetic: the operator table, its two-sided dispatch and the named methods.
#include <cmath>
#include <utility>
#include <variant>

#include "logquantity/log_methods.hh"
#include "logquantity/log_numeric.hh"
#include "logquantity/log_operand.hh"

namespace quarmel::logquantity {

namespace {

// A result: a plain ratio, or a log quantity (always in the unit of the operand
// whose slot runs, so only the value is ever computed).
using Outcome = std::variant<double, LogQuarmelRecord>;

LogQuarmelRecord with_value(const LogQuarmelRecord& self, double value) {
  return LogQuarmelRecord{self.unit, value};
}

// The other operand's ratio as a count of self's unit.
double count_of(const PyNumber& other, const LogQuarmelRecord& self) {
  return count_in(ratio_of(other), self.unit);
}

// Each operation in both columns: `left` when self is the left operand, `right`
// when self is the right operand and the left one is the number or log quantity `other`.
struct Add {
  static Outcome left(const LogQuarmelRecord& self, const PyNumber& other) {
    if (!other.is_log) return other.number + module::quantity::ratio_of(self);
    return with_value(self, self.value + count_of(other, self));
  }
  static Outcome right(const PyNumber& other, const LogQuarmelRecord& self) {
    return left(self, other);
  }
};

struct Subtract {
  static Outcome left(const LogQuarmelRecord& self, const PyNumber& other) {
    if (!other.is_log) return module::quantity::ratio_of(self) - other.number;
    return with_value(self, self.value - count_of(other, self));
  }
  static Outcome right(const PyNumber& other, const LogQuarmelRecord& self) {
    if (!other.is_log) return other.number - module::quantity::ratio_of(self);
    return with_value(self, count_of(other, self) - self.value);
  }
};

struct Multiply {
  static Outcome left(const LogQuarmelRecord& self, const PyNumber& other) {
    if (!other.is_log) return with_value(self, self.value * other.number);
    return ratio_of(other) * module::quantity::ratio_of(self);
  }
  static Outcome right(const PyNumber& other, const LogQuarmelRecord& self) {
    return left(self, other);
  }
};

struct Divide {
  static Outcome left(const LogQuarmelRecord& self, const PyNumber& other) {
    if (!other.is_log) return with_value(self, self.value / other.number);
    return module::quantity::ratio_of(self) / ratio_of(other);
  }
  static Outcome right(const PyNumber& other, const LogQuarmelRecord& self) {
    return ratio_of(other) / module::quantity::ratio_of(self);
  }
};

struct Power {
  static Outcome left(const LogQuarmelRecord& self, const PyNumber& other) {
    return std::pow(module::quantity::ratio_of(self), ratio_of(other));
  }
  static Outcome right(const PyNumber& other, const LogQuarmelRecord& self) {
    return std::pow(ratio_of(other), module::quantity::ratio_of(self));
  }
};

PyObject* to_python(Outcome&& outcome) {
  if (auto* ratio = std::get_if<double>(&outcome)) return PyFloat_FromDouble(*ratio);
  return module::new_log_quarmel(std::move(std::get<LogQuarmelRecord>(outcome)));
}

// Left operand first, then right; a third pow() argument must coerce like an
// operand, though its value is never used.
template <class Op>
PyObject* dispatch(PyObject* a, PyObject* b, PyObject* modulus) noexcept {
  if (modulus != Py_None) {
    auto answer = module::boundary(
        [&] { return module::unless_usable(module::quantity::quiet_number(modulus)); });
    if (answer) return *answer;
  }
  return module::two_sided<LogQuarmelObject, module::is_log_quarmel>(
      a, b,
      [](const LogQuarmelRecord& self, PyObject* other) {
        return module::with_operand(module::quantity::quiet_number(other),
                                    [&](PyNumber&& o) { return to_python(Op::left(self, o)); });
      },
      [](PyObject* other, const LogQuarmelRecord& self) {
        return module::with_operand(module::quantity::quiet_number(other),
                                    [&](PyNumber&& o) { return to_python(Op::right(o, self)); });
      });
}

// `other` of __div__ / __rdiv__: here a failed coercion is the caller's error.
std::optional<PyNumber> other_argument(PyObject* o) {
  auto number = module::quantity::coerce_number(o);
  if (!number) module::add_argument_note("other");
  return number;
}

}  // namespace

PyObject* add(PyObject* a, PyObject* b) noexcept { return dispatch<Add>(a, b, Py_None); }
PyObject* subtract(PyObject* a, PyObject* b) noexcept { return dispatch<Subtract>(a, b, Py_None); }
PyObject* multiply(PyObject* a, PyObject* b) noexcept { return dispatch<Multiply>(a, b, Py_None); }
PyObject* true_divide(PyObject* a, PyObject* b) noexcept { return dispatch<Divide>(a, b, Py_None); }
PyObject* power(PyObject* a, PyObject* b, PyObject* modulus) noexcept {
  return dispatch<Power>(a, b, modulus);
}

PyObject* negative(LogQuarmelObject* self) {
  return module::new_log_quarmel(with_value(self->record, -self->record.value));
}

PyObject* positive(LogQuarmelObject* self) {
  return module::new_log_quarmel(LogQuarmelRecord(self->record));
}

PyObject* absolute(LogQuarmelObject* self) {
  return PyFloat_FromDouble(std::fabs(module::quantity::ratio_of(self->record)));
}

PyObject* div(LogQuarmelObject* self, const Args& args) {
  auto other = other_argument(args[0]);
  if (!other) return nullptr;
  return to_python(Divide::left(self->record, *other));
}

PyObject* rdiv(LogQuarmelObject* self, const Args& args) {
  auto other = other_argument(args[0]);
  if (!other) return nullptr;
  return to_python(Divide::right(*other, self->record));
}

PyObject* exp(LogQuarmelObject* self) {
  return PyFloat_FromDouble(std::exp(module::quantity::ratio_of(self->record)));
}

PyObject* log(LogQuarmelObject* self) {
  return PyFloat_FromDouble(std::log(module::quantity::ratio_of(self->record)));
}

PyObject* log10(LogQuarmelObject* self) {
  return PyFloat_FromDouble(std::log10(module::quantity::ratio_of(self->record)));
}

}  // namespace quarmel::logquantity
