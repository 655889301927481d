"""format() and f-strings: the number formats as float does, the unit follows as str() shows it."""

import math

import pytest

from conftest import FOOT, LogQuarmel, Quarmel, assert_same_float, dimless, notes_of, qty
from helpers import state_of

FORMATS = [".2f", ">12.3e", "+.1%", ",.1f", "_", "g", "08.3f", "^9", "n", ".0f",
           "e", ".3g", " .2f", "-^15,.2f"]

# builder, the value str() shows, the unit text str() shows
QUANTITIES = [
    ("3 km/hr", lambda: 3 * Quarmel.unit("km/hr"), 3.0, "[km/hr]"),
    ("1234567.891 m", lambda: qty(1234567.891, "m"), 1234567.891, "[m]"),
    ("-0 dimensionless", lambda: dimless(-0.0), -0.0, "[]"),
    ("NaN s", lambda: qty(math.nan, "s"), math.nan, "[s]"),
    ("-inf J", lambda: qty(-math.inf, "J"), -math.inf, "[J]"),
    ("1e21 dimensionless", lambda: dimless(1e21), 1e21, "[]"),
    ("m/ft, cancelled when shown", lambda: Quarmel.unit("m/ft"), 1 / FOOT, "[]"),
    ("five units shown as one", lambda: Quarmel.unit("kg.m2.W/s2.J"), 1.0, "[W]"),
    ("°C", lambda: qty(21.5, "degree Celsius"), 21.5, "[°C]"),
]


@pytest.mark.parametrize("fmt", FORMATS)
@pytest.mark.parametrize("name, build, value, unit", QUANTITIES, ids=[c[0] for c in QUANTITIES])
def test_format_string_formats_the_number_as_float_does(name, build, value, unit, fmt):
    assert format(build(), fmt) == format(value, fmt) + " " + unit


def test_fixed_point_example():
    q = 3 * Quarmel.unit("km/hr")
    assert f"{q:.2f}" == "3.00 [km/hr]"
    assert f"{q:>8.1f}" == "     3.0 [km/hr]"


@pytest.mark.parametrize("name, build, value, unit", QUANTITIES, ids=[c[0] for c in QUANTITIES])
def test_empty_spec_is_exactly_str(name, build, value, unit):
    assert f"{build()}" == str(build())
    assert format(build()) == str(build())
    assert build().__format__("") == str(build())


def test_empty_spec_keeps_positional_digits_where_float_would_not():
    q = dimless(1e21)
    assert format(q, "") == "1000000000000000000000 []"
    assert format(1e21, "") == "1e+21"


def test_formatting_normalises_in_place_as_printing_does():
    q = Quarmel.unit("m/ft")
    assert len(state_of(q)[5]) == 2
    format(q, ".3f")
    assert len(state_of(q)[5]) == 0
    assert_same_float(float(q), 1 / FOOT)


def test_formatting_keeps_the_fully_simplified_unit_out_of_the_object():
    q = Quarmel.unit("kg.m2.W/s2.J")
    assert format(q, ".1f") == "1.0 [W]"
    assert q.latex() == "1~\\mathrm{\\frac{W~kg~m^2}{J~s^2}}"


@pytest.mark.parametrize("fmt", ["d", "x", "s", "c", ".2q", "abc"])
def test_an_invalid_format_string_raises_what_float_raises(fmt):
    with pytest.raises(ValueError) as expected:
        format(1.5, fmt)
    with pytest.raises(ValueError) as info:
        format(qty(1.5, "m"), fmt)
    assert type(info.value) is type(expected.value)
    assert str(info.value) == str(expected.value)


@pytest.mark.parametrize("cls, build", [(Quarmel, lambda: qty(1, "m")),
                                        (LogQuarmel, lambda: LogQuarmel.unit("dB"))])
def test_a_spec_that_is_not_text_names_the_parameter(cls, build):
    with pytest.raises(TypeError) as info:
        build().__format__(5)
    assert str(info.value) == "'int' object is not an instance of 'str'"
    assert notes_of(info.value) == ["while processing 'format_spec'"]


LOG_QUANTITIES = [
    ("3 dB", lambda: 3 * LogQuarmel.unit("dB"), 3.0, "[dB]"),
    ("-0.5 Np", lambda: -0.5 * LogQuarmel.unit("Np"), -0.5, "[Np]"),
    ("NaN B", lambda: LogQuarmel.unit("B") * math.nan, math.nan, "[B]"),
    ("1e21 stn", lambda: LogQuarmel.unit("stn") * 1e21, 1e21, "[stn]"),
]


@pytest.mark.parametrize("fmt", FORMATS)
@pytest.mark.parametrize("name, build, value, unit", LOG_QUANTITIES,
                         ids=[c[0] for c in LOG_QUANTITIES])
def test_log_quantity_format_string_formats_its_logarithmic_value(name, build, value, unit, fmt):
    assert format(build(), fmt) == format(value, fmt) + " " + unit


@pytest.mark.parametrize("name, build, value, unit", LOG_QUANTITIES,
                         ids=[c[0] for c in LOG_QUANTITIES])
def test_log_quantity_empty_spec_is_exactly_str(name, build, value, unit):
    assert f"{build()}" == str(build())


def test_format_methods_carry_their_text_signature_and_a_description():
    for cls in (Quarmel, LogQuarmel):
        assert cls.__format__.__text_signature__ == "($self, format_spec)"
        assert "format_spec" in cls.__format__.__doc__
