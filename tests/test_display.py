"""Text forms, rounding and numeric export of quantities, and their in-place normalisation."""

import math

import pytest

from conftest import (
    FOOT, LogQuarmel, Quarmel, assert_same_float, dimless, notes_of, number_text, pow10, qty,
    raises_exactly, round_half_away, snapshot,
)


def thousand_mm_per_m():
    """1000 of the unnormalised unit mm/m: converting into a target keeps the target as given."""
    q = Quarmel.empty().as_unit("mm/m")
    assert_same_float(float(q), 1000.0)
    return q


def five_unit_power():
    """1 kg·m²·s⁻²·J⁻¹·W, five units that no quick normalisation touches."""
    return Quarmel.unit("kg.m2.W/s2.J")


# builder, str, latex, descriptive
TEXT_CASES = [
    ("5 m", lambda: qty(5, "m"), "5 [m]", "5~\\mathrm{m}", "5 [meter]"),
    ("2 dimensionless", lambda: dimless(2), "2 []", "2~\\mathrm{}", "2 []"),
    ("9.81 m/s2", lambda: qty(9.81, "m/s2"), "9.81 [m/s2]", "9.81~\\mathrm{\\frac{m}{s^2}}",
     "9.81 [meter/second2]"),
    ("1/s", lambda: Quarmel.unit("1/s"), "1 [1/s]", "1~\\mathrm{\\frac{1}{s}}", "1 [1/second]"),
    ("kg.m2/s2", lambda: Quarmel.unit("kg.m2/s2"), "1 [kg.m2/s2]",
     "1~\\mathrm{\\frac{kg~m^2}{s^2}}", "1 [kilogram.meter2/second2]"),
    ("1 degree Celsius", lambda: Quarmel.unit("degree Celsius"), "1 [°C]",
     "1~\\mathrm{{}^{\\circ}C}", "1 [degree Celsius]"),
    ("5 um", lambda: qty(5, "um"), "5 [um]", "5~\\mathrm{\\mu m}", "5 [micrometer]"),
    ("kΩ/um", lambda: Quarmel.unit("kΩ/um"), "1 [kΩ/um]",
     "1~\\mathrm{\\frac{k\\Omega}{\\mu m}}", "1 [kiloohm/micrometer]"),
    ("Å2", lambda: Quarmel.unit("Å2"), "1 [Å2]", "1~\\mathrm{\\mathring{A}^2}", "1 [angstrom2]"),
    ("¢/°F2", lambda: Quarmel.unit("¢/°F2"), "1 [¢/°F2]",
     "1~\\mathrm{\\frac{\\cent}{{}^{\\circ}F^2}}", "1 [cent/degree Fahrenheit2]"),
    ("custom Greek", lambda: Quarmel.custom("lambda unit", "λΩ", 2), "1 [λΩ]",
     "1~\\mathrm{\\lambda\\Omega}", "1 [lambda unit]"),
    ("m ** 0.5", lambda: Quarmel.unit("m") ** 0.5, "1 [m0.5]", "1~\\mathrm{m^{0.5}}",
     "1 [meter0.5]"),
    ("m ** (1/3)", lambda: Quarmel.unit("m") ** (1 / 3), "1 [m0.3333333333333333]",
     "1~\\mathrm{m^{0.3333333333333333}}", "1 [meter0.3333333333333333]"),
    ("N_A", lambda: Quarmel.constant("N_A"), "602214076000000000000000 [1/mol]",
     "602214076000000000000000~\\mathrm{\\frac{1}{mol}}", "602214076000000000000000 [1/mole]"),
    ("K.m", lambda: Quarmel.unit("m.K"), "1 [K.m]", "1~\\mathrm{K~m}", "1 [kelvin.meter]"),
    ("m2.mol", lambda: Quarmel.unit("mol.m2"), "1 [m2.mol]", "1~\\mathrm{m^2~mol}",
     "1 [meter2.mole]"),
    ("m ** 0", lambda: Quarmel.unit("m") ** 0, "1 []", "1~\\mathrm{}", "1 []"),
    ("m**0 * ft", lambda: Quarmel.unit("m") ** 0 * Quarmel.unit("ft"), "1 [ft]",
     "1~\\mathrm{ft}", "1 [foot]"),
    ("custom a_b", lambda: Quarmel.custom("a b", "a_b", 2), "1 [a_b]", "1~\\mathrm{a_b}",
     "1 [a b]"),
]


@pytest.mark.parametrize("name, build, text, latex, words", TEXT_CASES,
                         ids=[c[0] for c in TEXT_CASES])
def test_text_forms(name, build, text, latex, words):
    assert str(build()) == text
    assert repr(build()) == text
    assert build().latex() == latex
    assert build().descriptive() == words


@pytest.mark.parametrize("value", [0.1, 1e21, 1e-7, 1.0000000000000002, -2.5, 123456789.125,
                                   5e-324, 1.7976931348623157e308, -0.0, math.inf, -math.inf,
                                   math.nan])
