"""Operand coercion: what each Python form of an operand becomes, and how refusals surface."""

import gc
import math
import operator
import weakref
from decimal import Decimal
from fractions import Fraction

import pytest

from conftest import (
    DECIBEL_BASE, LogQuarmel, Quarmel, assert_same_float, dimless, notes_of, qty,
    raises_exactly, snapshot,
)


class FloatSub(float):
    def __float__(self):  # never consulted: the stored double is read
        return 99.0


class IntSub(int):
    def __index__(self):  # never consulted: the integer value is read
        return 99

    def __int__(self):
        return 99


class StrSub(str):
    pass


# operand, value of the quantity it becomes, words of its unit
ACCEPTED = [
    (2.5, 2.5, "[]"),
    (-0.0, -0.0, "[]"),
    (3, 3.0, "[]"),
    (True, 1.0, "[]"),
    (False, 0.0, "[]"),
    (-2**31, -2147483648.0, "[]"),
    (2**31 - 1, 2147483647.0, "[]"),
    (FloatSub(1.25), 1.25, "[]"),
    (IntSub(7), 7.0, "[]"),
    ("m/s", 1.0, "[meter/second]"),
    (" km ", 1.0, "[kilometer]"),
    (StrSub("kg"), 1.0, "[kilogram]"),
]


@pytest.mark.parametrize("operand, value, words", ACCEPTED, ids=[repr(c[0]) for c in ACCEPTED])
def test_accepted_operand_becomes_a_quantity(operand, value, words):
    # Multiplying the empty one by the operand gives the operand's quantity.
    q = Quarmel.empty() * operand
    assert_same_float(float(q), value)
    assert q.descriptive().endswith(" " + words)
    # The same operand through a named method.
    r = Quarmel.empty().__rdiv__(operand)
    assert_same_float(float(r), value / 1.0)


def test_float_and_int_infinities_and_nan_pass_through():
    assert float(Quarmel.empty() * float("inf")) == math.inf
    assert math.isnan(float(Quarmel.empty() * float("nan")))


def test_text_operand_is_one_of_its_unit():
    q = qty(3, "m") * "m/s"
    assert str(q) == "3 [m2/s]"
    assert_same_float(qty(1, "m").as_number("km"), 0.001)


def test_quantity_operand_is_copied_and_left_untouched():
    q = Quarmel.unit("m/ft")
    before = snapshot(q)
    r = Quarmel.empty() * q
    assert snapshot(q) == before
    r.simplify_inplace()
    assert snapshot(q) == before
    assert_same_float(float(r), 3.280839895013123)


def test_log_quarmel_operand_becomes_its_linear_ratio():
    twenty_db = LogQuarmel.unit("dB") * 20
    q = Quarmel.empty() * twenty_db
    assert_same_float(float(q), math.pow(DECIBEL_BASE, 20))
    assert q.descriptive().endswith(" []")
    assert str(twenty_db) == "20 [dB]"


def test_quantity_as_its_own_operand_needs_no_exclusive_access():
    q = qty(2, "m")
    assert str(q.as_unit(q)) == "2 [m]"
    assert q.as_number(q) == 2.0
    assert q.as_number(q, scale=True) == 1.0
    assert str(q + q) == "4 [m]"
    assert str(q * q) == "4 [m2]"
    assert str(q / q) == "1 []"
    assert q == q
    assert str(q.__div__(q)) == "1 []"


def test_coercion_keeps_no_reference_to_the_operand():
    q = qty(2, "m")

    def released(make, use):
        obj = make()
        ref = weakref.ref(obj)
        try:
            use(obj)
        except TypeError:
            pass
        del obj
        gc.collect()
        return ref() is None

    assert released(lambda: FloatSub(2.0), lambda x: q * x)
    assert released(lambda: StrSub("km"), lambda x: q.as_unit(x))
    assert released(Plain, lambda x: q.as_unit(x))
    assert released(Plain, lambda x: q + x)
    assert released(Plain, lambda x: q == x)


# -- refused operands ------------------------------------------------------------------------------

