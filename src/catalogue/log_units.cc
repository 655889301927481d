// The four logarithmic ratio units, each with the ratio that one unit of it stands for.
#include "catalogue/tables.hh"

namespace quarmel::unit::unit_defs {

// clang-format off
const std::array<LogUnitDef, 4> kLogUnits = {{
    // name      symbol  base
    {"bel",      "B",    10.0},
    {"decibel",  "dB",   1.2589254117941673},  // 10^0.1
    {"neper",    "Np",   2.718281828459045},   // e
    {"semitone", "stn",  1.0594630943592953},  // 2^(1/12)
}};
// clang-format on

}  // namespace quarmel::unit::unit_defs