def test_value_text_is_shortest_positional_digits(value):
    # m/s has two entries, so the scale formula carries the value (and the sign of zero) exactly.
    q = Quarmel.unit("m/s") * value
    assert str(q) == number_text(value) + " [m/s]"
    assert "e" not in str(q).split(" ")[0].lower().replace("inf", "")


def test_special_value_spellings():
    assert str(Quarmel.unit("m/s") * math.nan) == "NaN [m/s]"
    assert str(Quarmel.unit("m/s") * math.inf) == "inf [m/s]"
    assert str(Quarmel.unit("m/s") * -math.inf) == "-inf [m/s]"
    assert str(-(Quarmel.unit("m/s") * 0.0)) == "-0 [m/s]"
    assert str(Quarmel.unit("m/s") * 1e21) == "1000000000000000000000 [m/s]"


def test_str_normalises_the_object_in_place():
    q = thousand_mm_per_m()
    assert str(q) == "1 []"
    assert_same_float(float(q), 1.0)
    assert q.descriptive() == "1 []"


@pytest.mark.parametrize("method", ["__str__", "__repr__", "latex", "descriptive"])
def test_every_text_form_normalises_m_per_ft_in_place(method):
    q = Quarmel.unit("m/ft")
    getattr(q, method)()
    assert_same_float(float(q), 3.280839895013123)
    assert_same_float(float(q.as_base_units()), 1 / FOOT)


@pytest.mark.parametrize("call", [lambda q: round(q), lambda q: round(q, 3),
                                  lambda q: q.round_sfig(2)])
def test_rounding_normalises_the_object_but_does_not_round_it(call):
    q = Quarmel.unit("m/ft")
    r = call(q)
    assert r is not q and type(r) is Quarmel
    assert_same_float(float(q), 3.280839895013123)


def test_str_shows_full_simplification_but_the_object_keeps_quick_normalised_units():
    q = five_unit_power()
    assert str(q) == "1 [W]"
    assert q.latex() == "1~\\mathrm{\\frac{W~kg~m^2}{J~s^2}}"
    assert q.descriptive() == "1 [kilogram.meter2.watt/joule.second2]"
    assert str(q) == "1 [W]"


def test_str_of_kg_deg_converts_the_value_in_the_text_only():
    q = Quarmel.unit("kg.deg")
    assert str(q) == "0.017453292519943295 [kg]"
    assert_same_float(float(q), 1.0)
    assert q.descriptive() == "1 [degree (angle).kilogram]"


def test_int_and_float_do_not_normalise():
    q = Quarmel.unit("m/ft")
    assert int(q) == 1
    assert_same_float(float(q), 1.0)
    assert snapshot(q) == snapshot(Quarmel.unit("m/ft"))
    r = thousand_mm_per_m()
    assert int(r) == 1000
    assert_same_float(float(r), 1000.0)


# -- rounding --------------------------------------------------------------------------------------

ROUND_CASES = [
    (2.5, None, 3.0),
    (-2.5, None, -3.0),
    (0.5, None, 1.0),
    (1.5, None, 2.0),
    (-0.5, None, -1.0),
    (0.49999999999999994, None, 0.0),
    (1.2345, 2, 1.23),
    (1234.5, -2, 1200.0),
    (1.25, 1, 1.3),
    (2.675, 2, round_half_away(100 * 2.675) / 100),
    (1234.5, 0, 1235.0),
    (-1234.5, -1, -1230.0),
    (math.inf, None, math.inf),
    (math.nan, 2, math.nan),
]


@pytest.mark.parametrize("value, ndigits, expected", ROUND_CASES,
                         ids=[f"{c[0]}-{c[1]}" for c in ROUND_CASES])
def test_round(value, ndigits, expected):
    q = qty(value, "m")
    r = round(q) if ndigits is None else round(q, ndigits)
    assert type(r) is Quarmel
    assert_same_float(float(r), expected)
    assert r.descriptive() == number_text(expected) + " [meter]"
    assert_same_float(float(q), value)  # the object's own value is not rounded


def test_round_with_explicit_none_returns_a_quantity():
    r = qty(2.5, "m").__round__(None)
    assert type(r) is Quarmel
    assert str(r) == "3 [m]"


def reference_round_sfig(v, n):
    if v == 0 or math.isinf(v) or math.isnan(v):
        return math.nan
    k = n - 1 - math.floor(math.log10(abs(v)))
    scale = pow10(k)
    if scale == 0 or math.isinf(scale):
        return math.nan
    return round_half_away(scale * v) / scale


ROUND_SFIG_CASES = [
    (12345.6, 3, 12300.0),
    (0.00123456, 3, 0.00123),
    (-12345.6, 2, -12000.0),
    (9.995, 3, reference_round_sfig(9.995, 3)),
    (1.0, 1, 1.0),
    (0.0, 3, math.nan),
    (math.inf, 3, math.nan),
    (math.nan, 3, math.nan),
    (1.0, 400, math.nan),
    (1.0, -400, math.nan),
    (123.456, 0, 0.0),
    (987.0, -1, 0.0),
    (1e308, 1, reference_round_sfig(1e308, 1)),  # k = -308: 10**308 is still finite
    (1e-310, 1, math.nan),  # k = 310: the power of ten overflows
    (5e-324, 3, math.nan),
]


