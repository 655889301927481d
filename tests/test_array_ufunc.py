"""NumPy's ufuncs on QuarmelArray and Quarmel: the unit of each result, its values (bit for
bit against the scalar Quarmel operation where one exists, against NumPy on converted
values where NumPy decides), the errors, out=, reductions, and Quarmel taking part."""

import math
from fractions import Fraction
import struct

import pytest

np = pytest.importorskip("numpy")

from quarmel import Quarmel, QuarmelArray  # noqa: E402

NAN_PAYLOAD = struct.unpack("<d", struct.pack("<Q", 0xFFF8_0000_0000_1234))[0]
VALUES = [1.0, -2.5, 0.1, 1e-3, 3.7e5, -0.0, 0.0, 5e-324, math.inf, -math.inf, NAN_PAYLOAD, 7.25]


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", float(x)))[0]


def unit_text(q):
    """The unit of a Quarmel, as its text shows it."""
    text = str(q)
    return text[text.index("["):]


def array_unit(a):
    return unit_text(a.unit)


def arr(values, unit):
    return QuarmelArray(np.array(values, dtype=float), unit)


def elements(a):
    return [a[i] for i in np.ndindex(a.shape)]


def assert_same_quantity(result, expected_scalars, shape):
    """An array result equals, element for element, the given scalar results (bits and unit)."""
    assert isinstance(result, QuarmelArray)
    assert result.shape == shape
    flat = result.value.reshape(-1)
    for got, want in zip(flat, expected_scalars, strict=True):
        assert isinstance(want, Quarmel)
        assert bits(got) == bits(want.as_number())
    assert array_unit(result) == unit_text(expected_scalars[0])


# Pairs of operands: unit of the left, unit of the right, each with the corpus of values.
BINARY_UNITS = [("km", "m"), ("degC", "K"), ("km/hr", "m/s"), ("m", "m"), ("ft", "in")]
REPLAYED = [
    (np.add, lambda x, y: x + y),
    (np.subtract, lambda x, y: x - y),
    (np.multiply, lambda x, y: x * y),
    (np.divide, lambda x, y: x / y),
    (np.true_divide, lambda x, y: x / y),
]


@pytest.fixture
def pair(request):
    left, right = request.param
    n = len(VALUES)
    return arr(VALUES, left), arr(list(reversed(VALUES))[: n], right)


@pytest.mark.parametrize("pair", BINARY_UNITS, indirect=True)
@pytest.mark.parametrize("ufunc, scalar", REPLAYED)
def test_arithmetic_replays_the_scalar(pair, ufunc, scalar):
    a, b = pair
    result = ufunc(a, b)
    expected = [scalar(x, y) for x, y in zip(elements(a), elements(b), strict=True)]
    assert_same_quantity(result, expected, a.shape)


@pytest.mark.parametrize("pair", [("km", "m"), ("degC", "K"), ("m", "m")], indirect=True)
@pytest.mark.parametrize("ufunc, op", [
    (np.less, lambda x, y: x < y), (np.less_equal, lambda x, y: x <= y),
    (np.equal, lambda x, y: x == y), (np.not_equal, lambda x, y: x != y),
    (np.greater, lambda x, y: x > y), (np.greater_equal, lambda x, y: x >= y),
])
def test_comparisons_replay_the_scalar(pair, ufunc, op):
    a, b = pair
    result = ufunc(a, b)
    assert isinstance(result, np.ndarray) and result.dtype == bool
    assert result.tolist() == [op(x, y) for x, y in zip(elements(a), elements(b), strict=True)]


@pytest.mark.parametrize("exponent", [2, 0.5, -1.5, 3])
@pytest.mark.parametrize("unit", ["km", "m2", "degF", "ft/s"])
def test_power_replays_the_scalar(unit, exponent):
    a = arr([abs(v) for v in VALUES], unit)
    for ufunc in (np.power, np.float_power):
        assert_same_quantity(ufunc(a, exponent), [x ** exponent for x in elements(a)], a.shape)


