"""Unit conversion and simplification: as_unit, as_number, as_unitless, as_base_units, simplify."""

import math
import subprocess
import sys
from fractions import Fraction

import pytest

from conftest import (
    CELSIUS_OFFSET, DEGREE_ANGLE, FAHRENHEIT_OFFSET, FAHRENHEIT_SCALE, FOOT, LogQuarmel,
    Quarmel, assert_same_float, dimless, notes_of, number_text, offset_convert, qty, raises_exactly,
    snapshot,
)

# value, unit, target text, expected value, expected text of the result
AS_UNIT_CASES = [
    (1, "km", "m", 1000.0, "1000 [m]"),
    (1500, "m", "km", 1.5, "1.5 [km]"),
    (20, "degree Celsius", "K", 293.15, "293.15 [K]"),
    (0, "degree Celsius", "K", 273.15, "273.15 [K]"),
    (293.15, "K", "°C", 20.0, None),
    (1, "hr", "min", 60.0, "60 [min]"),
    (90, "km/hr", "m/s", 25.0, "25 [m/s]"),
    (1, "ft", "in", 0.3048 / 0.0254, None),
]


@pytest.mark.parametrize("value, unit, target, expected, text", AS_UNIT_CASES,
                         ids=[f"{c[0]} {c[1]} -> {c[2]}" for c in AS_UNIT_CASES])
def test_as_unit(value, unit, target, expected, text):
    q = qty(value, unit)
    before = snapshot(q)
    r = q.as_unit(target)
    assert type(r) is Quarmel and r is not q
    assert_same_float(float(r), expected)
    if text is not None:
        assert str(r) == text
    assert snapshot(q) == before


def test_single_unit_conversion_applies_offsets_in_the_documented_order():
    # Building 32 °F as a product converts °F into °F: equal offsets, so the value stays 32.
    assert_same_float(float(qty(32, "°F")), 32.0)
    assert_same_float(qty(32, "°F").as_number("K"),
                      offset_convert(32.0, FAHRENHEIT_SCALE, FAHRENHEIT_OFFSET, 1.0, 0.0))
    assert_same_float(qty(1, "°C").as_number("°F"),
                      offset_convert(1.0, 1.0, CELSIUS_OFFSET,
                                     FAHRENHEIT_SCALE, FAHRENHEIT_OFFSET))
    assert_same_float(qty(50, "°F").as_number("°C"),
                      offset_convert(50.0, FAHRENHEIT_SCALE, FAHRENHEIT_OFFSET,
                                     1.0, CELSIUS_OFFSET))


# -- temperatures ----------------------------------------------------------------------------------

# What one degree of each scale is in kelvin, and where its zero lies, as exact fractions.
KELVIN_PER_DEGREE = {"K": Fraction(1), "°C": Fraction(1),
                     "°F": Fraction(5, 9), "°R": Fraction(5, 9)}
ZERO_IN_KELVIN = {"K": Fraction(0), "°C": Fraction("273.15"),
                  "°F": Fraction("459.67") * Fraction(5, 9), "°R": Fraction(0)}


def kelvin(value, unit):
    """The exact absolute temperature of `value` in a temperature scale."""
    return Fraction(value) * KELVIN_PER_DEGREE[unit] + ZERO_IN_KELVIN[unit]


# The readings a physicist checks by hand: value, scale, target scale, expected reading.
TEMPERATURE_CASES = [
    ("0", "°C", "K", "273.15"), ("100", "°C", "K", "373.15"),
    ("273.15", "K", "°C", "0"), ("373.15", "K", "°C", "100"),
    ("32", "°F", "K", "273.15"), ("212", "°F", "K", "373.15"),
    ("32", "°F", "°C", "0"), ("212", "°F", "°C", "100"),
    ("0", "°C", "°F", "32"), ("100", "°C", "°F", "212"),
    ("491.67", "°R", "K", "273.15"), ("671.67", "°R", "K", "373.15"),
    ("32", "°F", "°R", "491.67"), ("671.67", "°R", "°F", "212"),
    ("0", "°C", "°R", "491.67"), ("100", "°C", "°R", "671.67"),
    ("37", "°C", "°F", "98.6"), ("98.6", "°F", "°C", "37"), ("37", "°C", "K", "310.15"),
    ("-40", "°C", "°F", "-40"), ("-40", "°F", "°C", "-40"),
    ("0", "K", "°F", "-459.67"), ("-459.67", "°F", "K", "0"), ("-273.15", "°C", "K", "0"),
    ("68", "°F", "°C", "20"), ("1000", "°C", "°F", "1832"),
]


