"""What array libraries (xarray) ask of a duck array: ndarray's real, imag, transpose and
astype, NumPy's result_type, pad and nan-skipping reductions, and NaN as the missing value."""

import pytest

np = pytest.importorskip("numpy")

from quarmel import Quarmel, QuarmelArray  # noqa: E402

A = QuarmelArray([[1.0, np.nan, 3.0], [4.0, 5.5, -0.0]], "km")


def same(result, values, unit):
    assert type(result) is QuarmelArray
    assert str(result.unit) == str(Quarmel.unit(unit))
    assert result.value.tobytes() == np.asarray(values, dtype=float).tobytes()


def test_real_is_the_array_and_imag_zeros_in_its_unit():
    assert A.real is A
    same(A.imag, np.zeros((2, 3)), "km")


@pytest.mark.parametrize("axes", [None, (1, 0), [1, 0]])
def test_transpose_is_a_view_in_the_same_unit(axes):
    t = A.transpose(axes)
    same(t, A.value.T, "km")
    assert np.shares_memory(t.value, A.value)


@pytest.mark.parametrize("dtype", ["float64", np.float64, float, "f8"])
def test_astype_float64_copies_unless_told(dtype):
    copied = A.astype(dtype)
    same(copied, A.value, "km")
    assert not np.shares_memory(copied.value, A.value)
    assert A.astype(dtype, copy=False) is A


@pytest.mark.parametrize("dtype", ["int64", bool, "float32", object])
def test_astype_to_another_dtype_is_refused(dtype):
    with pytest.raises(TypeError, match="would drop the unit"):
        A.astype(dtype)


@pytest.mark.parametrize(
    "args, expected",
    [((A,), np.float64), ((A, np.float32), np.float64), ((A, 2), np.float64),
     ((A, 1 * Quarmel.unit("s")), np.float64), ((A, np.complex128), np.complex128)],
)
def test_result_type_reads_the_values_dtype(args, expected):
    assert np.result_type(*args) == expected


@pytest.mark.parametrize(
    "func, unit",
    [
        (lambda a, **k: np.nanstd(a, **k), "km"),
        (lambda a, **k: np.nanvar(a, **k), "km2"),
        (lambda a, **k: np.nanmedian(a, **k), "km"),
        (lambda a, **k: np.nanpercentile(a, 30, **k), "km"),
        (lambda a, **k: np.nanquantile(a, 0.3, **k), "km"),
        (lambda a, **k: np.nancumsum(a, **k), "km"),
    ],
    ids=["nanstd", "nanvar", "nanmedian", "nanpercentile", "nanquantile", "nancumsum"],
)
def test_nan_reductions_keep_the_rule_of_their_plain_function(func, unit):
    same(func(A, axis=1), func(A.value, axis=1), unit)


def test_nanprod_raises_the_unit_to_the_number_of_factors():
    same(np.nanprod(A, axis=1), np.nanprod(A.value, axis=1), "km3")


@pytest.mark.parametrize("func", [np.nanargmin, np.nanargmax])
def test_nanarg_reductions_are_plain(func):
    assert func(A, axis=1).tolist() == func(A.value, axis=1).tolist()


def test_pad_converts_a_given_constant_and_fills_zero_otherwise():
    row = QuarmelArray([1.0, 2.0], "km")
    same(np.pad(row, 1), [0.0, 1.0, 2.0, 0.0], "km")
    same(np.pad(row, (1, 0), constant_values=500 * Quarmel.unit("m")), [0.5, 1.0, 2.0], "km")
    same(np.pad(row, 1, mode="edge"), [1.0, 1.0, 2.0, 2.0], "km")
    with pytest.raises(TypeError, match="not compatible"):
        np.pad(row, 1, constant_values=1 * Quarmel.unit("s"))


@pytest.mark.parametrize("nan", [np.nan, np.float64("nan"), np.array(np.nan), -np.nan])
def test_one_plain_nan_fills_any_unit(nan):
    c = QuarmelArray([20.0, 30.0], "°C")
    result = np.where([True, False], c, nan)
    assert result.value[0] == 20.0
    assert np.isnan(result.value[1])
    assert np.signbit(result.value[1]) == np.signbit(np.asarray(nan))
    same(np.pad(c, (0, 1), constant_values=nan), [20.0, 30.0, nan], "°C")


@pytest.mark.parametrize("plain", [0.0, 1.0, np.array([np.nan, np.nan]), np.inf])
def test_other_plain_values_still_count_as_dimensionless(plain):
    with pytest.raises(TypeError, match=r"\[\] and \[km\] are not compatible"):
        np.where([True, False], QuarmelArray([1.0, 2.0], "km"), plain)


def test_nan_does_not_pass_the_operators():
    with pytest.raises(TypeError, match="not compatible"):
        QuarmelArray([1.0], "km") + np.nan


def holding(q, shape):
    """An object array of one element, holding q, as array libraries keep a reduced value."""
    o = np.empty(shape, dtype=object)
    o[(0,) * len(shape)] = q
    return o


@pytest.mark.parametrize("shape", [(), (1,), (1, 1)])
@pytest.mark.parametrize(
    "op",
    [lambda a, b: a - b, lambda a, b: b - a, lambda a, b: a * b, lambda a, b: b / a,
     lambda a, b: np.add(a, b), lambda a, b: np.hypot(b, a)],
    ids=["sub", "rsub", "mul", "rdiv", "np.add", "np.hypot"],
)
def test_an_object_array_of_one_quarmel_stands_for_it_in_its_shape(shape, op):
    q = Quarmel.unit("m") * 250.0
    got = op(A, holding(q, shape))
    want = op(A, QuarmelArray(np.full(shape, 250.0), "m"))
    assert type(got) is QuarmelArray
    assert str(got.unit) == str(want.unit)
    assert got.value.tobytes() == want.value.tobytes()
    assert got.shape == want.shape == np.broadcast_shapes(A.shape, shape)


@pytest.mark.parametrize("shape", [(), (1,), (1, 1)])
def test_an_object_array_of_one_quarmel_compares(shape):
    q = Quarmel.unit("m") * 2500.0
    got = A < holding(q, shape)
    assert got.tobytes() == (A < QuarmelArray(np.full(shape, 2500.0), "m")).tobytes()


@pytest.mark.parametrize(
    "other",
    [holding(3.0, ()), holding("km", (1,)), np.array([Quarmel.unit("m")] * 2, dtype=object)],
    ids=["number", "text", "two-quarmels"],
)
def test_other_object_arrays_are_still_refused(other):
    with pytest.raises(TypeError, match="must be real numbers"):
        A + other


def test_an_incompatible_quarmel_in_an_object_array_raises_the_engines_error():
    with pytest.raises(TypeError, match=r"\[km\] and \[s\] are not compatible"):
        A + holding(Quarmel.unit("s"), ())