@pytest.mark.parametrize("ufunc, scalar", [
    (np.negative, lambda x: -x),
    (np.positive, lambda x: +x),
    (np.absolute, abs),
    (np.fabs, abs),
    (np.square, lambda x: x * x),
    (np.reciprocal, lambda x: 1 / x),
])
@pytest.mark.parametrize("unit", ["km", "degC", "km/hr", "m3"])
def test_unary_operators_replay_the_scalar(ufunc, scalar, unit):
    a = arr(VALUES, unit)
    assert_same_quantity(ufunc(a), [scalar(x) for x in elements(a)], a.shape)
    # A Quarmel gives a Quarmel, the same bits.
    q = a[0]
    r = ufunc(q)
    assert isinstance(r, Quarmel)
    assert bits(r.as_number()) == bits(scalar(q).as_number())
    assert unit_text(r) == unit_text(scalar(q))


def test_absolute_is_not_normalised():
    a = arr([-1.0, 2.0], "m/km")
    r = np.absolute(a)
    assert array_unit(r) == array_unit(a)
    assert r.value.tolist() == [1.0, 2.0]


@pytest.mark.parametrize("ufunc, exponent", [(np.sqrt, 0.5), (np.cbrt, 1 / 3)])
@pytest.mark.parametrize("unit", ["m2", "km", "s", "ft.lb", "m6"])
def test_roots_are_ieee_roots_with_the_unit_to_the_power(ufunc, exponent, unit):
    values = [abs(v) for v in VALUES] + [2.0, 3.0, 10.0]
    a = arr(values, unit)
    r = ufunc(a)
    # The unit is the scalar power's unit; each element is what the scalar path of the
    # same ufunc gives (np.sqrt(q) takes the IEEE root too).
    assert array_unit(r) == unit_text(a[0] ** exponent)
    for i, x in enumerate(elements(a)):
        s = ufunc(x)
        assert isinstance(s, Quarmel)
        assert bits(r.value[i]) == bits(s.as_number())
    # Where the power's unit counts in the same scale, the values are NumPy's roots.
    if unit in ("m2", "s", "m6"):
        assert r.value.view("u8").tolist() == ufunc(a.value).view("u8").tolist()


def test_a_half_power_is_the_correctly_rounded_root_where_pow_is_not():
    # ** 0.5 takes the IEEE square root, as np.sqrt does, for the array and the scalar alike;
    # the C library's pow, which Python's float ** 0.5 calls, misses it in the last bit for
    # some values, and the root is then the nearer one.
    a = arr(np.linspace(1.0, 2.0, 20001), "m2")
    roots = np.sqrt(a).value
    powers = (a ** 0.5).value
    assert roots.view("u8").tolist() == np.sqrt(a.value).view("u8").tolist()
    assert powers.view("u8").tolist() == roots.view("u8").tolist()
    scalar_roots = [bits(float((Quarmel.empty() * v) ** 0.5)) for v in a.value.tolist()]
    assert scalar_roots == roots.view("u8").tolist()
    differ = [(v, r) for v, r in zip(a.value.tolist(), roots.tolist(), strict=True)
              if v ** 0.5 != r]
    for v, r in differ:
        exact = Fraction(v)
        assert abs(Fraction(r) ** 2 - exact) < abs(Fraction(v ** 0.5) ** 2 - exact)


# The other operand counted in the left operand's unit, then NumPy's ufunc.
CONVERTED = [np.maximum, np.minimum, np.fmax, np.fmin, np.hypot, np.copysign, np.nextafter,
             np.remainder, np.fmod]
CONVERTED_PLAIN = [np.arctan2, np.floor_divide]