@pytest.mark.parametrize("value, unit, target, expected", TEMPERATURE_CASES,
                         ids=[f"{c[0]} {c[1]} -> {c[2]}" for c in TEMPERATURE_CASES])
def test_temperature_readings_agree_with_exact_arithmetic(value, unit, target, expected):
    assert kelvin(value, unit) == kelvin(expected, target)  # the table itself is right
    got = qty(float(value), unit).as_number(target)
    # The offset formula adds and removes zeros a few hundred kelvin apart, so a reading is
    # good to the last bits of the kelvin amounts involved: within two ulps of the larger of
    # the absolute temperature and 273.15 K, whatever the size of the reading itself (32 °F
    # in °C is then within 1.2e-13 of 0).
    allowed = 2 * math.ulp(max(abs(float(kelvin(expected, target))), 273.15))
    error_in_kelvin = abs(Fraction(got) - Fraction(expected)) * KELVIN_PER_DEGREE[target]
    assert error_in_kelvin <= allowed, f"{got!r} {target}"


@pytest.mark.parametrize("value, expected", [(32, 273.15), (212, 373.15)])
def test_freezing_and_boiling_points_in_fahrenheit_are_within_one_ulp_in_kelvin(value, expected):
    got = qty(value, "°F").as_number("K")
    assert abs(got - expected) <= math.ulp(expected), got
    assert round(qty(value, "°F").as_unit("K"), 9) == qty(expected, "K")


@pytest.mark.parametrize("value, unit, target, expected", [
    (0, "°C", "K", 273.15), (100, "°C", "K", 373.15), (37, "°C", "K", 310.15),
    (273.15, "K", "°C", 0.0), (373.15, "K", "°C", 100.0), (-273.15, "°C", "K", 0.0),
    (32, "°F", "°R", 491.67),
])
def test_temperature_readings_that_need_one_rounding_are_exact(value, unit, target, expected):
    # One degree is one kelvin, or both sides share the scale of 5/9 K, so only the addition of
    # the zero rounds: the result is the double nearest the exact reading.
    assert_same_float(qty(value, unit).as_number(target), expected)


# Quantities per degree, squared degrees and roots of degrees are differences, not readings of
# a thermometer: they convert by scale alone. value, unit, target, expected amount (exact).
DEGREE_SCALE_CASES = [
    ("thermal expansion per °C in 1/K", 2e-5, "1/°C", "1/K", Fraction(2e-5)),
    ("thermal expansion per °C in 1/°F", 2e-5, "1/°C", "1/°F", Fraction(2e-5) * Fraction(5, 9)),
    ("specific heat J/(kg.°C) in J/(kg.K)", 4186.0, "J/kg.°C", "J/kg.K", Fraction(4186)),
    ("specific heat J/(kg.K) in J/(kg.°F)", 4186.0, "J/kg.K", "J/kg.°F", 4186 * Fraction(5, 9)),
    ("°C2 in K2", 1.0, "°C2", "K2", Fraction(1)),
    ("°F2 in K2", 81.0, "°F2", "K2", Fraction(81) * Fraction(5, 9) ** 2),
    ("1/°F in 1/°R", 3.0, "1/°F", "1/°R", Fraction(3)),
    ("K/s in °C/s", 2.5, "K/s", "°C/s", Fraction(2.5)),
]


@pytest.mark.parametrize("what, value, unit, target, expected", DEGREE_SCALE_CASES,
                         ids=[c[0] for c in DEGREE_SCALE_CASES])
def test_per_degree_and_squared_temperatures_convert_by_scale_alone(what, value, unit, target,
                                                                    expected):
    q = qty(value, unit)
    assert_same_float(float(q), value)  # building it did not move the value either
    got = q.as_number(target)
    # The scale 5/9 is itself rounded: a few ulps of the result at most.
    assert abs(Fraction(got) - expected) <= 4 * Fraction(math.ulp(float(expected))), got


def test_thermal_expansion_coefficient_keeps_its_value():
    alpha = 2e-5 / Quarmel.unit("°C")
    assert_same_float(float(alpha), 2e-5)
    assert str(alpha) == "0.00002 [1/°C]"
    assert str(alpha.as_unit("1/K")) == "0.00002 [1/K]"
    # A 10 K rise lengthens a 1 m rod by 0.2 mm, whichever degree the coefficient was given in.
    growth = alpha * qty(10, "K") * qty(1, "m")
    assert growth.as_number("mm") == pytest.approx(0.2, rel=1e-15)


