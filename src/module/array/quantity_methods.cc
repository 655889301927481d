// The quantity methods of QuarmelArray: each replays the Quarmel method on every element,
// with the unit half (normalisation, simplification, conversion plan) worked out once.
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "array/rounding.hh"
#include "module/array/evaluate.hh"
#include "module/array/method_docstrings.hh"
#include "module/array/methods.hh"
#include "module/lock_release.hh"
#include "module/quantity/number_format.hh"
#include "quantity/conversion.hh"
#include "quantity/plans.hh"
#include "unit/render.hh"

namespace quarmel::module::array {

namespace {

namespace core = quarmel::quantity;
namespace kernels = quarmel::array;

constexpr char kType[] = "QuarmelArray";

// A method without parameters, inside the C++ boundary.
template <PyObject* (*body)(ArrayObject*)>
PyObject* array_noargs(PyObject* self, PyObject*) noexcept {
  return boundary([&] { return body(as_array(self)); });
}

template <const MethodSpec& spec, PyObject* (*body)(ArrayObject*)>
PyMethodDef noargs_entry() {
  return method_def(spec, function_pointer(array_noargs<body>), METH_NOARGS);
}

// The values converted from the array's unit into `to`, as a new QuarmelArray in `to`:
// each element is what Quarmel's as_unit_internal gives for it (IncompatibleUnits, the
// array's unit text first, when the dimensions differ).
PyObject* converted_array(ArrayObject* self, unit::UnitRef to) {
  auto c = core::plan_conversion(*self->unit, *to);
  if (!c) return raise_failure(c);
  Ref values = evaluate1(self->values,
                         [&](In in, Out out, std::size_t n) { kernels::convert(*c, in, out, n); });
  if (!values) return nullptr;
  return new_array(std::move(values), std::move(to));
}

// The values normalised into the quick normalisation of the unit, as the scalar's
// in-place normalisation converts its value (also when the unit stays the same), into a
// new ndarray; the array itself keeps its values: views of its memory must keep meaning
// what their unit says.
struct NormalisedValues {
  Ref values;
  unit::UnitRef unit;
};

std::optional<NormalisedValues> normalised_values(ArrayObject* self) {
  auto plan = core::plan_same(self->unit);
  if (!plan) {
    raise_failure(plan);
    return std::nullopt;
  }
  const core::formula::Conversion c = plan->conversion;
  Ref values = evaluate1(self->values,
                         [&](In in, Out out, std::size_t n) { kernels::convert(c, in, out, n); });
  if (!values) return std::nullopt;
  return NormalisedValues{std::move(values), std::move(plan->unit)};
}

// --- as_base_units ------------------------------------------------------------------------------

PyObject* as_base_units(ArrayObject* self) {
  return converted_array(self, unit::UnitRef::make(self->unit->get_base_units()));
}

// --- simplify -----------------------------------------------------------------------------------

// The unit's full simplification may hand its search to helper threads and give up the
// interpreter lock while it waits, as Quarmel.simplify does; lock_release.hh explains
// why the lock is taken back in a frame of its own. The array's fields never change, so
// the work needs no access flag, and self stays alive: the caller holds it.
struct Simplified {
  ArrayObject* self;
  unit::UnitRef target;
};
using SimplifyOutcome = error::Result<Simplified>;

SimplifyOutcome simplify_work(ArrayObject* self, const unit::StepAside& step_aside) {
  auto target = core::simplify_unit(self->unit, step_aside);
  if (!target) return std::move(target).forward_failure<Simplified>();
  return Simplified{self, std::move(*target)};
}

Finished<SimplifyOutcome>* run_simplify(PyObject* self, LockRelease& lock,
                                        FinishedStorage<SimplifyOutcome>& storage) noexcept {
  if (!error::thread_can_fail()) {  // see error/thread_failures.hh
    PyErr_NoMemory();
    return nullptr;
  }
  auto* done = new (storage.bytes) Finished<SimplifyOutcome>;
  try {
    done->result.emplace(simplify_work(as_array(self), lock.step_aside()));
  } catch (const std::bad_alloc&) {
    done->out_of_memory = true;
  } catch (...) {
    // Reported as an internal failure once the lock is held again.
  }
  return done;
}

PyObject* finish_simplify(Simplified&& s) { return converted_array(s.self, std::move(s.target)); }

// Deliberately not noexcept: see lock_release.hh.
PyObject* simplify(PyObject* self, PyObject*) {
  LockRelease lock;
  FinishedStorage<SimplifyOutcome> storage;
  Finished<SimplifyOutcome>* done = run_simplify(self, lock, storage);
  if (lock.saved) PyEval_RestoreThread(lock.saved);  // a finalising interpreter may end us here
  if (!done) return nullptr;
  return finish_work<finish_simplify, SimplifyOutcome>(done);
}

// --- latex and descriptive ----------------------------------------------------------------------

// NumPy's text of the normalised values, the separator, then the normalised unit in
// `form`: what Quarmel's latex() and descriptive() give for one value, with NumPy's
// printing of the array in place of the number text.
PyObject* text_with_unit(ArrayObject* self, const char* separator, unit::TextForm form) {
  auto normalised = normalised_values(self);
  if (!normalised) return nullptr;
  Ref numbers = Ref::steal(PyObject_Str(normalised->values.get()));
  if (!numbers) return nullptr;
  std::string scratch;
  std::string tail(separator);
  tail += normalised->unit.shared().text(form, scratch);
  Ref unit_text = Ref::steal(new_str(tail, "replace"));
  if (!unit_text) return nullptr;
  return PyUnicode_Concat(numbers.get(), unit_text.get());
}

PyObject* latex(ArrayObject* self) { return text_with_unit(self, "~", unit::TextForm::Latex); }

PyObject* descriptive(ArrayObject* self) {
  return text_with_unit(self, " ", unit::TextForm::Descriptive);
}

// --- rounding -----------------------------------------------------------------------------------

// The values normalised and rounded by `round(conversion, in, out, n)` into a new array
// in the normalised unit: Quarmel's round() and round_sfig() normalise first, and the
// rounded quantity keeps the normalised unit.
template <class Round>
PyObject* rounded(ArrayObject* self, Round&& round) {
  auto plan = core::plan_same(self->unit);
  if (!plan) return raise_failure(plan);
  const core::formula::Conversion c = plan->conversion;
  Ref values =
      evaluate1(self->values, [&](In in, Out out, std::size_t n) { round(c, in, out, n); });
  if (!values) return nullptr;
  return new_array(std::move(values), std::move(plan->unit));
}

PyObject* round(ArrayObject* self, const Args& args) {
  if (!args[0] || args[0] == Py_None) {
    return rounded(self, [](const core::formula::Conversion& c, In in, Out out, std::size_t n) {
      kernels::round_to_integer(c, in, out, n);
    });
  }
  auto ndigits = int32_argument(args[0], "ndigits");
  if (!ndigits) return nullptr;
  const std::int32_t digits = *ndigits;
  return rounded(self, [digits](const core::formula::Conversion& c, In in, Out out, std::size_t n) {
    kernels::round_to_digits(c, digits, in, out, n);
  });
}

PyObject* round_sfig(ArrayObject* self, const Args& args) {
  auto n_sig_figs = int32_argument(args[0], "n_sig_figs");
  if (!n_sig_figs) return nullptr;
  const std::int32_t figures = *n_sig_figs;
  return rounded(self,
                 [figures](const core::formula::Conversion& c, In in, Out out, std::size_t n) {
                   kernels::round_to_significant(c, figures, in, out, n);
                 });
}

// --- format -------------------------------------------------------------------------------------

// The element formatter handed to numpy.array2string: format(value, spec) as Quarmel's
// format formats its number. `spec` is the format string the function was made with.
PyObject* format_element(PyObject* spec, PyObject* value) noexcept {
  return boundary([&]() -> PyObject* {
    const double v = PyFloat_AsDouble(value);
    if (v == -1.0 && PyErr_Occurred()) return nullptr;
    auto text = quantity::format_float(v, spec);
    if (!text) return nullptr;
    return new_str(*text, "replace");
  });
}

PyMethodDef kFormatElement = {"format_element", format_element, METH_O,
                              "format(value, spec) for one element of a QuarmelArray."};

// NumPy's printing of `values`, with every element through the formatter.
Ref printed(PyObject* values, PyObject* spec) {
  Ref array2string = imported_attribute("numpy", "array2string");
  if (!array2string) return Ref();
  Ref formatter = Ref::steal(PyCFunction_New(&kFormatElement, spec));
  if (!formatter) return Ref();
  Ref formatters = Ref::steal(PyDict_New());
  if (!formatters || PyDict_SetItemString(formatters.get(), "float_kind", formatter.get()) < 0) {
    return Ref();
  }
  Ref args = Ref::steal(PyTuple_Pack(1, values));
  Ref kwargs = Ref::steal(PyDict_New());
  if (!args || !kwargs || PyDict_SetItemString(kwargs.get(), "formatter", formatters.get()) < 0) {
    return Ref();
  }
  return Ref::steal(PyObject_Call(array2string.get(), args.get(), kwargs.get()));
}

PyObject* format(ArrayObject* self, const Args& args) {
  auto fmt = text_argument(args[0], "format_spec");
  if (!fmt) return nullptr;
  // An empty format string gives str(), as for every Python object.
  if (fmt->empty()) return PyObject_Str(reinterpret_cast<PyObject*>(self));
  // A format string float refuses is refused once, also for an array without elements.
  if (!quantity::format_float(0.0, args[0])) return nullptr;
  // What Quarmel's format shows for each element: its value normalised, then converted
  // into the full simplification of the normalised unit (or left as normalised when
  // that conversion is refused, as the scalar's text form does). As for the scalar,
  // formatting keeps the interpreter lock.
  auto plan = core::plan_same(self->unit);
  if (!plan) return raise_failure(plan);
  auto simplest = core::simplify_unit(plan->unit, {});
  if (!simplest) return raise_failure(simplest);
  const core::formula::Conversion normalise = plan->conversion;
  auto into_simplest = core::plan_conversion(*plan->unit, **simplest);
  unit::UnitRef shown_unit = into_simplest ? std::move(*simplest) : plan->unit;
  Ref values = evaluate1(self->values, [&](In in, Out out, std::size_t n) {
    kernels::convert(normalise, in, out, n);
    if (into_simplest) kernels::convert(*into_simplest, In{out.data, out.step}, out, n);
  });
  if (!values) return nullptr;
  Ref numbers = printed(values.get(), args[0]);
  if (!numbers) return nullptr;
  std::string scratch;
  std::string tail(1, ' ');
  tail += shown_unit.shared().text(unit::TextForm::Plain, scratch);
  Ref unit_text = Ref::steal(new_str(tail, "replace"));
  if (!unit_text) return nullptr;
  return PyUnicode_Concat(numbers.get(), unit_text.get());
}

// --- copying ------------------------------------------------------------------------------------

// A new array with a copy of the values (in their memory order) and the same unit.
PyObject* copy(ArrayObject* self) {
  Ref values = Ref::steal(PyArray_NewCopy(self->values, NPY_KEEPORDER));
  if (!values) return nullptr;
  return new_array(std::move(values), self->unit);
}

// The array refers to no other Python object, so a deep copy is the same copy.
PyObject* deepcopy(ArrayObject* self, const Args&) { return copy(self); }

constexpr Param kRoundParams[] = {{"ndigits", "None"}};
constexpr Param kSigFigsParams[] = {{"n_sig_figs"}};
constexpr Param kFormatParams[] = {{"format_spec"}};
constexpr Param kMemoParams[] = {{"memo"}};

constexpr MethodSpec kAsBaseUnits{kType, "as_base_units", Kind::Instance, {}, doc::kAsBaseUnits};
constexpr MethodSpec kSimplify{kType, "simplify", Kind::Instance, {}, doc::kSimplify};
constexpr MethodSpec kLatex{kType, "latex", Kind::Instance, {}, doc::kLatex};
constexpr MethodSpec kDescriptive{kType, "descriptive", Kind::Instance, {}, doc::kDescriptive};
constexpr MethodSpec kRound{kType, "__round__", Kind::Instance, kRoundParams, doc::kRound};
constexpr MethodSpec kRoundSfig{kType, "round_sfig", Kind::Instance, kSigFigsParams,
                                doc::kRoundSfig};
constexpr MethodSpec kFormat{kType, "__format__", Kind::Instance, kFormatParams, doc::kFormat};
constexpr MethodSpec kCopy{kType, "__copy__", Kind::Instance, {}, doc::kCopy};
constexpr MethodSpec kDeepcopy{kType, "__deepcopy__", Kind::Instance, kMemoParams, doc::kDeepcopy};

}  // namespace

void add_quantity_methods(std::vector<PyMethodDef>& methods) {
  methods.push_back(noargs_entry<kAsBaseUnits, as_base_units>());
  methods.push_back(method_def(kSimplify, function_pointer(simplify), METH_NOARGS));
  methods.push_back(noargs_entry<kLatex, latex>());
  methods.push_back(noargs_entry<kDescriptive, descriptive>());
  methods.push_back(method_entry<kRound, round>());
  methods.push_back(method_entry<kRoundSfig, round_sfig>());
  methods.push_back(method_entry<kFormat, format>());
  methods.push_back(noargs_entry<kCopy, copy>());
  methods.push_back(method_entry<kDeepcopy, deepcopy>());
}

}  // namespace quarmel::module::array