@pytest.mark.parametrize("ufunc", CONVERTED + CONVERTED_PLAIN)
@pytest.mark.parametrize("units", [("km", "m"), ("degC", "degF"), ("m", "m"), ("hr", "s")])
def test_other_operand_in_the_left_unit(ufunc, units):
    a = arr(VALUES, units[0])
    b = arr([3.5, -1.0, 250.0, 0.0, -0.0, 1e-300, 2.0, math.nan, 1.0, 5.0, 7.0, 1e4], units[1])
    with np.errstate(all="ignore"):
        result = ufunc(a, b)
        expected = ufunc(a.value, np.array([y.as_unit(a[0]).as_number() for y in elements(b)]))
    if units[0] == units[1]:
        expected_b = b.value  # the same unit: the values as they are
        with np.errstate(all="ignore"):
            expected = ufunc(a.value, expected_b)
    if ufunc in CONVERTED_PLAIN:
        assert type(result) is np.ndarray
        got = result
    else:
        assert isinstance(result, QuarmelArray)
        assert array_unit(result) == array_unit(a)
        got = result.value
    assert got.view("u8").tolist() == expected.view("u8").tolist()


def test_maximum_of_one_unit_keeps_the_stored_bits():
    a = arr([0.1 * k for k in range(1, 200)], "km")
    b = arr([0.1 * k + 1e-9 for k in range(1, 200)], "km")
    assert np.maximum(a, b).value.view("u8").tolist() == b.value.view("u8").tolist()


@pytest.mark.parametrize("ufunc", CONVERTED + CONVERTED_PLAIN + [np.add, np.less])
def test_incompatible_operands_raise_as_the_scalar_comparison(ufunc):
    a, b = arr([1.0, 2.0], "m"), arr([1.0, 2.0], "s")
    with pytest.raises(TypeError) as array_error:
        ufunc(a, b)
    # The scalar comparison converts the other operand into self's unit; the sum puts
    # self first. Each array ufunc raises the text of the scalar operation it follows.
    with pytest.raises(TypeError) as scalar_error:
        if ufunc is np.add:
            a[0] + b[0]
        else:
            a[0] < b[0]
    assert str(array_error.value) == str(scalar_error.value)


@pytest.mark.parametrize("ufunc, method", [(np.exp, "exp"), (np.log, "log"),
                                           (np.log10, "log10")])
@pytest.mark.parametrize("unit", [None, "m/km", "rad", "deg", "percent"])
def test_exp_and_log_replay_the_scalar_methods(ufunc, method, unit):
    a = arr([0.5, 1.0, 2.0, 0.0, -1.0, 700.0, math.inf, NAN_PAYLOAD], unit)
    with np.errstate(all="ignore"):
        r = ufunc(a)
    assert type(r) is np.ndarray
    assert r.view("u8").tolist() == [bits(getattr(x, method)()) for x in elements(a)]
    q = a[2]
    s = ufunc(q)
    assert type(s) is float and bits(s) == bits(getattr(q, method)())


UNITLESS = [np.exp2, np.expm1, np.log2, np.log1p, np.sin, np.cos, np.tan, np.arcsin,
            np.arccos, np.arctan, np.sinh, np.cosh, np.tanh, np.arcsinh, np.arccosh,
            np.arctanh]


@pytest.mark.parametrize("ufunc", UNITLESS)
@pytest.mark.parametrize("unit", [None, "deg", "m/km", "rad"])
def test_unitless_functions_take_values_in_the_empty_unit(ufunc, unit):
    a = arr([0.25, -0.5, 0.0, 1.5, 30.0], unit)
    plain = np.array([x.as_unitless() for x in elements(a)])
    with np.errstate(all="ignore"):
        r = ufunc(a)
        expected = ufunc(plain)
    assert type(r) is np.ndarray
    assert r.view("u8").tolist() == expected.view("u8").tolist()


def test_sine_of_degrees():
    assert np.sin(arr([90.0, 30.0], "deg")).tolist() == pytest.approx([1.0, 0.5])