@pytest.mark.parametrize("power", [2.0, -1.0, 0.5, 1.0000000000000002, 0.9999999999999999, 3.0])
def test_offsets_shift_only_a_temperature_to_the_first_power(power):
    # Celsius to any power other than exactly 1 is a scale like kelvin's: 1 °C**p is 1 K**p.
    celsius, kelvin_unit = Quarmel.unit("°C") ** power, Quarmel.unit("K") ** power
    assert_same_float(celsius.as_number(kelvin_unit), 1.0)
    assert_same_float(kelvin_unit.as_number(celsius), 1.0)
    fahrenheit, rankine = Quarmel.unit("°F") ** power, Quarmel.unit("°R") ** power
    assert_same_float(fahrenheit.as_number(rankine), 1.0)


@pytest.mark.parametrize("unit", ["°C", "K"])
@pytest.mark.parametrize("value", [0.1, 1e-300, 5e-324, 123.456, -0.0, -17.5])
def test_equal_offsets_convert_by_scale_alone(unit, value):
    # °C into °C and K into K, both of scale 1: nothing is added and removed again, so the
    # value comes through untouched (through the offset formula 1e-300 °C would come back as
    # 0, swallowed by 273.15, and 0.1 °C as 0.10000000000002274).
    q = Quarmel.unit(unit) * value
    assert_same_float(float(q), value)
    assert_same_float(q.as_number(unit), value)
    assert_same_float(float(+q), value)
    assert str(q) == f"{number_text(value)} [{unit}]"


def test_exponent_exactly_one_still_shifts():
    assert_same_float((Quarmel.unit("°C") ** 1.0).as_number("K"), 274.15)
    assert_same_float((Quarmel.unit("K") ** 1).as_number("°C"), -272.15)


def test_offsets_apply_only_between_two_single_unit_collections():
    # Two entries on one side: the plain scale formula, no offset.
    c_per_s = qty(20, "degree Celsius") / Quarmel.unit("s")
    assert_same_float(c_per_s.as_number("K/s"), 20.0)
    # Base units always have eight entries, so 20 °C becomes 20 K.
    base = qty(20, "degree Celsius").as_base_units()
    assert_same_float(float(base), 20.0)
    assert base.descriptive() == "20 [kelvin]"


@pytest.mark.parametrize("value, unit, words, amount", [
    (1, "km", "[meter]", 1000.0),
    (2, "N", "[kilogram.meter/second2]", 2.0),
    (1, "hr", "[second]", 3600.0),
    (3, "m/ft", "[]", 3 / FOOT),
    (1, "kg.m2/s2", "[kilogram.meter2/second2]", 1.0),
])
def test_as_base_units(value, unit, words, amount):
    q = Quarmel.unit(unit) if value == 1 else qty(value, unit)
    r = q.as_base_units()
    assert r.descriptive().endswith(" " + words)
    assert float(r) == pytest.approx(amount, rel=1e-15)


def test_as_number():
    q = qty(1500, "m")
    assert_same_float(q.as_number("km"), 1.5)
    assert_same_float(q.as_number(qty(0.5, "km"), scale=True), 3.0)
    assert_same_float(q.as_number(qty(0.5, "km"), scale=False), 1.5)  # value of other ignored
    assert_same_float(q.as_number(), 1500.0)
    assert_same_float(q.as_number(None), 1500.0)
    assert_same_float(q.as_number(scale=True), 1500.0)
    assert_same_float(q.as_number(None, True), 1500.0)
    assert_same_float(q.as_number("m", scale=True), 1500.0)


def test_as_number_with_a_zero_reference_follows_ieee():
    assert qty(1500, "m").as_number(qty(0, "km"), scale=True) == math.inf
    assert math.isnan(qty(0, "m").as_number(qty(0, "km"), scale=True))


@pytest.mark.parametrize("scale", [1, 0, None, "yes", 1.0])
def test_as_number_scale_must_be_a_bool(scale):
    q = qty(1500, "m")
    for other in (None, "km"):
        with pytest.raises(TypeError) as info:
            q.as_number(other, scale=scale)
        assert notes_of(info.value) == ["while processing 'scale'"]


def test_as_number_validates_scale_before_checking_dimensions():
    with pytest.raises(TypeError) as info:
        qty(1, "m").as_number("s", scale=1)
    assert notes_of(info.value) == ["while processing 'scale'"]


def test_as_number_with_a_log_quarmel_reference():
    q = dimless(20)
    assert q.as_number(LogQuarmel.unit("B"), scale=True) == 2.0
    assert q.as_number(LogQuarmel.unit("B")) == 20.0


def test_as_number_accepts_numpy_bool_for_scale():
    numpy = pytest.importorskip("numpy")
    q = qty(1500, "m")
    assert q.as_number(qty(0.5, "km"), scale=numpy.bool_(True)) == 3.0
    assert q.as_number(qty(0.5, "km"), scale=numpy.bool_(False)) == 1.5


