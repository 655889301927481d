// Parsing quantities from unit expressions and constant names, and making custom units.
#include "quantity/construction.hh"

#include <string>
#include <utility>

#include "catalogue/constants.hh"
#include "unit/parsed_texts.hh"
#include "unit/parser.hh"

namespace quarmel::quantity {

error::Result<QuarmelRecord> from_unit_text(std::string_view text) {
  auto parsed = unit::parsed_unit(text);
  if (!parsed) return error::unit_not_found(std::string(text), unit::explain_unreadable(text));
  // The parser stops one unit past the bound; the count is where it stopped.
  if ((*parsed)->size() > unit::kMaxUnits) {
    return error::too_many_units((*parsed)->size(), unit::kMaxUnits);
  }
  return QuarmelRecord{std::move(*parsed), 1.0};
}

error::Result<QuarmelRecord> from_constant(std::string_view name) {
  const constant::ConstantDef* entry = constant::search_for_constant_name(name);
  if (!entry) return error::constant_not_found(std::string(name));
  auto parsed = unit::parsed_unit(entry->unit_expression);
  if (!parsed) return error::unit_not_found(std::string(entry->unit_expression));
  return QuarmelRecord{std::move(*parsed), entry->value};
}

QuarmelRecord custom(std::string_view name, std::string_view abbr,
                     const QuarmelRecord& definition) {
  const QuarmelRecord& d = definition;
  unit::SingleUnit made =
      unit::SingleUnit::make(name, abbr, 0.0, d.unit->scale * d.value, d.unit->dimensions);
  return QuarmelRecord{unit::UnitRef::make(unit::UnitCollection::from_single_unit(made)), 1.0};
}

}  // namespace quarmel::quantity
