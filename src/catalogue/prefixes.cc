// The 34 unit prefixes, in the order the prefix search tries them.
#include "catalogue/tables.hh"

namespace quarmel::unit::unit_defs {

// Binary prefixes come first and are exact powers of two (hex literals keep them exact).
// "deca" and "deka" share the symbol "da"; the earlier row wins, so "dam" reads as decameter.
// clang-format off
const std::array<PrefixDef, 34> kPrefixes = {{
    // name    symbol    factor
    {"kibi",   "Ki",     0x1p10},
    {"mebi",   "Mi",     0x1p20},
    {"gibi",   "Gi",     0x1p30},
    {"tebi",   "Ti",     0x1p40},
    {"pebi",   "Pi",     0x1p50},
    {"exbi",   "Ei",     0x1p60},
    {"zebi",   "Zi",     0x1p70},
    {"yobi",   "Yi",     0x1p80},
    {"quetta", "Q",      1e30},
    {"ronna",  "R",      1e27},
    {"yotta",  "Y",      1e24},
    {"zetta",  "Z",      1e21},
    {"exa",    "E",      1e18},
    {"peta",   "P",      1e15},
    {"tera",   "T",      1e12},
    {"giga",   "G",      1e9},
    {"mega",   "M",      1e6},
    {"myria",  "myria",  1e4},
    {"kilo",   "k",      1e3},
    {"hecto",  "h",      1e2},
    {"deca",   "da",     1e1},
    {"deka",   "da",     1e1},
    {"deci",   "d",      1e-1},
    {"centi",  "c",      1e-2},
    {"milli",  "m",      1e-3},
    {"micro",  "u",      1e-6},
    {"nano",   "n",      1e-9},
    {"pico",   "p",      1e-12},
    {"femto",  "f",      1e-15},
    {"atto",   "a",      1e-18},
    {"zepto",  "z",      1e-21},
    {"yocto",  "y",      1e-24},
    {"ronto",  "r",      1e-27},
    {"quecto", "q",      1e-30},
}};
// clang-format on

}  // namespace quarmel::unit::unit_defs