def test_as_number_checks_other_before_scale():
    with pytest.raises(LookupError) as info:
        qty(1, "m").as_number("wombats", scale=1)
    assert notes_of(info.value) == ["'wombats' is not a unit name or symbol",
                                    "while processing 'other'"]


def test_as_number_incompatible():
    raises_exactly(TypeError, "[m] and [s] are not compatible", qty(1, "m").as_number, "s")


@pytest.mark.parametrize("build, expected", [
    (lambda: qty(180, "degree"), 3.141592653589793),
    (lambda: Quarmel.unit("m/ft"), 3.280839895013123),
    (lambda: Quarmel.unit("km/m"), 1000.0),
    (lambda: dimless(2.5), 2.5),
    (lambda: Quarmel.empty(), 1.0),
])
def test_as_unitless(build, expected):
    q = build()
    before = snapshot(q)
    assert_same_float(q.as_unitless(), expected)
    assert snapshot(q) == before


@pytest.mark.parametrize("unit, text", [("m", "[m]"), ("m/s", "[m/s]"), ("degree Celsius", "[°C]")])
def test_as_unitless_of_a_dimensioned_quantity_is_incompatible(unit, text):
    raises_exactly(TypeError, f"{text} and [] are not compatible", qty(2, unit).as_unitless)


@pytest.mark.parametrize("value, unit, target, message", [
    (1, "m", "s", "[m] and [s] are not compatible"),
    (1, "m/s", "m", "[m/s] and [m] are not compatible"),
    (1, "m", 3, "[m] and [] are not compatible"),
    (1, "kg.m2/s2", "W", "[kg.m2/s2] and [W] are not compatible"),
])
def test_as_unit_incompatible_names_self_first(value, unit, target, message):
    q = qty(value, unit)
    before = snapshot(q)
    exc = raises_exactly(TypeError, message, q.as_unit, target)
    assert notes_of(exc) == []
    assert snapshot(q) == before


def test_as_unit_takes_over_the_target_unit_unchanged_and_ignores_its_value():
    five = dimless(5)
    for target in ("km/m", Quarmel.unit("km/m")):
        r = five.as_unit(target)
        # Kept as {kilometer: 1, meter: -1} with scale 1000; a normalised unit would hold 5.
        assert_same_float(float(r), 0.005)
        assert_same_float(r.as_unitless(), 5.0)
    target = qty(7, "km")
    r = qty(1500, "m").as_unit(target)
    assert_same_float(float(r), 1.5)
    assert str(target) == "7 [km]"


@pytest.mark.parametrize("target", [2.0, 3, True, LogQuarmel.unit("dB")])
def test_as_unit_with_a_number_target_means_the_empty_unit(target):
    r = qty(180, "degree").as_unit(target)
    assert_same_float(float(r), 3.141592653589793)
    assert r.descriptive() == "3.141592653589793 []"


@pytest.mark.parametrize("value", [math.inf, -math.inf, math.nan])
def test_conversion_of_non_finite_values(value):
    q = qty(value, "m")
    assert_same_float(q.as_number("km"), value / 1000)
    assert_same_float(float(q.as_base_units()), value)


def test_negative_zero_through_the_two_conversion_formulas():
    # Scale formula (two entries): the sign of zero survives.
    z = -(Quarmel.unit("m/s") * 0.0)
    assert_same_float(float(z), -0.0)
    assert_same_float(z.as_number("km/s"), -0.0)
    assert str(z) == "-0 [m/s]"
    # m2/ft normalises to meter through the scale formula, which keeps -0.0, and so does every
    # conversion between two single units of equal offsets: only scales take part.
    x = Quarmel.unit("m2/ft") * -0.0
    assert_same_float(float(x), -0.0)
    assert_same_float(x.as_number("km"), -0.0)
    assert_same_float(float(-qty(0.0, "m")), -0.0)
    # The offset formula o2 + (v*s1 - o1) makes +0.0 of an exact cancellation.
    assert_same_float(qty(-273.15, "°C").as_number("K"), 0.0)
    assert_same_float(qty(273.15, "K").as_number("°C"), 0.0)


# -- simplify --------------------------------------------------------------------------------------

def test_simplify_m_per_ft_returns_a_new_empty_unit_quantity_and_leaves_self():
    q = Quarmel.unit("m/ft")
    r = q.simplify()
    assert r is not q
    assert_same_float(float(r), 3.280839895013123)
    assert r.descriptive() == "3.280839895013123 []"
    assert_same_float(float(q), 1.0)
    assert_same_float(q.as_unitless(), 1 / FOOT)


