// The eight base units, one per base dimension, in dimension order.
#include "catalogue/tables.hh"

namespace quarmel::unit::unit_defs {

// clang-format off
const std::array<UnitDef, 8> kBaseUnits = {{
    //  name        symbol  offset  scale  USD  A    cd   K    kg   m    mol  s
    {"USD",      "USD",  0.0,    1.0,   {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
    {"ampere",   "A",    0.0,    1.0,   {0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
    {"candela",  "cd",   0.0,    1.0,   {0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
    {"kelvin",   "K",    0.0,    1.0,   {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0}},
    {"kilogram", "kg",   0.0,    1.0,   {0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0}},
    {"meter",    "m",    0.0,    1.0,   {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0}},
    {"mole",     "mol",  0.0,    1.0,   {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0}},
    {"second",   "s",    0.0,    1.0,   {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0}},
}};
// clang-format on

}  // namespace quarmel::unit::unit_defs
