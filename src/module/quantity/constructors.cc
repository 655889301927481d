// The Quarmel class methods that build quantities from text, constants and custom definitions.
#include "module/quantity/coercion.hh"
#include "module/quantity/methods.hh"
#include "quantity/construction.hh"
#include "quantity/quantity_text.hh"

namespace quarmel::module::quantity {

PyObject* unit(PyObject*, const Args& args) {
  auto text = module::text_argument(args[0], "unit_name_or_symbol");
  if (!text) return nullptr;
  return new_or_raise(core::from_unit_text(*text));
}

PyObject* parse(PyObject*, const Args& args) {
  auto text = module::text_argument(args[0], "text");
  if (!text) return nullptr;
  return new_or_raise(core::from_quantity_text(*text));
}

PyObject* empty(PyObject*) { return module::new_quarmel(QuarmelRecord{}); }

PyObject* custom(PyObject*, const Args& args) {
  auto name = module::text_argument(args[0], "name");
  if (!name) return nullptr;
  auto abbr = module::text_argument(args[1], "abbr");
  if (!abbr) return nullptr;
  auto definition = unit_operand_argument(args[2], "definition");
  if (!definition) return nullptr;
  return module::new_quarmel(core::custom(*name, *abbr, definition->quantity));
}

PyObject* define(PyObject*, const Args& args) {
  auto name = module::text_argument(args[0], "name");
  if (!name) return nullptr;
  auto abbr = module::text_argument(args[1], "abbr");
  if (!abbr) return nullptr;
  auto definition = unit_operand_argument(args[2], "definition");
  if (!definition) return nullptr;
  return new_or_raise(core::define(*name, *abbr, definition->quantity));
}

PyObject* constant(PyObject*, const Args& args) {
  auto name = module::text_argument(args[0], "constant_name");
  if (!name) return nullptr;
  return new_or_raise(core::from_constant(*name));
}

}  // namespace quarmel::module::quantity
