"""Quarmel.to_compact: the SI prefix that puts the value between 1 and 1000."""

import math

import pytest

from conftest import Quarmel, assert_same_float, qty, snapshot


def unit_text(q):
    text = str(q)
    return text[text.index("["):]


# value, unit, the value and unit expected (computed by as_unit, the one conversion rule)
CASES = [
    (1500, "m", "km"),
    (0.0000012, "s", "us"),
    (1, "m", "m"),
    (999, "m", "m"),
    (1000, "m", "km"),
    (0.5, "m", "mm"),
    (-1500, "m", "km"),
    (150, "cm", "m"),
    (0.02, "km", "m"),
    (1500, "g", "kg"),
    (0.001, "kg", "g"),
    (2.5e6, "kg", "Gg"),
    (5e-7, "kg", "ug"),
    (2.2e7, "J", "MJ"),
    (4.7e-9, "F", "nF"),
    (1e4, "Ω", "kΩ"),
    (0.25, "L", "mL"),
    (1.3e10, "eV", "GeV"),
    (12345, "Hz", "kHz"),
    (3e35, "m", "Qm"),
    (3e-35, "m", "qm"),
    (1500, "mm", "m"),
    (101325, "Pa", "kPa"),
    (3e-3, "K", "mK"),
]


@pytest.mark.parametrize("value, unit, expected_unit", CASES,
                         ids=[f"{c[0]} {c[1]}" for c in CASES])
def test_prefix_is_chosen(value, unit, expected_unit):
    q = qty(value, unit)
    compact = q.to_compact()
    assert unit_text(compact.unit) == f"[{expected_unit}]"
    assert_same_float(compact.value, q.as_unit(expected_unit).value)
    assert compact == q
    if expected_unit not in ("Qm", "qm"):
        assert 1 <= abs(compact.value) < 1000


@pytest.mark.parametrize("make", [
    lambda: qty(90, "km/hr"),
    lambda: qty(1500, "m2"),
    lambda: qty(1500, "hr"),
    lambda: qty(1500, "ft"),
    lambda: qty(1500, "degree Celsius"),
    lambda: qty(1500, "USD"),
    lambda: qty(1500, "byte"),
    lambda: qty(0, "m"),
    lambda: qty(-0.0, "m"),
    lambda: qty(math.inf, "m"),
    lambda: qty(math.nan, "m"),
    lambda: Quarmel.empty() * 1500,
    lambda: Quarmel.custom("meter", "m", Quarmel.unit("ft")) * 1500,
    lambda: Quarmel.unit("m/ft"),
])
def test_other_units_and_values_come_back_unchanged(make):
    q = make()
    before = (q.value, unit_text(q.unit)) if q.value == q.value else None
    compact = q.to_compact()
    assert unit_text(compact.unit) == unit_text(q.unit)
    assert_same_float(compact.value, q.value)
    if before:
        assert before == (q.value, unit_text(q.unit))


def test_the_quantity_itself_is_not_changed():
    q = qty(1500, "m")
    before = snapshot(q)
    q.to_compact()
    assert snapshot(q) == before


def test_takes_no_arguments():
    with pytest.raises(TypeError):
        qty(1, "m").to_compact("km")