@pytest.mark.parametrize("ufunc", [np.exp, np.log, np.log10] + UNITLESS)
def test_unitless_functions_refuse_dimensions_as_the_scalar_exp(ufunc):
    a = arr([1.0], "m")
    with pytest.raises(TypeError) as array_error:
        ufunc(a)
    with pytest.raises(TypeError) as scalar_error:
        a[0].exp()
    assert str(array_error.value) == str(scalar_error.value)


@pytest.mark.parametrize("ufunc", [np.isnan, np.isinf, np.isfinite, np.signbit, np.sign,
                                   np.logical_not])
def test_predicates_give_plain_values_of_the_stored_values(ufunc):
    a = arr(VALUES, "km")
    r = ufunc(a)
    assert type(r) is np.ndarray
    np.testing.assert_array_equal(r, ufunc(a.value), strict=True)
    s = ufunc(a[0])
    assert not isinstance(s, (Quarmel, np.generic)) and s == ufunc(a.value[0])


@pytest.mark.parametrize("ufunc", [np.floor, np.ceil, np.rint, np.trunc])
@pytest.mark.parametrize("unit", ["km", "degC"])
def test_rounding_keeps_the_unit(ufunc, unit):
    a = arr([1.5, -1.5, 2.5, 0.49, -0.0, math.inf], unit)
    r = ufunc(a)
    assert isinstance(r, QuarmelArray) and array_unit(r) == array_unit(a)
    assert r.value.view("u8").tolist() == ufunc(a.value).view("u8").tolist()
    s = ufunc(a[0])
    assert isinstance(s, Quarmel) and s.as_number() == ufunc(1.5)


@pytest.mark.parametrize("ufunc", [np.logical_and, np.logical_or, np.logical_xor])
def test_logical_binary_is_plain(ufunc):
    a, b = arr([0.0, 1.0, 0.0, 2.0], "m"), arr([0.0, 0.0, 3.0, 4.0], "s")
    assert ufunc(a, b).tolist() == ufunc(a.value, b.value).tolist()


@pytest.mark.parametrize("call", [
    lambda a: np.spacing(a),
    lambda a: np.ldexp(a, 2),
    lambda a: np.modf(a),
    lambda a: np.deg2rad(a),
    lambda a: np.heaviside(a, a),
    lambda a: np.subtract.reduce(a),
    lambda a: np.add.reduceat(a, [0, 1]),
    lambda a: np.add.at(a, [0], 1.0),
])
def test_ufuncs_without_a_rule_raise_type_error_naming_them(call):
    a = arr([1.0, 2.0], "m")
    with pytest.raises(TypeError, match="NotImplemented|not supported"):
        call(a)
    assert a.value.tolist() == [1.0, 2.0]


def test_unknown_array_types_decide_for_themselves():
    class Other:
        def __array_ufunc__(self, ufunc, method, *inputs, **kwargs):
            return "other's answer"

    a = arr([1.0], "m")
    assert np.add(a, Other()) == "other's answer"
    assert np.add(Other(), a[0]) == "other's answer"

    class Masked(np.ndarray):
        def __array_ufunc__(self, ufunc, method, *inputs, **kwargs):
            return "subclass's answer"

    assert np.multiply(a, np.zeros(1).view(Masked)) == "subclass's answer"


def test_texts_are_no_ufunc_operands():
    with pytest.raises(TypeError):
        np.add(arr([1.0], "m"), "m")


# --- Quarmel taking part ------------------------------------------------------------------

