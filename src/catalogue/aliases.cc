// Alternative words for catalogue units; each leads to one canonical full name.
#include "catalogue/tables.hh"

namespace quarmel::unit::unit_defs {

// A canonical name need not be a row of its own: "micrometer" and "milliliter"
// resolve through a prefix, so the word "micron" gains its prefix only after
// the alias has been applied.
// clang-format off
const std::array<AliasDef, 45> kAliases = {{
    // alias           canonical name
    {"metre",          "meter"},
    {"deg",            "degree (angle)"},
    {"degree",         "degree (angle)"},
    {"da",             "day"},
    {"tropical year",  "year"},
    {"solar year",     "year"},
    {"common year",    "calendar year"},
    {"AU",             "astronomical unit"},
    {"micron",         "micrometer"},
    {"cc",             "milliliter"},
    {"deg C",          "degree Celsius"},
    {"deg F",          "degree Fahrenheit"},
    {"deg c",          "degree Celsius"},
    {"deg f",          "degree Fahrenheit"},
    {"rankine",        "Rankine"},
    {"Celsius",        "degree Celsius"},
    {"Fahrenheit",     "degree Fahrenheit"},
    {"celsius",        "degree Celsius"},
    {"fahrenheit",     "degree Fahrenheit"},
    {"statute mile",   "mile"},
    {"quarmel",        "quarmel (mass)"},
    {"speed of light", "light speed"},
    {"lightspeed",     "light speed"},
    {"arc minute",     "minute (angle)"},
    {"arc second",     "second (angle)"},
    {"arc degree",     "degree (angle)"},
    {"dalton",         "unified atomic mass unit"},
    {"tonne",          "metric ton"},
    {"teacup",         "gill"},
    {"pole",           "rod"},
    {"perch",          "rod"},
    {"pound mass",     "pound"},
    {"pound-mass",     "pound"},
    // The spellings people type; none of them read as anything before.
    {"h",              "hour"},
    {"hrs",            "hour"},
    {"mins",           "minute"},
    {"sec",            "second"},
    {"yr",             "year"},
    {"lbs",            "pound"},
    {"l",              "liter"},
    {"litre",          "liter"},
    {"ml",             "milliliter"},
    {"degC",           "degree Celsius"},
    {"degF",           "degree Fahrenheit"},
    {"degK",           "kelvin"},
}};
// clang-format on

}  // namespace quarmel::unit::unit_defs
