"""Quantity comparison: conversion into self's unit, exact float comparison, refusals."""

import math
import operator

import pytest

from conftest import LogQuarmel, Quarmel, dimless, notes_of, qty, raises_exactly, snapshot

OPS = {
    "<": operator.lt, "<=": operator.le, "==": operator.eq,
    "!=": operator.ne, ">": operator.gt, ">=": operator.ge,
}

# left, operator, right, expected
CASES = [
    ("1 km == 1000 m", lambda: qty(1, "km"), "==", lambda: qty(1000, "m"), True),
    ("1000 m == 1 km", lambda: qty(1000, "m"), "==", lambda: qty(1, "km"), True),
    ("1 km > 999 m", lambda: qty(1, "km"), ">", lambda: qty(999, "m"), True),
    ("1 km < 999 m", lambda: qty(1, "km"), "<", lambda: qty(999, "m"), False),
    ("1 km != 1000 m", lambda: qty(1, "km"), "!=", lambda: qty(1000, "m"), False),
    ("10 C == 283.15 K", lambda: qty(10, "degree Celsius"), "==", lambda: qty(283.15, "K"), True),
    ("283.15 K == 10 C", lambda: qty(283.15, "K"), "==", lambda: qty(10, "degree Celsius"), True),
    ("5 < 6", lambda: dimless(5), "<", lambda: 6, True),
    ("6 > 5", lambda: 6, ">", lambda: dimless(5), True),
    ("5 == 5.0", lambda: dimless(5), "==", lambda: 5.0, True),
    ("5 <= 5", lambda: dimless(5), "<=", lambda: 5, True),
    ("5 >= 5.5", lambda: dimless(5), ">=", lambda: 5.5, False),
    ("5 >= 5 reflected", lambda: 5, ">=", lambda: dimless(5), True),
    ("5 != 4", lambda: dimless(5), "!=", lambda: 4, True),
    ("1 == True", lambda: dimless(1), "==", lambda: True, True),
    ("0 == False", lambda: dimless(0), "==", lambda: False, True),
    ("1 m == 'm'", lambda: qty(1, "m"), "==", lambda: "m", True),
    ("2 m == 'm'", lambda: qty(2, "m"), "==", lambda: "m", False),
    ("1000 m == 'km'", lambda: qty(1000, "m"), "==", lambda: "km", True),
    ("2 > 3 dB", lambda: dimless(2), ">", lambda: LogQuarmel.unit("dB") * 3, True),
    ("1 B == 10", lambda: LogQuarmel.unit("B"), "==", lambda: dimless(10), True),
    ("-0.0 == 0.0", lambda: -(Quarmel.unit("m/s") * 0.0), "==", lambda: Quarmel.unit("m/s") * 0.0,
     True),
    ("inf > 1e308", lambda: dimless(math.inf), ">", lambda: 1e308, True),
    ("-inf < -1e308", lambda: dimless(-math.inf), "<", lambda: -1e308, True),
    # No normalisation first: km/m has scale 1000, so its value 1 stands for 1000.
    ("km/m == 1000", lambda: Quarmel.unit("km/m"), "==", lambda: 1000, True),
    ("km/m == 1", lambda: Quarmel.unit("km/m"), "==", lambda: 1, False),
]


@pytest.mark.parametrize("name, left, op, right, expected", CASES, ids=[c[0] for c in CASES])
def test_comparison(name, left, op, right, expected):
    result = OPS[op](left(), right())
    assert result is expected


def test_no_tolerance_in_equality():
    tenth = qty(0.1, "m") + qty(0.2, "m")
    assert (tenth == qty(0.3, "m")) is False
    assert (tenth > qty(0.3, "m")) is True


@pytest.mark.parametrize("op", list(OPS))
def test_nan_compares_false_except_not_equal(op):
    q = qty(math.nan, "m")
    assert OPS[op](q, q) is (op == "!=")
    assert OPS[op](q, qty(1, "m")) is (op == "!=")
    assert OPS[op](qty(1, "m"), q) is (op == "!=")


DIFFERENT_DIMENSIONS = [
    (lambda: qty(1, "m"), lambda: qty(1, "s"), "[s] and [m] are not compatible"),
    (lambda: qty(1, "m"), lambda: 1, "[] and [m] are not compatible"),
    (lambda: 1, lambda: qty(1, "m"), "[] and [m] are not compatible"),
    (lambda: qty(0, "m"), lambda: 0, "[] and [m] are not compatible"),
    (lambda: qty(1, "m"), lambda: "s", "[s] and [m] are not compatible"),
    (lambda: qty(1, "m"), lambda: LogQuarmel.unit("B"), "[] and [m] are not compatible"),
    (lambda: LogQuarmel.unit("B"), lambda: qty(1, "m"), "[] and [m] are not compatible"),
    (lambda: qty(math.nan, "m"), lambda: qty(math.nan, "s"), "[s] and [m] are not compatible"),
]
DIFFERENT_IDS = ["m-s", "m-int", "int-m", "zero-m-int", "m-text-s", "m-log", "log-m", "nan"]


@pytest.mark.parametrize("op", ["<", "<=", ">", ">="])
@pytest.mark.parametrize("left, right, message", DIFFERENT_DIMENSIONS, ids=DIFFERENT_IDS)
def test_ordering_different_dimensions_raises_with_the_other_unit_first(op, left, right, message):
    exc = raises_exactly(TypeError, message, OPS[op], left(), right())
    assert notes_of(exc) == []


@pytest.mark.parametrize("left, right, message", DIFFERENT_DIMENSIONS, ids=DIFFERENT_IDS)
def test_quantities_of_different_dimensions_are_unequal(left, right, message):
    # Not equal rather than an error, so that containers can hold mixed quantities.
    assert (left() == right()) is False
    assert (left() != right()) is True


def test_mixed_quantities_work_in_containers():
    metre, second, kelvin = qty(1, "m"), qty(1, "s"), qty(1, "K")
    mixed = [metre, second, 3, "text", None]
    assert second in mixed
    assert kelvin not in mixed
    assert mixed.index(second) == 1
    assert mixed.count(qty(100, "cm")) == 1
    assert qty(1000, "mm") in mixed
    assert [metre, second] != [second, metre]
    assert (metre, second) == (qty(100, "cm"), qty(1, "s"))


@pytest.mark.parametrize("other", ["wombats", None, [1, 2], object()])
def test_uncoercible_other_falls_back_to_identity_for_equality(other):
    q = qty(1, "m")
    assert (q == other) is False
    assert (q != other) is True
    assert q.__eq__(other) is NotImplemented
    for op in (operator.lt, operator.le, operator.gt, operator.ge):
        with pytest.raises(TypeError) as info:
            op(q, other)
        assert "not supported between instances" in str(info.value)


def test_results_are_the_interpreters_booleans():
    assert qty(1, "m").__eq__(qty(1, "m")) is True
    assert qty(1, "m").__lt__(qty(1, "m")) is False


def test_comparison_never_modifies_either_operand():
    a = Quarmel.unit("m/ft")
    b = Quarmel.unit("km/m")
    before = snapshot(a), snapshot(b)
    for op in OPS.values():
        op(a, b)
        op(b, a)
        op(a, 3)
        op(a, a)
    assert (snapshot(a), snapshot(b)) == before


def test_quantity_equals_itself():
    q = Quarmel.unit("m/ft")
    assert q == q
    assert not q != q
    assert q <= q and q >= q


def test_hash_is_refused():
    with pytest.raises(TypeError):
        hash(qty(1, "m"))