def test_numpy_numbers_and_arrays_with_quarmel():
    q = arr([4.5], "km")[0]
    r = np.float64(2) * q
    assert isinstance(r, Quarmel) and bits(r.as_number()) == bits((2.0 * q).as_number())
    for number, plain in ((np.float32(0.5), 0.5), (np.int64(3), 3), (np.bool_(True), True)):
        for r, s in ((number * q, plain * q), (q * number, q * plain),
                     (np.multiply(number, q), plain * q)):
            assert isinstance(r, Quarmel) and bits(r.as_number()) == bits(s.as_number())
    for r in (np.arange(3.0) * q, q * np.arange(3.0), np.arange(3.0) / q, q / np.arange(1.0, 4.0),
              np.multiply(np.arange(3.0), q)):
        assert isinstance(r, QuarmelArray) and r.dtype == np.float64
    expected = [float(k) * q for k in range(3)]
    assert_same_quantity(np.arange(3.0) * q, expected, (3,))
    assert_same_quantity(q * np.arange(3.0), [q * float(k) for k in range(3)], (3,))
    assert_same_quantity(np.arange(1.0, 4.0) / q, [float(k) / q for k in range(1, 4)], (3,))
    assert_same_quantity(arr([2.0, 3.0], None) ** np.array([2.0, 0.5]),
                         [arr([2.0], None)[0] ** 2.0, arr([3.0], None)[0] ** 0.5], (2,))


@pytest.mark.parametrize("ufunc, expected_type", [
    (np.sqrt, Quarmel), (np.negative, Quarmel), (np.floor, Quarmel), (np.isnan, bool),
    (np.signbit, bool), (np.sign, float),
])
def test_all_scalar_inputs_give_scalars(ufunc, expected_type):
    q = arr([4.0], "m2")[0]
    assert type(ufunc(q)) is expected_type
    assert type(np.add(q, q)) is Quarmel
    assert type(np.less(q, q)) is bool
    assert type(np.maximum(q, 2 * q)) is Quarmel
    assert type(np.exp(arr([1.0], "m/km")[0])) is float


def test_quarmel_compares_with_arrays_as_self():
    q = arr([1.0], "km")[0]
    b = arr([999.0, 1000.0, 1001.0, 1e6], "m")
    for op in (lambda x, y: x < y, lambda x, y: x <= y, lambda x, y: x == y,
               lambda x, y: x != y, lambda x, y: x > y, lambda x, y: x >= y):
        r = op(q, b)
        assert type(r) is np.ndarray
        assert r.tolist() == [op(q, y) for y in elements(b)]
    with pytest.raises(TypeError) as array_error:
        q < arr([1.0], "s")
    with pytest.raises(TypeError) as scalar_error:
        q < arr([1.0], "s")[0]
    assert str(array_error.value) == str(scalar_error.value)
    with pytest.raises(TypeError) as plain_error:
        q < np.array([1.0, 2.0])
    with pytest.raises(TypeError) as scalar_plain_error:
        q < 1.0
    assert str(plain_error.value) == str(scalar_plain_error.value)
    # Unequal across dimensions, as the scalar is.
    assert (q == np.array([1.0, 2.0])).tolist() == [q == 1.0, q == 2.0] == [False, False]
    assert (arr([2.0], None)[0] == np.array([1.0, 2.0])).tolist() == [False, True]


def test_quarmel_operators_with_arrays_put_the_quarmel_in_its_place():
    q = arr([3.0], "degC")[0]
    b = arr([1.0, 2.0], "K")
    # The Quarmel is self for sums and differences: the result is in its unit.
    assert_same_quantity(q - b, [q - y for y in elements(b)], (2,))
    assert_same_quantity(b - q, [x - q for x in elements(b)], (2,))
    assert_same_quantity(q + b, [q + y for y in elements(b)], (2,))
    assert_same_quantity(b + q, [x + q for x in elements(b)], (2,))
    assert_same_quantity(q * np.array([2.0, -1.0]), [q * 2.0, q * -1.0], (2,))
    assert_same_quantity(np.array([2.0, -1.0]) * q, [2.0 * q, -1.0 * q], (2,))


def test_import_does_not_load_numpy(tmp_path):
    import subprocess
    import sys
    code = "import sys, quarmel; q = quarmel.Quarmel.unit('m') * 2; print('numpy' in sys.modules)"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         check=True)
    assert out.stdout.strip() == "False"