class Plain:
    def __str__(self):
        return "a plain object"


REJECTED = [
    (None, "None"),
    ([1, 2], "[1, 2]"),
    (1 + 2j, "(1+2j)"),
    (Decimal("1.5"), "1.5"),
    (Fraction(1, 2), "1/2"),
    ({}, "{}"),
    (b"m", "b'm'"),
    ((), "()"),
    (Plain(), "a plain object"),
]


@pytest.mark.parametrize("operand, text", REJECTED, ids=[c[1] for c in REJECTED])
def test_rejected_operand_message_is_its_str(operand, text):
    q = qty(1, "m")
    exc = raises_exactly(TypeError, f"{text} cannot be coerced into a unit", q.as_unit, operand)
    assert notes_of(exc) == ["while processing 'other'"]
    exc = raises_exactly(TypeError, f"{text} cannot be coerced into a unit", q.__div__, operand)
    assert notes_of(exc) == ["while processing 'other'"]


@pytest.mark.parametrize("operand, text", REJECTED, ids=[c[1] for c in REJECTED])
def test_rejected_operand_makes_an_operator_return_not_implemented(operand, text):
    q = qty(1, "m")
    for method in ("__add__", "__sub__", "__mul__", "__truediv__", "__radd__", "__rsub__",
                   "__rmul__", "__rtruediv__", "__pow__"):
        assert getattr(q, method)(operand) is NotImplemented, method
    with pytest.raises(TypeError) as info:
        q - operand
    assert "unsupported operand" in str(info.value)


class RaisingStr:
    def __str__(self):
        raise ValueError("no text for you")


class BadStrType:
    def __str__(self):
        return 42


@pytest.mark.parametrize("cls", [RaisingStr, BadStrType])
def test_unprintable_operand_is_named_by_its_type_and_reported_as_unraisable(cls, unraisable):
    obj = cls()
    message = f"<unprintable {cls.__name__} object> cannot be coerced into a unit"
    exc = raises_exactly(TypeError, message, qty(1, "m").as_unit, obj)
    assert notes_of(exc) == ["while processing 'other'"]
    assert len(unraisable) == 1
    exc_type, exc_value, context = unraisable[0]
    assert context is obj
    assert exc_type is (ValueError if cls is RaisingStr else TypeError)


def test_unprintable_operand_in_an_operator_ends_in_the_interpreters_type_error(unraisable):
    obj = RaisingStr()
    with pytest.raises(TypeError) as info:
        qty(1, "m") + obj
    assert "unsupported operand" in str(info.value)
    # Whether the dropped coercion error was ever built is not observable except here.
    assert all(u[2] is obj for u in unraisable)


# An int of any size is a number: it converts as float(int) does (rounded to the nearest
# double), in methods and operators alike.
@pytest.mark.parametrize("operand", [
    2**31, -2**31 - 1, 2**53 + 1, 3_000_000_000, 2**64, -2**100, 10**308, (1 << 1024) - (1 << 971),
])
def test_int_of_any_size_converts_as_float_does(operand):
    expected = float(operand)
    assert_same_float(float(dimless(1).__rdiv__(operand)), expected)
    assert_same_float(float(dimless(1) * operand), expected)
    assert_same_float(float(operand * dimless(1)), expected)
    assert_same_float(float(dimless(0) + operand), expected)
    assert_same_float(float(operand - dimless(0)), expected)
    assert dimless(expected) == operand
    assert not dimless(expected) < operand
    bel = LogQuarmel.unit("B")
    assert_same_float(bel.__div__(operand).as_number(), bel.__div__(expected).as_number())


def test_large_int_multiplies_a_unit():
    q = 3_000_000_000 * Quarmel.unit("Hz")
    assert_same_float(q.as_number(Quarmel.unit("Hz")), 3e9)