@pytest.mark.parametrize("value, n, expected", ROUND_SFIG_CASES,
                         ids=[f"{c[0]}-{c[1]}" for c in ROUND_SFIG_CASES])
def test_round_sfig(value, n, expected):
    q = qty(value, "m")
    r = q.round_sfig(n)
    assert type(r) is Quarmel
    assert_same_float(float(r), expected)
    assert_same_float(float(r), reference_round_sfig(value, n))
    assert r.descriptive().endswith(" [meter]")


def test_round_sfig_rounds_the_normalised_value():
    q = thousand_mm_per_m()
    r = q.round_sfig(2)
    assert_same_float(float(r), 1.0)
    assert str(r) == "1 []"
    assert_same_float(float(q), 1.0)


def test_rounding_argument_errors_name_the_parameter():
    with pytest.raises(TypeError) as info:
        qty(1, "m").round_sfig(2.5)
    assert notes_of(info.value) == ["while processing 'n_sig_figs'"]
    with pytest.raises(TypeError) as info:
        round(qty(1, "m"), "2")
    assert notes_of(info.value) == ["while processing 'ndigits'"]


# -- numeric export --------------------------------------------------------------------------------

@pytest.mark.parametrize("value, unit", [
    (2.7, "km"), (-2.7, "m"), (0.9, "m"), (-0.0, "m"), (1e20, "m"), (-1e20, "m"),
    (2147483647.9, "m"), (-2147483648.9, "m"), (5e9, "m"), (2.0**70 + 2.0**18, "m"),
    (1.7976931348623157e308, "m"),
])
def test_int_truncates_the_value_as_int_of_a_float_does(value, unit):
    r = int(qty(value, unit))
    assert type(r) is int
    assert r == int(value)


@pytest.mark.parametrize("value, error", [
    (math.inf, OverflowError), (-math.inf, OverflowError), (math.nan, ValueError),
])
def test_int_of_a_non_finite_value_raises_as_int_of_a_float_does(value, error):
    with pytest.raises(error) as expected:
        int(value)
    raises_exactly(error, str(expected.value), int, qty(value, "m"))


def test_float_is_the_current_value():
    r = float(qty(2.7, "km"))
    assert type(r) is float
    assert_same_float(r, 2.7)
    assert_same_float(float(Quarmel.unit("km/m")), 1.0)


# -- truth value -----------------------------------------------------------------------------------

TRUTH_VALUES = [0.0, -0.0, 1e-300, 5e-324, math.nan, math.inf, -math.inf, -1.0, 2.5]
TRUTH_UNITS = ["m", "km/hr", "°C", "", "mm/m"]


def of_unit(value, unit):
    """value × one of the unit; "" is the empty unit (a plain number)."""
    return qty(value, unit) if unit else dimless(value)


@pytest.mark.parametrize("unit", TRUTH_UNITS)
@pytest.mark.parametrize("value", TRUTH_VALUES, ids=repr)
def test_truth_is_that_of_the_value_as_held(value, unit):
    q = of_unit(value, unit)
    held = q.as_number()
    # As for a float: only a zero of either sign is false; NaN is true.
    assert bool(q) is bool(held)
    assert bool(q) is (not (held == 0.0))
    if unit in ("m", ""):  # kept as given; a scaled unit may move 5e-324 to zero
        assert bool(q) is bool(value)


@pytest.mark.parametrize("build, expected", [
    (lambda: 0 * Quarmel.unit("m"), False),
    (lambda: Quarmel.empty() * 0, False),
    (lambda: -(0 * Quarmel.unit("m")), False),  # -0.0, sign kept
    (lambda: 0 * Quarmel.unit("°C"), False),  # the value as held, though 0 °C is 273.15 K
    (lambda: (0 * Quarmel.unit("°C")).as_unit("K"), True),
    (lambda: Quarmel.unit("m") * math.nan, True),
    (lambda: Quarmel.unit("m") - Quarmel.unit("m"), False),
    (lambda: Quarmel.unit("km") - 1000 * Quarmel.unit("m"), False),
    (lambda: Quarmel.unit("m"), True),
])
def test_zero_quantities_are_false(build, expected):
    q = build()
    before = snapshot(q)
    assert bool(q) is expected
    assert (not q) is (not expected)
    assert ("yes" if q else "no") == ("yes" if expected else "no")
    assert snapshot(q) == before  # a truth test reads the object, never normalises it


def test_negative_zero_is_held_and_false():
    q = -(0 * Quarmel.unit("m"))
    assert math.copysign(1.0, q.as_number()) == -1.0
    assert bool(q) is False


def test_truth_slot_is_a_number_slot_with_the_usual_wrapper():
    assert Quarmel.__bool__(Quarmel.empty() * 0) is False
    assert Quarmel.__bool__(Quarmel.empty()) is True
    with pytest.raises(TypeError):
        Quarmel.__bool__(LogQuarmel.unit("dB"))