# --- out= ----------------------------------------------------------------------------------

def test_out_takes_the_result_in_its_own_unit():
    a, b = arr([1.0, 2.0], "km"), arr([300.0, 400.0], "m")
    out = arr([0.0, 0.0], "m")
    view = out[:]
    r = np.add(a, b, out=out)
    assert r is out
    assert array_unit(out) == "[m]"
    assert out.value.view("u8").tolist() == (a + b).as_unit("m").value.view("u8").tolist()
    assert view.value.tolist() == out.value.tolist()  # the same memory, the same unit
    same = arr([0.0, 0.0], "km")
    np.add(a, b, out=same)
    assert same.value.view("u8").tolist() == (a + b).value.view("u8").tolist()
    # A scalar result fills the whole out.
    np.multiply(arr([2.0], "m")[0], 3.0, out=out)
    assert out.value.tolist() == [6.0, 6.0]


@pytest.mark.parametrize("call, error", [
    (lambda out: np.add(arr([1.0], "km"), arr([1.0], "m"), out=out), TypeError),
    (lambda out: np.sqrt(arr([1.0], "m2"), out=out), TypeError),
])
def test_out_of_another_dimension_is_refused(call, error):
    out = arr([5.0], "s")
    with pytest.raises(error) as e:
        call(out)
    with pytest.raises(TypeError) as scalar_error:
        arr([1.0], "km")[0].as_unit(arr([1.0], "s")[0])
    assert str(e.value).split(" and ")[1] == str(scalar_error.value).split(" and ")[1]
    assert out.value.tolist() == [5.0] and array_unit(out) == "[s]"


def test_out_kinds_must_match_the_result():
    a = arr([1.0, math.nan], "m")
    plain = np.zeros(2, dtype=bool)
    assert np.isnan(a, out=plain) is plain and plain.tolist() == [False, True]
    with pytest.raises(TypeError, match="plain values"):
        np.isnan(a, out=arr([0.0, 0.0], "m"))
    with pytest.raises(TypeError, match="QuarmelArray"):
        np.add(a, a, out=np.zeros(2))
    with pytest.raises(TypeError):
        np.sqrt(a, out=np.zeros(2, dtype=int))


def test_out_for_plain_inputs_with_a_unit_out():
    # A plain result is dimensionless: it goes only into a dimensionless out.
    out = arr([0.0, 0.0], None)
    np.add(np.array([1.0, 2.0]), np.array([3.0, 4.0]), out=out)
    assert out.value.tolist() == [4.0, 6.0]
    with pytest.raises(TypeError):
        np.add(np.array([1.0]), np.array([3.0]), out=arr([0.0], "m"))


# --- reduce, accumulate, outer -------------------------------------------------------------

@pytest.fixture
def grid():
    rng = np.random.default_rng(20261217)
    return arr(rng.normal(size=(3, 4)) * 1e3, "km")


@pytest.mark.parametrize("axis", [0, 1, -1, None, (0, 1)])
@pytest.mark.parametrize("keepdims", [False, True])
def test_sum_keeps_the_unit_with_numpy_values(grid, axis, keepdims):
    r = np.add.reduce(grid, axis=axis, keepdims=keepdims)
    expected = np.add.reduce(grid.value, axis=axis, keepdims=keepdims)
    if np.ndim(expected) == 0:
        assert isinstance(r, Quarmel) and bits(r.as_number()) == bits(expected)
    else:
        assert isinstance(r, QuarmelArray) and r.shape == expected.shape
        assert r.value.view("u8").tolist() == expected.view("u8").tolist()
    assert unit_text(r if isinstance(r, Quarmel) else r.unit) == "[km]"
    # np.sum reaches the same reduction.
    total = np.sum(grid, axis=axis, keepdims=keepdims)
    assert type(total) is type(r)
    assert str(total) == str(r)


