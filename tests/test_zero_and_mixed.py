"""A plain zero adds to any quantity (so sum() works), and quantities of different dimensions
are unequal rather than an error: scalars and QuarmelArrays alike."""

import math
import operator

import pytest

from conftest import Quarmel, assert_same_float, qty

np = pytest.importorskip("numpy")
from quarmel import QuarmelArray  # noqa: E402


def unit_text(q):
    text = str(q)
    return text[text.index("["):]


ZEROS = [0, 0.0, -0.0]


@pytest.mark.parametrize("zero", ZEROS, ids=repr)
@pytest.mark.parametrize("make", [lambda: qty(2.5, "m"), lambda: qty(-3, "km/hr"),
                                  lambda: qty(0.1, "degree Celsius"), lambda: qty(0.0, "s"),
                                  lambda: qty(-0.0, "s"), lambda: qty(math.nan, "N")],
                         ids=["m", "km/hr", "degC", "zero", "minus-zero", "nan"])
def test_a_plain_zero_adds_as_zero_of_the_quantitys_unit(zero, make):
    q = make()
    # Each form is the float sum or difference in q's unit, normalised as every sum is (the
    # product q.unit * x runs the same normalisation on the same unit).
    for result, expected in [(q + zero, q.unit * (q.value + zero)),
                             (zero + q, q.unit * (zero + q.value)),
                             (q - zero, q.unit * (q.value - zero)),
                             (zero - q, q.unit * (zero - q.value))]:
        assert type(result) is Quarmel
        assert unit_text(result) == unit_text(expected)
        assert_same_float(result.value, expected.value)


def test_zero_minus_q_follows_ieee():
    # 0 - q computes 0.0 - value: the sign of a zero result is +, as in float arithmetic,
    # while -q flips the sign bit.
    q = qty(0.0, "m")
    assert math.copysign(1, (0 - q).value) == 1.0
    assert math.copysign(1, (-q).value) == -1.0
    assert math.copysign(1, (-0.0 - q).value) == -1.0
    assert (0 - qty(2, "m")).value == -2.0


def test_sum_of_quantities():
    lengths = [qty(1, "m"), qty(50, "cm"), qty(2, "km")]
    total = sum(lengths)
    assert unit_text(total) == "[m]"
    assert total == qty(2001.5, "m")
    assert sum([qty(3, "s")]) == qty(3, "s")
    assert sum([], qty(0, "s")) == qty(0, "s")


@pytest.mark.parametrize("other", [1, -1, 0.5, True, False, 1e-300, math.nan,
                                   lambda: Quarmel.empty() * 0, lambda: qty(0, "s")])
@pytest.mark.parametrize("op", [operator.add, operator.sub])
def test_anything_but_a_plain_zero_still_refuses(other, op):
    other = other() if callable(other) else other
    q = qty(2, "m")
    with pytest.raises(TypeError):
        op(q, other)
    with pytest.raises(TypeError):
        op(other, q)


def test_a_dimensionless_quantity_adds_zero_as_it_always_did():
    q = Quarmel.unit("km/m") * 2
    assert q + 0 == 2000
    assert unit_text(q + 0) == unit_text(q + Quarmel.empty() * 0)


@pytest.mark.parametrize("zero", ZEROS, ids=repr)
def test_arrays_take_a_plain_zero_too(zero):
    a = QuarmelArray([1.5, -2.0, 0.0, -0.0], "km")
    for result, expected in [(a + zero, a.unit * (a.value + zero)),
                             (zero + a, a.unit * (zero + a.value)),
                             (a - zero, a.unit * (a.value - zero)),
                             (zero - a, a.unit * (zero - a.value))]:
        assert type(result) is QuarmelArray
        assert unit_text(result.unit) == unit_text(expected.unit)
        assert result.value.tobytes() == expected.value.tobytes()
    assert sum([a, a]).value.tolist() == (a + a).value.tolist()
    with pytest.raises(TypeError):
        a + 1


@pytest.mark.parametrize("left, right", [
    (lambda: QuarmelArray([1.0, 2.0, 3.0], "m"), lambda: QuarmelArray([1.0, 2.0, 3.0], "s")),
    (lambda: QuarmelArray([1.0, 2.0, 3.0], "m"), lambda: qty(1, "s")),
    (lambda: qty(1, "s"), lambda: QuarmelArray([1.0, 2.0, 3.0], "m")),
    (lambda: QuarmelArray([[1.0], [2.0]], "m"), lambda: QuarmelArray([1.0, 2.0, 3.0], "s")),
    (lambda: QuarmelArray([1.0, 2.0, 3.0], "m"), lambda: 1.0),
    (lambda: QuarmelArray([1.0, 2.0, 3.0], "m"), lambda: "kg"),
    (lambda: QuarmelArray([1.0, 2.0, 3.0], "m"), lambda: np.array([1.0, 2.0, 3.0])),
])
def test_arrays_of_different_dimensions_are_unequal_element_wise(left, right):
    a, b = left(), right()
    shape = np.broadcast_shapes(np.shape(np.asarray(a)), np.shape(np.asarray(b)))
    results = [(a == b, False), (a != b, True)]
    if not isinstance(b, str):  # NumPy's ufuncs take no unit texts
        results += [(np.equal(a, b), False), (np.not_equal(a, b), True)]
    for result, fill in results:
        assert isinstance(result, np.ndarray) and result.dtype == bool
        assert result.shape == shape
        assert (result == fill).all()
    for op in (operator.lt, operator.le, operator.gt, operator.ge, np.less):
        with pytest.raises(TypeError):
            op(a, b)  # an ordering still refuses (for a text, NumPy refuses it first)


def test_arrays_of_different_dimensions_that_cannot_broadcast_still_refuse():
    with pytest.raises(ValueError):
        QuarmelArray([1.0, 2.0], "m") == QuarmelArray([1.0, 2.0, 3.0], "s")


def test_unequal_across_dimensions_matches_the_scalar():
    a = QuarmelArray([1.0, 2.0], "m")
    assert [bool(x) for x in (a == qty(1, "s"))] == [a[0] == qty(1, "s"), a[1] == qty(1, "s")]