# Beyond the float range the interpreter's own OverflowError, as float arithmetic gives it;
# a method adds the parameter's note.
@pytest.mark.parametrize("operand", [1 << 1024, -(10**400)])
def test_int_beyond_the_float_range_overflows(operand):
    exc = raises_exactly(OverflowError, "int too large to convert to float",
                         Quarmel.empty().as_unit, operand)
    assert notes_of(exc) == ["while processing 'other'"]
    q = dimless(1)
    for op in (operator.add, operator.sub, operator.mul, operator.truediv, operator.pow,
               operator.lt, operator.eq):
        raises_exactly(OverflowError, "int too large to convert to float", op, q, operand)
        raises_exactly(OverflowError, "int too large to convert to float", op, operand, q)
    exc = raises_exactly(OverflowError, "int too large to convert to float",
                         LogQuarmel.unit("B").__div__, operand)
    assert notes_of(exc) == ["while processing 'other'"]
    raises_exactly(OverflowError, "int too large to convert to float", operator.mul,
                   LogQuarmel.unit("B"), operand)


def test_minimum_32_bit_int_is_accepted():
    assert_same_float(float(dimless(1) * -2**31), -2147483648.0)
    assert dimless(-2**31) == -2**31


@pytest.mark.parametrize("text", ["wombats", "", "m/s/s", "  "])
def test_text_that_names_no_unit_raises_unit_not_found(text):
    exc = raises_exactly(LookupError, f"Unit {text} not found", qty(1, "m").as_unit, text)
    # What could not be read comes first, then the parameter it came from.
    notes = notes_of(exc)
    assert len(notes) == 2 and notes[1] == "while processing 'other'"
    assert qty(1, "m").__add__(text) is NotImplemented


def test_text_with_a_lone_surrogate_raises_the_encoding_error():
    with pytest.raises(UnicodeEncodeError) as info:
        qty(1, "m").as_unit("m\ud800")
    assert notes_of(info.value) == ["while processing 'other'"]
    assert qty(1, "m").__mul__("m\ud800") is NotImplemented


# -- numbers for the logarithmic side (PyNumber) ---------------------------------------------------

@pytest.mark.parametrize("operand, value",
                         [(2.0, 0.5), (2, 0.5), (True, 1.0), (FloatSub(4.0), 0.25)])
def test_number_operand_accepts_floats_ints_and_bools(operand, value):
    r = LogQuarmel.unit("B").__div__(operand)
    assert type(r) is LogQuarmel
    assert str(r) == f"{value:g} [B]"


def test_log_quarmel_number_operand_is_copied():
    three_db = LogQuarmel.unit("dB") * 3
    assert LogQuarmel.unit("B").__rdiv__(three_db) == pytest.approx(math.pow(DECIBEL_BASE, 3) / 10)
    assert str(three_db) == "3 [dB]"


@pytest.mark.parametrize("operand, text", [
    (Quarmel.unit("m"), "1 [m]"),
    ("3", "3"),
    (None, "None"),
    ([1], "[1]"),
])
def test_number_coercion_rejects_quantities_and_texts_with_their_str(operand, text):
    exc = raises_exactly(TypeError, f"{text} cannot be coerced into a number",
                         LogQuarmel.unit("B").__div__, operand)
    assert notes_of(exc) == ["while processing 'other'"]


def test_number_coercion_unprintable(unraisable):
    obj = RaisingStr()
    raises_exactly(TypeError, "<unprintable RaisingStr object> cannot be coerced into a number",
                   LogQuarmel.unit("B").__div__, obj)
    assert [u[2] for u in unraisable] == [obj]


@pytest.mark.parametrize("modulus", [5, 2.5, None, True, LogQuarmel.unit("dB")])
def test_pow_modulus_accepted_as_number_and_ignored(modulus):
    q = qty(3, "m")
    assert str(pow(q, 2, modulus)) == "9 [m2]"


@pytest.mark.parametrize("modulus", ["x", Quarmel.unit("m"), [1]])
def test_pow_modulus_that_is_not_a_number_makes_pow_unsupported(modulus):
    with pytest.raises(TypeError) as info:
        pow(qty(3, "m"), 2, modulus)
    assert "unsupported operand" in str(info.value)
