// The Quarmel class methods that build quantities from text, constants and custom definitions.
#include <optional>
#include <string_view>
#include <utility>

#include "module/quantity/coercion.hh"
#include "module/quantity/methods.hh"
#include "quantity/construction.hh"
#include "quantity/quantity_text.hh"

namespace quarmel::module::quantity {

// The parameter name given to text_argument is the one the failure note names, and it matches the
// Args entry in kUnit; the result of from_unit_text goes through new_or_raise, so a text naming no
// unit becomes the Python exception instead of a quantity.
PyObject* unit(PyObject*, const Args& args) {
  auto text = module::text_argument(args[0], "unit_name_or_symbol");
  if (!text) return nullptr;
  return new_or_raise(core::from_unit_text(*text));
}

// Same shape as unit, but from_quantity_text reads the whole text, number part included, so a bare
// number such as "1e3" still gives a quantity, a dimensionless one.
PyObject* parse(PyObject*, const Args& args) {
  auto text = module::text_argument(args[0], "text");
  if (!text) return nullptr;
  return new_or_raise(core::from_quantity_text(*text));
}

// Built from a default QuarmelRecord with no conversion step, so there is no failure to pass
// through new_or_raise.
PyObject* empty(PyObject*) { return module::new_quarmel(QuarmelRecord{}); }

namespace {

// custom's and define's arguments (name, abbr, definition), converted in that order.
struct UnitDefinition {
  std::string_view name;
  std::string_view abbr;
  UnitCoercible definition;
};

// Arguments are converted in order and the first failure returns at once, so a bad name leaves
// abbr and definition unread; a bad definition also gets the 'definition' note from
// unit_operand_argument.
std::optional<UnitDefinition> definition_arguments(const Args& args) {
  auto name = module::text_argument(args[0], "name");
  if (!name) return std::nullopt;
  auto abbr = module::text_argument(args[1], "abbr");
  if (!abbr) return std::nullopt;
  auto definition = unit_operand_argument(args[2], "definition");
  if (!definition) return std::nullopt;
  return UnitDefinition{*name, *abbr, std::move(*definition)};
}

}  // namespace

// core::custom yields a record directly with no refusal path, unlike core::define below, which can
// refuse and so goes through new_or_raise.
PyObject* custom(PyObject*, const Args& args) {
  auto d = definition_arguments(args);
  if (!d) return nullptr;
  return module::new_quarmel(core::custom(d->name, d->abbr, d->definition.quantity));
}

PyObject* define(PyObject*, const Args& args) {
  auto d = definition_arguments(args);
  if (!d) return nullptr;
  return new_or_raise(core::define(d->name, d->abbr, d->definition.quantity));
}

PyObject* constant(PyObject*, const Args& args) {
  auto name = module::text_argument(args[0], "constant_name");
  if (!name) return nullptr;
  return new_or_raise(core::from_constant(*name));
}

}  // namespace quarmel::module::quantity
