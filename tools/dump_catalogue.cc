// Writes the catalogue tables as JSON, read from the tables the module itself is built from.
//
// scripts/gen_catalogue_docs.py turns this into the listings of docs/, so that no
// table is ever copied by hand. Beside the rows, it writes what the lookups make of
// them (the unit an alias gives, the unit text of a constant's expression), since
// those are the engine's answers, not something a script should guess.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "catalogue/constants.hh"
#include "catalogue/lookup.hh"
#include "catalogue/tables.hh"
#include "unit/parser.hh"
#include "unit/render.hh"

namespace {

using namespace quarmel;

std::string json_text(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;  // UTF-8 passes through unchanged
    }
  }
  return out + "\"";
}

// Shortest digits that read back as the same double (every table value is finite).
std::string json_number(double d) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
  return std::string(buffer, result.ptr);
}

std::string unit_record(const unit::UnitDef& u) {
  std::string out = "{\"name\": " + json_text(u.name) + ", \"symbol\": " + json_text(u.symbol) +
                    ", \"offset\": " + json_number(u.offset) +
                    ", \"scale\": " + json_number(u.scale) + ", \"dimensions\": [";
  for (std::size_t i = 0; i < u.dimensions.size(); ++i) {
    if (i) out += ", ";
    out += json_number(u.dimensions[i]);
  }
  return out + "]}";
}

template <class Rows, class Write>
void list(const char* key, const Rows& rows, Write write, bool last = false) {
  std::printf("  \"%s\": [\n", key);
  std::size_t i = 0;
  for (const auto& row : rows) {
    std::printf("    %s%s\n", write(row).c_str(), ++i == std::size(rows) ? "" : ",");
  }
  std::printf("  ]%s\n", last ? "" : ",");
}

}  // namespace

int main() {
  namespace defs = unit::unit_defs;
  std::printf("{\n");
  list("base_units", defs::kBaseUnits, unit_record);
  list("units", defs::kUnitTable, unit_record);
  list("aliases", defs::kAliases, [](const defs::AliasDef& a) {
    std::string out = "{\"alias\": " + json_text(a.alias) +
                      ", \"canonical\": " + json_text(a.canonical) + ", \"gives\": ";
    const auto found = defs::search_for_unit_name(a.alias);
    return out + (found ? unit_record(found->def()) : "null") + "}";
  });
  list("prefixes", defs::kPrefixes, [](const defs::PrefixDef& p) {
    return "{\"name\": " + json_text(p.name) + ", \"symbol\": " + json_text(p.symbol) +
           ", \"factor\": " + json_number(p.factor) + "}";
  });
  list("log_units", defs::kLogUnits, [](const defs::LogUnitDef& l) {
    return "{\"name\": " + json_text(l.name) + ", \"symbol\": " + json_text(l.symbol) +
           ", \"base\": " + json_number(l.base) + "}";
  });
  list("constants", constant::constant_table(), [](const constant::ConstantDef& c) {
    // An empty expression stands for a plain number: the empty unit.
    const auto parsed = c.unit_expression.empty() ? std::optional(unit::UnitCollection())
                                                  : unit::from_unit_name(c.unit_expression);
    return "{\"name\": " + json_text(c.name) + ", \"value\": " + json_number(c.value) +
           ", \"unit_expression\": " + json_text(c.unit_expression) +
           ", \"unit\": " + (parsed ? json_text(unit::as_string(*parsed)) : "null") + "}";
  });
  const auto alias_record = [](const constant::ConstantAlias& a) {
    return "{\"alias\": " + json_text(a.alias) + ", \"canonical\": " + json_text(a.canonical) + "}";
  };
  list("constant_aliases", constant::constant_aliases(), alias_record);
  list("constant_symbols", constant::constant_symbols(), alias_record, /*last=*/true);
  std::printf("}\n");
  return 0;
}