@pytest.mark.parametrize("ufunc", [np.maximum, np.minimum, np.fmax, np.fmin])
def test_extrema_reduce_and_accumulate_keep_the_unit(grid, ufunc):
    r = ufunc.reduce(grid, axis=1)
    assert array_unit(r) == "[km]"
    assert r.value.tolist() == ufunc.reduce(grid.value, axis=1).tolist()
    acc = ufunc.accumulate(grid, axis=0)
    assert array_unit(acc) == "[km]"
    assert acc.value.tolist() == ufunc.accumulate(grid.value, axis=0).tolist()


@pytest.mark.parametrize("axis, count", [(0, 3), (1, 4), (None, 12), ((0, 1), 12)])
def test_product_raises_the_unit_to_the_number_of_elements(axis, count):
    a = arr(np.arange(1.0, 13.0).reshape(3, 4), "m")
    r = np.multiply.reduce(a, axis=axis)
    unit = r.unit if isinstance(r, QuarmelArray) else r
    assert unit_text(unit) == unit_text(arr([1.0], "m")[0] ** count)
    values = r.value if isinstance(r, QuarmelArray) else r.as_number()
    assert np.array_equal(values, np.multiply.reduce(a.value, axis=axis))
    km = np.prod(arr([2.0, 3.0], "km"))
    expected = arr([2.0], "km")[0] * arr([3.0], "km")[0]
    assert unit_text(km) == unit_text(expected)
    assert km.as_number() == pytest.approx(expected.as_number(), rel=1e-15)


def test_empty_reductions():
    e = arr(np.zeros((0, 3)), "km")
    s = np.add.reduce(e, axis=0)
    assert array_unit(s) == "[km]" and s.value.tolist() == [0.0, 0.0, 0.0]
    p = np.multiply.reduce(e, axis=0)
    assert p.value.tolist() == [1.0, 1.0, 1.0]
    assert unit_text(p.unit) == unit_text(arr([1.0], None)[0])
    with pytest.raises(ValueError):
        np.maximum.reduce(e, axis=0)
    m = np.maximum.reduce(e, axis=0, initial=arr([5.0], "m")[0])
    assert array_unit(m) == "[km]" and m.value.tolist() == [0.005] * 3
    assert np.add.accumulate(arr(np.zeros(0), "m"), axis=0).shape == (0,)


def test_initial_counts_in_the_unit_only_as_a_quantity(grid):
    q = arr([250.0], "m")[0]
    r = np.add.reduce(grid, axis=None, initial=q)
    expected = np.add.reduce(grid.value, axis=None, initial=q.as_unit(grid[0, 0]).as_number())
    assert bits(r.as_number()) == bits(expected)
    with pytest.raises(TypeError) as e:
        np.add.reduce(grid, initial=1.0)
    assert "[km]" in str(e.value)
    assert np.add.reduce(arr([1.0, 2.0], None), initial=1.0).as_number() == 4.0
    assert np.multiply.reduce(arr([2.0, 3.0], "m"), initial=2.0).as_number() == 12.0


def test_where_on_sums_and_not_on_products():
    a = arr([1.0, 2.0, 4.0], "m")
    r = np.add.reduce(a, where=np.array([True, False, True]))
    assert r.as_number() == 5.0 and unit_text(r) == "[m]"
    with pytest.raises(TypeError, match="where"):
        np.multiply.reduce(a, where=np.array([True, False, True]))
    assert np.prod(a, where=True).as_number() == 8.0


def test_cumulative_sum_and_refused_cumulative_product():
    a = arr([1.0, 2.0, 0.5], "km")
    r = np.add.accumulate(a)
    assert array_unit(r) == "[km]" and r.value.tolist() == [1.0, 3.0, 3.5]
    with pytest.raises(ValueError, match="unit of its own"):
        np.multiply.accumulate(a)
    plain = np.multiply.accumulate(arr([2.0, 3.0], None))
    assert plain.value.tolist() == [2.0, 6.0]


