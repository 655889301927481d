// The 134 named units of the catalogue, in lookup order (earlier rows win shared symbols).
#include "catalogue/tables.hh"

namespace quarmel::unit::unit_defs {
namespace {

// exponents:                             USD   A  cd   K  kg   m mol   s
// clang-format off
constexpr Dimensions kNone              = { 0,  0,  0,  0,  0,  0,  0,  0};  // none
// The dollar slot comes first in the exponent order, and only the cent row uses this vector: its
// scale of 0.01 makes 1 ¢ a hundredth of the USD base, and no prefix-free row shares the
// dimension, so currency converts only to itself.
constexpr Dimensions kCurrency          = { 1,  0,  0,  0,  0,  0,  0,  0};  // USD
// Only the lumen row uses this vector. Its value is plain cd because the steradian in cd·sr is
// dimensionless here (the steradian row uses kNone), so a lumen compares as the same dimension as
// a bare candela.
constexpr Dimensions kLuminousFlux      = { 0,  0,  1,  0,  0,  0,  0,  0};  // cd
constexpr Dimensions kTemperature       = { 0,  0,  0,  1,  0,  0,  0,  0};  // K
// The base here is the kilogram, so the gram row carries scale 0.001 and the metric ton 1000.
// Pound, ounce, grain, slug, carat, stone, the troy weights and the hundredweights all share it,
// so each converts to each by the ratio of their scales.
constexpr Dimensions kMass              = { 0,  0,  0,  0,  1,  0,  0,  0};  // kg
// Foot, inch, yard, mile, nautical mile, angstrom, furlong, chain, rod, link, lightyear, parsec
// and the astronomical unit share it. For example, 1 mi over 1 ft is 1609.344 / 0.3048 = 5280.
constexpr Dimensions kLength            = { 0,  0,  0,  0,  0,  1,  0,  0};  // m
// Only the pound-mol row uses it, with scale 453.59237: one lbmol is that many moles, the pound's
// mass in grams, since the mole is the base here.
constexpr Dimensions kAmount            = { 0,  0,  0,  0,  0,  0,  1,  0};  // mol
// The hour, minute, day, week, month, the years, decade, century, fortnight, sol and jiffy share
// it. The day row comes before darcy (kArea), and both carry the symbol "d", so "d" reads as a
// day.
constexpr Dimensions kTime              = { 0,  0,  0,  0,  0,  0,  0,  1};  // s
// Every component in these vectors is a whole number, so same_dimension_component matches two of
// them only when they are equal, and never merges neighbours by rounding. Are, barn, acre,
// hectare, darcy, outhouse and shed use this one: 1 are is 100 m^2.
constexpr Dimensions kArea              = { 0,  0,  0,  0,  0,  2,  0,  0};  // m^2
// Liter (0.001), the US and imperial gallons, pints, quarts, gills, fluid ounces and the spoons
// share it, so 1 gal / 1 L is 0.0037854117839999997 / 0.001, about 3.785.
constexpr Dimensions kVolume            = { 0,  0,  0,  0,  0,  3,  0,  0};  // m^3
// Knot, mile per hour and light speed use it. The knot's scale is 1852 / 3600 m/s, one nautical
// mile per hour, and the mph scale 0.44704 is 1609.344 / 3600.
constexpr Dimensions kVelocity          = { 0,  0,  0,  0,  0,  1,  0, -1};  // m s^-1
// It is the componentwise negation of kTime, so opposite_dimensions(kFrequency, kTime) holds.
// Hertz, becquerel, curie and rpm share it. The rpm scale is 1/60, so 60 rpm is 60 × 0.016666… = 1
// Hz, with no factor of 2π.
constexpr Dimensions kFrequency         = { 0,  0,  0,  0,  0,  0,  0, -1};  // s^-1
// Newton, dyne (1e-05), pound-force, poundal and kilogram force share it; the kgf scale 9.80665 is
// one kilogram under standard gravity, in newtons.
constexpr Dimensions kForce             = { 0,  0,  0,  0,  1,  1,  0, -2};  // kg m s^-2
// It equals kForce with the meter exponent lowered by 2, force per area. Pascal, bar, atmosphere,
// torr, psi, barye and the mercury columns share it: 1 atm / 1 bar is 101325 / 100000 = 1.01325.
constexpr Dimensions kPressure          = { 0,  0,  0,  0,  1, -1,  0, -2};  // kg m^-1 s^-2
// Joule, electronvolt, calorie, erg, BTU, hartree and watt hour share it. The Wh scale is 3600
// because a watt hour is kPower times one hour, with the second exponent raised from -3 to -2.
constexpr Dimensions kEnergy            = { 0,  0,  0,  0,  1,  2,  0, -2};  // kg m^2 s^-2
// It is kEnergy with the second exponent one lower, energy per second. Watt, horsepower and metric
// horsepower share it.
constexpr Dimensions kPower             = { 0,  0,  0,  0,  1,  2,  0, -3};  // kg m^2 s^-3
// It is kPressure with the second exponent raised by one, pressure times time. Only the poise row
// uses it, at 0.1 Pa·s.
constexpr Dimensions kViscosity         = { 0,  0,  0,  0,  1, -1,  0, -1};  // kg m^-1 s^-1
// It differs from kEnergy only by the kilogram exponent, so a gray compares as energy per mass and
// never as energy. Gray, sievert and rem share it, and 1 rem is 0.01 Sv.
constexpr Dimensions kAbsorbedDose      = { 0,  0,  0,  0,  0,  2,  0, -2};  // m^2 s^-2
// Only the coulomb row uses it: an ampere for one second.
constexpr Dimensions kCharge            = { 0,  1,  0,  0,  0,  0,  0,  1};  // A s
// It is kPower with the ampere exponent -1, watts per ampere. Only the volt row uses it.
constexpr Dimensions kVoltage           = { 0, -1,  0,  0,  1,  2,  0, -3};  // A^-1 kg m^2 s^-3
// It is kCharge minus kVoltage, componentwise, so a farad is a coulomb per volt. Only the farad
// row uses it.
constexpr Dimensions kCapacitance       = { 0,  2,  0,  0, -1, -2,  0,  4};  // A^2 kg^-1 m^-2 s^4
// It is kVoltage with the ampere exponent lowered once more, volts per ampere. Only the ohm row
// uses it.
constexpr Dimensions kResistance        = { 0, -2,  0,  0,  1,  2,  0, -3};  // A^-2 kg m^2 s^-3
// Each component is the negation of kResistance, so opposite_dimensions(kConductance, kResistance)
// holds: one siemens is the inverse of one ohm.
constexpr Dimensions kConductance       = { 0,  2,  0,  0, -1, -2,  0,  3};  // A^2 kg^-1 m^-2 s^3
// It is kVoltage with the second exponent raised by one, a volt-second. Only the weber row uses
// it.
constexpr Dimensions kMagneticFlux      = { 0, -1,  0,  0,  1,  2,  0, -2};  // A^-1 kg m^2 s^-2
// It is kMagneticFlux with the meter exponent lowered by 2, flux per area. Only the tesla row uses
// it.
constexpr Dimensions kFluxDensity       = { 0, -1,  0,  0,  1,  0,  0, -2};  // A^-1 kg s^-2
// It is kMagneticFlux with the ampere exponent lowered by one, webers per ampere. Only the henry
// row uses it.
constexpr Dimensions kInductance        = { 0, -2,  0,  0,  1,  2,  0, -2};  // A^-2 kg m^2 s^-2
// It is kCharge with the kilogram exponent -1, charge per mass. Only the roentgen row uses it,
// with scale 0.000258 coulomb per kilogram.
constexpr Dimensions kExposure          = { 0,  1,  0,  0, -1,  0,  0,  1};  // A kg^-1 s
// It is kLuminousFlux with the meter exponent -2, lumens per square meter. Only the lux row uses
// it.
constexpr Dimensions kIlluminance       = { 0,  0,  1,  0,  0, -2,  0,  0};  // cd m^-2
// It is kAmount with the second exponent -1, moles per second. Only the katal row uses it.
constexpr Dimensions kCatalyticActivity = { 0,  0,  0,  0,  0,  0,  1, -1};  // mol s^-1
// clang-format on

// Absolute zero is -459.67 °F, and a value v stands for v x scale - offset kelvin, so the
// offset is -459.67 x 5/9 = -45967/180 exactly. One correctly rounded division of two exact
// doubles gives the nearest double; a rounded -255.37 would put 32 °F at 273.1477… K.
constexpr double kFahrenheitOffset = -45967.0 / 180.0;

}  // namespace

// Scales are written as decimals so that each one is the double nearest to it.
// Only the two temperature scales with a shifted zero carry an offset.
// clang-format off
const std::array<UnitDef, 134> kUnitTable = {{
    // name                      symbol                 offset   scale                   dimensions
    {"gram",                     "g",                   0.0,     0.001,                  kMass},
    {"radian",                   "rad",                 0.0,     1.0,                    kNone},
    {"steradian",                "sr",                  0.0,     1.0,                    kNone},
    {"hertz",                    "Hz",                  0.0,     1.0,                    kFrequency},
    {"newton",                   "N",                   0.0,     1.0,                    kForce},
    {"pascal",                   "Pa",                  0.0,     1.0,                    kPressure},
    {"joule",                    "J",                   0.0,     1.0,                    kEnergy},
    {"watt",                     "W",                   0.0,     1.0,                    kPower},
    {"coulomb",                  "C",                   0.0,     1.0,                    kCharge},
    {"volt",                     "V",                   0.0,     1.0,                    kVoltage},
    {"farad",                    "F",                   0.0,     1.0,                    kCapacitance},
    {"ohm",                      "Ω",                   0.0,     1.0,                    kResistance},
    {"siemens",                  "S",                   0.0,     1.0,                    kConductance},
    {"weber",                    "Wb",                  0.0,     1.0,                    kMagneticFlux},
    {"tesla",                    "T",                   0.0,     1.0,                    kFluxDensity},
    {"hour",                     "hr",                  0.0,     3600.0,                 kTime},
    {"henry",                    "H",                   0.0,     1.0,                    kInductance},
    {"degree Celsius",           "°C",                  -273.15, 1.0,                    kTemperature},
    {"lumen",                    "lm",                  0.0,     1.0,                    kLuminousFlux},
    {"lux",                      "lx",                  0.0,     1.0,                    kIlluminance},
    {"becquerel",                "Bq",                  0.0,     1.0,                    kFrequency},
    {"gray",                     "Gy",                  0.0,     1.0,                    kAbsorbedDose},
    {"sievert",                  "Sv",                  0.0,     1.0,                    kAbsorbedDose},
    {"katal",                    "kat",                 0.0,     1.0,                    kCatalyticActivity},
    {"minute",                   "min",                 0.0,     60.0,                   kTime},
    {"day",                      "d",                   0.0,     86400.0,                kTime},
    {"degree (angle)",           "°",                   0.0,     0.017453292519943295,   kNone},
    {"minute (angle)",           "'",                   0.0,     0.0002908882086657216,  kNone},
    {"second (angle)",           "''",                  0.0,     4.84813681109536e-06,   kNone},
    {"liter",                    "L",                   0.0,     0.001,                  kVolume},
    {"metric ton",               "t",                   0.0,     1000.0,                 kMass},
    {"electronvolt",             "eV",                  0.0,     1.602176634e-19,        kEnergy},
    {"unified atomic mass unit", "amu",                 0.0,     1.66053906892e-27,      kMass},
    {"foot",                     "ft",                  0.0,     0.3048,                 kLength},
    {"mile",                     "mi",                  0.0,     1609.344,               kLength},
    {"nautical mile",            "nmi",                 0.0,     1852.0,                 kLength},
    {"knot",                     "kn",                  0.0,     0.5144444444444445,     kVelocity},
    {"are",                      "are",                 0.0,     100.0,                  kArea},
    {"bar",                      "bar",                 0.0,     100000.0,               kPressure},
    {"angstrom",                 "Å",                   0.0,     1e-10,                  kLength},
    {"barn",                     "b",                   0.0,     1e-28,                  kArea},
    {"curie",                    "Ci",                  0.0,     37000000000.0,          kFrequency},
    {"roentgen",                 "R",                   0.0,     0.000258,               kExposure},
    {"rem",                      "rem",                 0.0,     0.01,                   kAbsorbedDose},
    {"pound",                    "lb",                  0.0,     0.45359237,             kMass},
    {"inch",                     "in",                  0.0,     0.0254,                 kLength},
    {"yard",                     "yd",                  0.0,     0.9144,                 kLength},
    {"pound-mol",                "lbmol",               0.0,     453.59237,              kAmount},
    {"gallon",                   "gal",                 0.0,     0.0037854117839999997,  kVolume},
    {"pound-force",              "lbf",                 0.0,     4.4482216152605,        kForce},
    {"grain",                    "gr",                  0.0,     6.479891000000001e-05,  kMass},
    {"slug",                     "slug",                0.0,     14.593902937206364,     kMass},
    {"fluid ounce",              "fl oz",               0.0,     2.9573529562499998e-05, kVolume},
    {"quart",                    "qt",                  0.0,     0.0009463529459999999,  kVolume},
    {"pint",                     "pt",                  0.0,     0.00047317647299999996, kVolume},
    {"cup",                      "cup",                 0.0,     0.00023658823649999998, kVolume},
    {"tablespoon",               "tbsp",                0.0,     1.4786764781249999e-05, kVolume},
    {"teaspoon",                 "tsp",                 0.0,     4.92892159375e-06,      kVolume},
    {"ton",                      "ton",                 0.0,     907.18474,              kMass},
    {"ounce",                    "oz",                  0.0,     0.028349523125,         kMass},
    {"atmosphere",               "atm",                 0.0,     101325.0,               kPressure},
    {"torr",                     "torr",                0.0,     133.32236842105263,     kPressure},
    {"pounds per square inch",   "psi",                 0.0,     6894.757293168361,      kPressure},
    {"calorie",                  "cal",                 0.0,     4.184,                  kEnergy},
    {"erg",                      "erg",                 0.0,     1e-07,                  kEnergy},
    {"british thermal unit",     "BTU",                 0.0,     1054.35,                kEnergy},
    {"horsepower",               "hp",                  0.0,     745.6998715822701,      kPower},
    {"Hartree",                  "hartree",             0.0,     4.359744722206e-18,     kEnergy},
    {"poise",                    "P",                   0.0,     0.1,                    kViscosity},
    {"Rankine",                  "°R",                  0.0,     0.5555555555555556,     kTemperature},
    {"degree Fahrenheit",        "°F",    kFahrenheitOffset,     0.5555555555555556,     kTemperature},
    {"year",                     "y",                   0.0,     31556925.9746784,       kTime},
    {"week",                     "wk",                  0.0,     604800.0,               kTime},
    {"month",                    "mo",                  0.0,     2629743.8312232,        kTime},
    {"lightyear",                "ly",                  0.0,     9460730472580800.0,     kLength},
    {"acre",                     "ac",                  0.0,     4046.8564224,           kArea},
    {"hectare",                  "ha",                  0.0,     10000.0,                kArea},
    {"carat",                    "ct",                  0.0,     0.0002,                 kMass},
    {"watt hour",                "Wh",                  0.0,     3600.0,                 kEnergy},
    {"cent",                     "¢",                   0.0,     0.01,                   kCurrency},
    {"darcy",                    "d",                   0.0,     9.869232667160128e-13,  kArea},
    {"dyne",                     "dyn",                 0.0,     1e-05,                  kForce},
    {"astronomical unit",        "ua",                  0.0,     149597870700.0,         kLength},
    {"sidereal year",            "syr",                 0.0,     31558149.7635456,       kTime},
    {"anomalistic year",         "ayr",                 0.0,     31558432.5504,          kTime},
    {"decade",                   "decade",              0.0,     315569259.74678403,     kTime},
    {"century",                  "century",             0.0,     3155692597.46784,       kTime},
    {"millennium",               "millenium",           0.0,     31556925974.678402,     kTime},
    {"calendar year",            "calendar year",       0.0,     31536000.0,             kTime},
    {"leap year",                "leap year",           0.0,     31622400.0,             kTime},
    {"julian year",              "julian year",         0.0,     31557600.0,             kTime},
    {"gregorian year",           "gregorian year",      0.0,     31556952.0,             kTime},
    {"parsec",                   "pc",                  0.0,     30856775814913672.0,    kLength},
    {"meter of mercury",         "mHg",                 0.0,     133322.387415,          kPressure},
    {"inch of mercury",          "inHg",                0.0,     3386.388640341,         kPressure},
    {"quarmel (vol)",            "qrmlv",               0.0,     0.034068706056,         kVolume},
    {"quarmel (mass)",           "qrmlm",               0.0,     40.8233133,             kMass},
    {"furlong",                  "flg",                 0.0,     201.168,                kLength},
    {"fortnight",                "ftnt",                0.0,     1209600.0,              kTime},
    {"outhouse",                 "ouths",               0.0,     1e-34,                  kArea},
    {"shed",                     "shed",                0.0,     1e-52,                  kArea},
    {"martian sol",              "sol",                 0.0,     88775.244,              kTime},
    {"jiffy",                    "jfy",                 0.0,     0.01,                   kTime},
    {"light speed",              "c",                   0.0,     299792458.0,            kVelocity},
    {"fluid ounce (food)",       "fl oz (food)",        0.0,     3e-05,                  kVolume},
    {"fluid ounce (imperial)",   "fl oz (imp)",         0.0,     2.8413062499999998e-05, kVolume},
    {"pint (imperial)",          "pt (imp)",            0.0,     0.00056826125,          kVolume},
    {"pint (dry)",               "pt (dry)",            0.0,     0.0005506104713575,     kVolume},
    {"quart (imperial)",         "qt (imp)",            0.0,     0.0011365225,           kVolume},
    {"quart (dry)",              "qt (dry)",            0.0,     0.001101220942715,      kVolume},
    {"gallon (imperial)",        "gal (imp)",           0.0,     0.00454609,             kVolume},
    {"survey foot",              "survey ft",           0.0,     0.3048006096012192,     kLength},
    {"stone",                    "st",                  0.0,     6.35029318,             kMass},
    {"troy ounce",               "oz t",                0.0,     0.031103476800000005,   kMass},
    {"troy pound",               "lb t",                0.0,     0.3732417216,           kMass},
    {"pennyweight",              "dwt",                 0.0,     0.00155517384,          kMass},
    {"long ton",                 "long ton",            0.0,     1016.0469088000001,     kMass},
    {"hundredweight",            "hundredweight",       0.0,     45.359237,              kMass},
    {"hundredweight (imperial)", "hundredweight (imp)", 0.0,     50.80234544,            kMass},
    {"gill",                     "gill",                0.0,     0.00011829411824999999, kVolume},
    {"gill (imperial)",          "gill (imp)",          0.0,     0.0001420653125,        kVolume},
    {"chain",                    "ch",                  0.0,     20.1168,                kLength},
    {"rod",                      "rod",                 0.0,     5.0292,                 kLength},
    {"poundal",                  "pdl",                 0.0,     0.13825495437600002,    kForce},
    {"barye",                    "Ba",                  0.0,     0.1,                    kPressure},
    {"kilogram force",           "kgf",                 0.0,     9.80665,                kForce},
    {"horsepower (metric)",      "PS",                  0.0,     735.49875,              kPower},
    {"link",                     "li",                  0.0,     0.201168,               kLength},
    // Rows added later go last, so no word that read before finds a different row.
    {"mile per hour",            "mph",                 0.0,     0.44704,                kVelocity},
    // Revolutions are counted as hertz counts cycles: 60 rpm is 1 Hz (not 2π rad/s).
    {"revolution per minute",    "rpm",                 0.0,     0.016666666666666666,   kFrequency},
    {"percent",                  "%",                   0.0,     0.01,                   kNone},
    {"part per million",         "ppm",                 0.0,     1e-06,                  kNone},
    // Information has no dimension of its own here. A byte's symbol is not "B": with the
    // prefixes, "dB" would then read as a tenth of a byte instead of failing.
    {"bit",                      "bit",                 0.0,     1.0,                    kNone},
    {"byte",                     "byte",                0.0,     8.0,                    kNone},
}};
// clang-format on

}  // namespace quarmel::unit::unit_defs