def test_simplify_inplace_changes_self_and_returns_none():
    q = Quarmel.unit("m/ft")
    assert q.simplify_inplace() is None
    assert_same_float(float(q), 3.280839895013123)
    assert q.descriptive() == "3.280839895013123 []"


def test_printing_normalises_in_place_like_simplify_inplace():
    q = Quarmel.unit("m/ft")
    assert str(q) == "3.280839895013123 []"
    assert_same_float(float(q), 3.280839895013123)


# unit expression, text of the simplified quantity, factor the value is multiplied by
SIMPLIFY_CASES = [
    ("kg.m2.W/s2.J", "1 [W]", 1.0),
    ("N.m/J", "1 []", 1.0),
    ("kg.rad", "1 [kg]", 1.0),
    ("kg.deg", "0.017453292519943295 [kg]", DEGREE_ANGLE),
    ("N.m/s", "1 [N.m/s]", 1.0),
    ("m2", "1 [m2]", 1.0),
    ("Hz.s", "1 []", 1.0),
    ("m2/ft", "3.280839895013123 [m]", 1 / FOOT),
    ("m5.ft5", "1 [ft5.m5]", 1.0),
]


@pytest.mark.parametrize("unit, text, factor", SIMPLIFY_CASES, ids=[c[0] for c in SIMPLIFY_CASES])
def test_simplify(unit, text, factor):
    q = Quarmel.unit(unit)
    before = snapshot(q)
    r = q.simplify()
    assert snapshot(q) == before
    assert float(r) == pytest.approx(factor, rel=1e-15)
    assert str(r) == text
    assert r.as_base_units().descriptive() == q.as_base_units().descriptive()


def test_simplify_keeps_units_outside_the_collection_out():
    # newton·meter/second is a power, but watt is not brought in.
    q = Quarmel.unit("N.m/s")
    assert q.simplify().descriptive() == "1 [meter.newton/second]"


def test_simplified_result_hides_zero_exponent_units():
    r = Quarmel.unit("kg.m2.W/s2.J").simplify()
    assert r.latex() == "1~\\mathrm{W}"
    assert r.descriptive() == "1 [watt]"


def test_simplify_inplace_of_five_units_keeps_value_and_leaves_watt():
    q = Quarmel.unit("kg.m2.W/s2.J")
    q.simplify_inplace()
    assert q.descriptive() == "1 [watt]"
    assert_same_float(float(q), 1.0)


# Searches over huge exponents under a limited address space. The hand-over of a search to
# helper threads once copied the whole combination for every pending subtree: 36 units at
# 7000 took 1.2 GB, and under a 1 GB limit str() raised InternalFailure (std::bad_alloc).
MEMORY_SCRIPT = """
import resource
from quarmel import Quarmel

m, q = Quarmel.unit("m"), Quarmel.empty()
for i in range({units}):
    q = q * Quarmel.custom(f"u{{i}}", f"u{{i}}", m ** (0.01 + 0.0137 * i)) ** {exponent}
with open("/proc/self/statm") as f:
    in_use = int(f.read().split()[0]) * resource.getpagesize()
limit = in_use + {spare_mib} * 2**20
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    print(str(q).split(" ")[0], q.simplify().as_number(q) == float(q))
except MemoryError:
    print("MemoryError")
"""


# AddressSanitizer reserves terabytes of address space for its shadow memory, which no
# address-space limit leaves room for.
NO_ROOM_UNDER_ASAN = "an address-space limit cannot work under AddressSanitizer"


def run_limited(units, exponent, spare_mib):
    script = MEMORY_SCRIPT.format(units=units, exponent=exponent, spare_mib=spare_mib)
    return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=120)


@pytest.mark.no_asan(NO_ROOM_UNDER_ASAN)
@pytest.mark.parametrize("units, exponent", [(36, 7000), (50, 5200)])
def test_huge_search_fits_in_a_gigabyte(units, exponent):
    # A gigabyte beyond what the interpreter already maps: a free-threaded build reserves
    # far more address space for itself than one with the GIL.
    done = run_limited(units, exponent, 1024)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["1", "True"]


@pytest.mark.no_asan(NO_ROOM_UNDER_ASAN)
@pytest.mark.parametrize("spare_mib", [1, 4, 16, 64])
def test_running_out_of_memory_in_a_search_is_a_memory_error(spare_mib):
    # However little is left, the outcome is the answer or MemoryError, never InternalFailure.
    done = run_limited(36, 7000, spare_mib)
    assert "InternalFailure" not in done.stderr
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() in (["1", "True"], ["MemoryError"])