def test_logical_reductions_are_plain():
    a = arr([[0.0, 1.0], [2.0, 3.0]], "m")
    assert np.logical_or.reduce(a, axis=1).tolist() == [True, True]
    assert type(np.logical_and.reduce(a, axis=None)) is bool


def test_outer_products_and_sums():
    a, b = arr([1.0, 2.0], "km"), arr([[1.0, 10.0, 100.0]], "m")
    r = np.multiply.outer(a, b)
    assert r.shape == (2, 1, 3)
    assert_same_quantity(r, [x * y for x in elements(a) for y in elements(b)], (2, 1, 3))
    s = np.add.outer(a, b)
    assert_same_quantity(s, [x + y for x in elements(a) for y in elements(b)], (2, 1, 3))
    assert np.less.outer(a, b).tolist() == [[[x < y for y in elements(b)]] for x in elements(a)]


def test_keyword_without_a_rule_is_refused():
    with pytest.raises(TypeError, match="where"):
        np.add(arr([1.0], "m"), arr([1.0], "m"), where=np.array([True]))
    with pytest.raises(TypeError, match="float64"):
        np.add(arr([1.0], "m"), arr([1.0], "m"), dtype=np.float32)


def test_strided_and_broadcast_inputs_replay_the_scalar():
    a = arr(np.arange(24.0).reshape(4, 6) * 0.37, "ft")[:, ::2]
    b = arr(np.arange(3.0) * 1.7, "in")
    r = np.add(a, b)
    expected = [a[i, j] + b[j] for i in range(4) for j in range(3)]
    assert_same_quantity(r, expected, (4, 3))
    m = np.maximum(a, b)
    conv = b.as_unit("ft").value
    assert m.value.tolist() == np.maximum(a.value, conv).tolist()


@pytest.mark.parametrize("ufunc", [np.matmul, np.vecdot])
def test_matrix_products_have_the_unit_of_a_product(ufunc):
    a = arr(np.arange(1.0, 7.0).reshape(2, 3) * 0.3, "m")
    b = arr([1.5, -2.0, 0.7], "s")
    r = ufunc(a, b)
    assert isinstance(r, QuarmelArray) and r.shape == (2,)
    assert array_unit(r) == unit_text(a[0, 0] * b[0])
    # Scale 1: the normalisation changes no bit of NumPy's sums of products.
    assert r.value.view("u8").tolist() == ufunc(a.value, b.value).view("u8").tolist()
    km = ufunc(arr([1.0, 2.0], "km"), arr([3.0, 4.0], "m"))
    assert isinstance(km, Quarmel)
    expected = arr([1.0], "km")[0] * arr([3.0], "m")[0] + arr([2.0], "km")[0] * arr([4.0], "m")[0]
    assert unit_text(km) == unit_text(expected)
    assert km.as_number() == pytest.approx(expected.as_number(), rel=1e-15)


def test_threads_share_operands():
    import threading

    a, b = arr(np.linspace(0.0, 5.0, 1000), "km"), arr(np.linspace(1.0, 2.0, 1000), "m")
    q = arr([2.5], "hr")[0]
    work = [
        lambda: np.add(a, b), lambda: np.maximum(a, b), lambda: np.sqrt(a), lambda: a / q,
        lambda: np.add.reduce(a), lambda: np.less(q * 0 + arr([1.0], "hr")[0], a / a * q),
        lambda: np.arange(3.0) * q,
    ]
    def observed(r):
        if isinstance(r, QuarmelArray):
            return r.value.tobytes(), array_unit(r)
        return r.tobytes() if isinstance(r, np.ndarray) else str(r)

    expected = [observed(w()) for w in work]
    failures = []

    def run():
        for _ in range(50):
            for w, want in zip(work, expected, strict=True):
                got = observed(w())
                if got != want:
                    failures.append((got, want))

    threads = [threading.Thread(target=run) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
