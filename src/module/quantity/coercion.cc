// Coercion of Python operands; copies are taken under a short shared access to the operand.
#include "module/quantity/coercion.hh"

#include "module/args.hh"
#include "module/brief_hold.hh"
#include "module/raise.hh"
#include "quantity/construction.hh"

namespace quarmel::module::quantity {

using module::Ref;

using module::copy_record;

std::string text_form(PyObject* o) {
  Ref text = Ref::steal(PyObject_Str(o));
  if (text) {
    Ref bytes = Ref::steal(PyUnicode_AsEncodedString(text.get(), "utf-8", "backslashreplace"));
    if (bytes)
      return std::string(PyBytes_AS_STRING(bytes.get()),
                         std::size_t(PyBytes_GET_SIZE(bytes.get())));
  }
  PyErr_WriteUnraisable(o);
  Ref name = Ref::steal(PyType_GetName(Py_TYPE(o)));
  if (name) {
    if (auto utf8 = module::utf8_of(name.get())) {
      return "<unprintable " + std::string(*utf8) + " object>";
    }
  }
  PyErr_Clear();
  return "<unprintable object>";
}

std::optional<LogQuarmelRecord> copy_log_quarmel(PyObject* o) {
  if (!module::is_log_quarmel(o)) {
    module::raise_not_instance(o, "LogQuarmel");
    return std::nullopt;
  }
  return copy_record<module::LogQuarmelObject>(o);
}

std::optional<UnitCoercible> coerce_unit_operand(PyObject* o) {
  if (module::is_quarmel(o)) {
    auto record = copy_record<module::QuarmelObject>(o);
    if (!record) return std::nullopt;
    return UnitCoercible{std::move(*record)};
  }
  if (module::is_log_quarmel(o)) {
    auto record = copy_record<module::LogQuarmelObject>(o);
    if (!record) return std::nullopt;
    return UnitCoercible{core::dimensionless(quarmel::logquantity::ratio_of(*record))};
  }
  if (PyFloat_Check(o)) {
    // The stored double, never a __float__ call.
    return UnitCoercible{core::dimensionless(PyFloat_AS_DOUBLE(o))};
  }
  if (PyLong_Check(o)) {
    auto v = module::double_of(o);
    if (!v) return std::nullopt;
    return UnitCoercible{core::dimensionless(*v)};
  }
  if (PyUnicode_Check(o)) {
    auto text = module::utf8_of(o);
    if (!text) return std::nullopt;
    auto parsed = core::from_unit_text(*text);
    if (!parsed) {
      module::raise_failure(parsed);
      return std::nullopt;
    }
    return UnitCoercible{std::move(*parsed)};
  }
  module::raise_error(error::not_coercible_to_unit(text_form(o)));
  return std::nullopt;
}

module::SlotOperand<UnitCoercible> quiet_unit_operand(PyObject* o) {
  if (module::is_quarmel(o)) {
    // The common case, copied straight into the operand: going through copy_record's
    // optional costs a second move of the record on every operator call.
    auto* obj = reinterpret_cast<module::QuarmelObject*>(o);
    module::BriefSharedHold hold(obj->borrow);
    module::SlotOperand<UnitCoercible> slot;
    if (hold) {
      slot.operand.emplace(UnitCoercible{obj->record});
    } else {
      module::raise_already_mutably_borrowed();
      slot.refused = true;
    }
    return slot;
  }
  const bool quantity = module::is_quarmel(o) || module::is_log_quarmel(o);
  if (!quantity && !PyFloat_Check(o) && !PyLong_Check(o) && !PyUnicode_Check(o)) return {};
  // Built in place: the record is not moved again on its way to the operation.
  module::SlotOperand<UnitCoercible> slot{coerce_unit_operand(o)};
  if (!slot.operand) {
    // Copying a quantity fails only on a refused borrow, and an int only beyond the float
    // range: the slot raises both (the second as float arithmetic would, OverflowError).
    slot.refused = quantity || PyLong_Check(o);
    if (!slot.refused) PyErr_Clear();
  }
  return slot;
}

module::SlotOperand<PyNumber> quiet_number(PyObject* o) {
  const bool quantity = module::is_log_quarmel(o);
  if (!quantity && !PyFloat_Check(o) && !PyLong_Check(o)) return {};
  module::SlotOperand<PyNumber> slot{coerce_number(o)};
  if (!slot.operand) {
    slot.refused = quantity || PyLong_Check(o);
    if (!slot.refused) PyErr_Clear();
  }
  return slot;
}

std::optional<UnitCoercible> unit_operand_argument(PyObject* o, const char* param) {
  auto operand = coerce_unit_operand(o);
  if (!operand) module::add_argument_note(param);
  return operand;
}

std::optional<PyNumber> coerce_number(PyObject* o) {
  if (PyFloat_Check(o)) return PyNumber{false, PyFloat_AS_DOUBLE(o), {}};
  if (PyLong_Check(o)) {
    auto v = module::double_of(o);
    if (!v) return std::nullopt;
    return PyNumber{false, *v, {}};
  }
  if (module::is_log_quarmel(o)) {
    auto record = copy_record<module::LogQuarmelObject>(o);
    if (!record) return std::nullopt;
    return PyNumber{true, 0.0, *record};
  }
  module::raise_error(error::not_coercible_to_number(text_form(o)));
  return std::nullopt;
}

}  // namespace quarmel::module::quantity
