// The Quarmel class methods that build quantities from text, constants and custom definitions.
#include <string>

#include "catalogue/constants.hh"
#include "quantity/coercion.hh"
#include "quantity/methods.hh"
#include "unit/parser.hh"

namespace quarmel::quantity {

// Reads the text argument, which raises by itself and yields nothing when it fails, then parses it
// as a unit expression; a text that does not parse raises UnitNotFound carrying that same text,
// and a parsed unit gives a quantity of value 1.0.
PyObject* unit(PyObject*, const Args& args) {
  auto text = module::text_argument(args[0], "unit_name_or_symbol");
  if (!text) return nullptr;
  auto parsed = unit::from_unit_name(*text);
  if (!parsed) return module::raise_error(error::unit_not_found(std::string(*text)));
  return module::new_quarmel(QuarmelRecord{std::move(*parsed), 1.0});
}

PyObject* empty(PyObject*) { return module::new_quarmel(QuarmelRecord{}); }

// The three arguments are read in order, and the first that fails returns at once with its error
// already raised.
PyObject* custom(PyObject*, const Args& args) {
  auto name = module::text_argument(args[0], "name");
  if (!name) return nullptr;
  auto abbr = module::text_argument(args[1], "abbr");
  if (!abbr) return nullptr;
  auto definition = unit_operand_argument(args[2], "definition");
  if (!definition) return nullptr;
  const QuarmelRecord& d = definition->quantity;
  // The definition's value and every unit fold into one scale; offsets are dropped.
  unit::SingleUnit made =
      unit::SingleUnit::make(*name, *abbr, 0.0, d.unit.scale * d.value, d.unit.dimensions);
  // The new unit's scale is the definition's unit scale times its value, with offset 0: a
  // definition of 1000 m gives a unit 1000 times the metre's scale with length dimensions. Only
  // the quantity is built here; the name is not made readable in unit texts.
  return module::new_quarmel(QuarmelRecord{unit::UnitCollection::from_single_unit(made), 1.0});
}

// Looks the name up among the constants; an unknown name raises ConstantNotFound with that name.
PyObject* constant(PyObject*, const Args& args) {
  auto name = module::text_argument(args[0], "constant_name");
  if (!name) return nullptr;
  const constant::ConstantDef* entry = constant::search_for_constant_name(*name);
  if (!entry) return module::raise_error(error::constant_not_found(std::string(*name)));
  auto parsed = unit::from_unit_name(entry->unit_expression);
  // If the constant's own unit expression fails to parse, UnitNotFound names that expression, not
  // the constant.
  if (!parsed) {
    return module::raise_error(error::unit_not_found(std::string(entry->unit_expression)));
  }
  return module::new_quarmel(QuarmelRecord{std::move(*parsed), entry->value});
}

}  // namespace quarmel::quantity
