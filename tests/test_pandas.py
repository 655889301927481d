"""The quarmel[<unit>] pandas dtype: every result is QuarmelArray's, bit for bit, unit for unit."""

import operator
import pathlib
import pickle
import subprocess
import sys

import pytest

pd = pytest.importorskip("pandas", minversion="3.0")
np = pytest.importorskip("numpy")

from quarmel import Quarmel, QuarmelArray  # noqa: E402
from quarmel_integrations.pandas import QuarmelDtype, QuarmelExtensionArray  # noqa: E402

NAN = float("nan")


def bits(values):
    """The float64 bit patterns, so that -0.0, NaN payloads and last bits all count."""
    return np.ascontiguousarray(np.asarray(values, dtype=np.float64)).view(np.uint64)


def unit_text(array: QuarmelArray) -> str:
    """The unit of a QuarmelArray as its repr shows it: "[1. 2.] [km]" -> "km"."""
    return repr(array[:0])[len("[] [") : -1]


def series(values, unit, **kwargs):
    return pd.Series(np.asarray(values, dtype=np.float64), dtype=f"quarmel[{unit}]", **kwargs)


def assert_same(result: pd.Series, expected: QuarmelArray):
    """A quarmel Series holding exactly `expected`: bits and unit."""
    assert isinstance(result.dtype, QuarmelDtype)
    assert result.dtype.name == f"quarmel[{unit_text(expected)}]"
    np.testing.assert_array_equal(bits(result.array.quantities.value), bits(expected.value))


# Values with the awkward cases: signed zeros, a subnormal, large and small magnitudes, NaN.
LEFT = [0.26, -0.0, 4.47, 1e-310, 123456.789, 3.0, NAN]
RIGHT = [4.47, 0.0, 0.26, 7.5, -2.5e-3, 1e20, 1.0]


# --- the dtype ----------------------------------------------------------------------------------


@pytest.mark.parametrize(
    ("text", "name"),
    [
        ("quarmel[km/hr]", "quarmel[km/hr]"),
        ("quarmel[kilometer/hour]", "quarmel[km/hr]"),
        ("quarmel[J/kg.K]", "quarmel[J/K.kg]"),
        ("quarmel[degC]", "quarmel[°C]"),
        ("quarmel[]", "quarmel[]"),
    ],
)
def test_dtype_from_string_names_the_unit_as_the_array_renders_it(text, name):
    dtype = pd.api.types.pandas_dtype(text)
    assert isinstance(dtype, QuarmelDtype)
    assert dtype.name == name
    assert dtype == text and dtype == name and hash(dtype) == hash(QuarmelDtype(name[8:-1]))
    assert pickle.loads(pickle.dumps(dtype)) == dtype


@pytest.mark.parametrize(
    ("one", "other"), [("km", "m"), ("km/hr", "m/s"), ("m", "s"), ("N.m", "J")]
)
def test_dtypes_of_different_units_differ(one, other):
    assert QuarmelDtype(one) != QuarmelDtype(other)
    assert QuarmelDtype(one) != f"quarmel[{other}]"


def test_dtype_takes_the_unit_of_a_quarmel():
    assert QuarmelDtype(5 * Quarmel.unit("km")) == QuarmelDtype("km")
    assert QuarmelDtype("km").unit.as_number("m") == 1000.0


def test_dtype_with_an_unknown_unit_raises_the_engines_lookup_error():
    with pytest.raises(LookupError) as raised:
        pd.Series([1.0], dtype="quarmel[furlongz]")
    with pytest.raises(LookupError) as direct:
        Quarmel.unit("furlongz")
    assert str(raised.value) == str(direct.value)
    assert not QuarmelDtype.is_dtype("quarmel[furlongz]")
    assert QuarmelDtype("m") != "quarmel[furlongz]"


@pytest.mark.parametrize("text", ["quarmel", "float64", "quarmel[m", "Quarmel[m]"])
def test_strings_that_are_not_the_pattern_are_not_the_dtype(text):
    with pytest.raises(TypeError):
        QuarmelDtype.construct_from_string(text)


# --- construction and missing values ----------------------------------------------------------


def test_numbers_count_in_the_dtypes_unit():
    s = pd.Series([1, 2.5, -0.0], dtype="quarmel[km/hr]")
    np.testing.assert_array_equal(bits(s.array.quantities.value), bits([1.0, 2.5, -0.0]))
    assert s.dtype.name == "quarmel[km/hr]"


@pytest.mark.parametrize("missing", [None, NAN, pd.NA, np.float64("nan")])
def test_missing_values_are_nan(missing):
    s = pd.Series([1.0, missing, 3.0], dtype="quarmel[m]")
    assert list(s.isna()) == [False, True, False]
    assert np.isnan(s.array.quantities.value[1])
    assert s[1] is QuarmelDtype.na_value and pd.isna(s[1])


@pytest.mark.parametrize(
    ("quantities", "unit"),
    [
        ([1 * Quarmel.unit("km"), 250 * Quarmel.unit("m"), 3 * Quarmel.unit("mi")], "m"),
        ([20 * Quarmel.unit("°C"), 300 * Quarmel.unit("K")], "°F"),
        ([0.26 * Quarmel.unit("km"), 4.47 * Quarmel.unit("km")], "km"),
    ],
)
def test_quarmels_are_converted_as_quarmel_array_converts_them(quantities, unit):
    s = pd.Series(quantities, dtype=f"quarmel[{unit}]")
    assert_same(s, QuarmelArray(quantities, unit))


def test_quarmel_array_is_converted_into_the_dtype():
    qa = QuarmelArray(LEFT, "km")
    assert_same(pd.Series(qa, dtype="quarmel[mi]"), qa.as_unit("mi"))
    wrapped = QuarmelExtensionArray(qa)
    assert wrapped.quantities is qa and wrapped.dtype == "quarmel[km]"


def test_a_column_already_in_the_unit_keeps_its_bits_and_copies_when_asked():
    qa = QuarmelArray(LEFT, "km")
    same = pd.array(QuarmelExtensionArray(qa), dtype="quarmel[km]")
    np.testing.assert_array_equal(bits(same.quantities.value), bits(LEFT))
    copied = QuarmelExtensionArray(qa, dtype="quarmel[km]", copy=True)
    assert not np.shares_memory(copied.quantities.value, qa.value)
    raw = np.array(RIGHT)
    assert not np.shares_memory(pd.array(raw, dtype="quarmel[m]", copy=True).quantities.value, raw)


def test_a_quantity_of_another_dimension_is_refused_with_the_engines_error():
    with pytest.raises(TypeError) as raised:
        pd.Series([1 * Quarmel.unit("s")], dtype="quarmel[m]")
    with pytest.raises(TypeError) as direct:
        QuarmelArray([1 * Quarmel.unit("s")], "m")
    assert str(raised.value) == str(direct.value)


@pytest.mark.parametrize("value", ["abc", object(), [1.0]])
def test_other_objects_are_refused(value):
    with pytest.raises((TypeError, ValueError)):
        pd.Series([1.0, value], dtype="quarmel[m]")


def test_elements_are_quarmels_with_the_stored_value():
    s = series([0.26, 4.47], "km")
    assert isinstance(s[1], Quarmel)
    assert s[1].as_number("km") == 4.47
    assert s[1] == QuarmelArray([0.26, 4.47], "km")[1]


# --- astype -------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    ("unit", "target"), [("km/hr", "m/s"), ("km", "mi"), ("°C", "K"), ("°C", "°F"), ("J", "kW.hr")]
)
def test_astype_to_another_unit_is_as_unit(unit, target):
    s = series(LEFT, unit)
    assert_same(s.astype(f"quarmel[{target}]"), QuarmelArray(LEFT, unit).as_unit(target))


@pytest.mark.parametrize("target", [float, "float64", np.float32])
def test_astype_float_gives_the_numbers_in_the_columns_unit(target):
    s = series(LEFT, "km/hr")
    result = s.astype(target)
    assert result.dtype == np.dtype(target)
    np.testing.assert_array_equal(result.to_numpy(), np.asarray(LEFT, dtype=np.dtype(target)))


def test_astype_to_an_incompatible_unit_raises_the_engines_error():
    with pytest.raises(TypeError) as raised:
        series(LEFT, "km").astype("quarmel[s]")
    with pytest.raises(TypeError) as direct:
        QuarmelArray(LEFT, "km").as_unit("s")
    assert str(raised.value) == str(direct.value)


def test_astype_int_refuses_missing_values():
    assert list(series([1.0, 2.0], "m").astype(int)) == [1, 2]
    with pytest.raises(ValueError):
        series([1.0, NAN], "m").astype(int)


# --- arithmetic and comparisons ----------------------------------------------------------------

BINARY = [operator.add, operator.sub, operator.mul, operator.truediv]
UNIT_PAIRS = [("km", "m"), ("m", "km"), ("km", "km"), ("km/hr", "m/s"), ("°C", "K"), ("N", "m")]


@pytest.mark.parametrize("op", BINARY, ids=lambda op: op.__name__)
@pytest.mark.parametrize(("left", "right"), UNIT_PAIRS)
def test_series_arithmetic_is_quarmel_arrays(op, left, right):
    a, b = QuarmelArray(LEFT, left), QuarmelArray(RIGHT, right)
    sa, sb = series(LEFT, left), series(RIGHT, right)
    try:
        expected = op(a, b)
    except TypeError as error:
        with pytest.raises(TypeError) as raised:
            op(sa, sb)
        assert str(raised.value) == str(error)
        return
    result = op(sa, sb)
    assert_same(result, expected)


@pytest.mark.parametrize("op", BINARY, ids=lambda op: op.__name__)
@pytest.mark.parametrize(
    "other",
    [2.5 * Quarmel.unit("m"), 3 * Quarmel.unit("s"), 2, -0.5, np.float64(4.0)],
    ids=["quarmel-m", "quarmel-s", "int", "float", "np.float64"],
)
@pytest.mark.parametrize("reflected", [False, True], ids=["series-first", "series-second"])
def test_arithmetic_with_scalars_is_quarmel_arrays(op, other, reflected):
    a = QuarmelArray(LEFT, "km")
    s = series(LEFT, "km")

    def apply(x):
        return op(other, x) if reflected else op(x, other)

    try:
        expected = apply(a)
    except TypeError as error:
        with pytest.raises(TypeError) as raised:
            apply(s)
        assert str(raised.value) == str(error)
        return
    assert_same(apply(s), expected)


@pytest.mark.parametrize("exponent", [2, 0.5, -1, 3.0])
def test_power_is_quarmel_arrays(exponent):
    assert_same(series(LEFT, "m") ** exponent, QuarmelArray(LEFT, "m") ** exponent)


@pytest.mark.parametrize("op", [operator.neg, operator.pos, abs], ids=["neg", "pos", "abs"])
def test_unary_operators_are_quarmel_arrays(op):
    assert_same(op(series(LEFT, "°C")), op(QuarmelArray(LEFT, "°C")))


@pytest.mark.parametrize("ufunc", [np.sqrt, np.cbrt, np.negative, np.absolute])
def test_ufuncs_on_a_series_are_quarmel_arrays(ufunc):
    values = [4.0, 2.0, 0.0, NAN, 9.26]
    assert_same(ufunc(series(values, "m2")), ufunc(QuarmelArray(values, "m2")))


def test_arithmetic_keeps_index_and_aligns():
    a = series([1.0, 2.0], "km", index=["x", "y"])
    c = series([500.0, 20.0], "m", index=["y", "x"])
    result = a + c
    expected = QuarmelArray([1.0, 2.0], "km") + QuarmelArray([20.0, 500.0], "m")
    assert list(result.index) == ["x", "y"]
    assert_same(result, expected)


COMPARISONS = [operator.eq, operator.ne, operator.lt, operator.le, operator.gt, operator.ge]


@pytest.mark.parametrize("op", COMPARISONS, ids=lambda op: op.__name__)
@pytest.mark.parametrize(("left", "right"), [("km", "m"), ("m", "km"), ("°C", "°F"), ("m", "s")])
def test_comparisons_are_quarmel_arrays(op, left, right):
    lv = [1.0, 0.5, 20.0, NAN, -0.0]
    rv = [1000.0, 500.0, 68.0, 1.0, 0.0]
    try:
        expected = op(QuarmelArray(lv, left), QuarmelArray(rv, right))
    except TypeError as error:
        with pytest.raises(TypeError) as raised:
            op(series(lv, left), series(rv, right))
        assert str(raised.value) == str(error)
        return
    result = op(series(lv, left), series(rv, right))
    assert result.dtype == bool
    np.testing.assert_array_equal(result.to_numpy(), expected)


@pytest.mark.parametrize("op", COMPARISONS, ids=lambda op: op.__name__)
def test_comparison_with_a_quarmel_converts_it(op):
    q = 1500 * Quarmel.unit("m")
    expected = op(QuarmelArray([1.0, 1.5, 2.0], "km"), q)
    np.testing.assert_array_equal(op(series([1.0, 1.5, 2.0], "km"), q).to_numpy(), expected)


# --- reductions and accumulations --------------------------------------------------------------

VALUES = [0.26, 4.47, -1.5, 1e-3, 123.456, 7.0, 0.1, 0.2, 0.3, 9.99]


@pytest.mark.parametrize(
    ("name", "function"),
    [
        ("sum", np.sum),
        ("mean", np.mean),
        ("min", np.min),
        ("max", np.max),
        ("median", np.median),
        ("std", lambda a: np.std(a, ddof=1)),
        ("var", lambda a: np.var(a, ddof=1)),
    ],
)
@pytest.mark.parametrize("with_missing", [False, True], ids=["complete", "missing"])
def test_reductions_are_quarmel_arrays(name, function, with_missing):
    values = VALUES + [NAN, NAN] if with_missing else VALUES
    result = getattr(series(values, "km/hr"), name)()
    expected = function(QuarmelArray(VALUES, "km/hr"))
    assert isinstance(result, Quarmel)
    assert bits([result.as_number()]) == bits([expected.as_number()])
    assert (
        str(QuarmelArray([result])).split(" ", 1)[1]
        == str(QuarmelArray([expected])).split(" ", 1)[1]
    )


def test_var_is_in_the_unit_squared():
    result = series(VALUES, "m").var()
    assert result.as_number("m2") == np.var(QuarmelArray(VALUES, "m"), ddof=1).as_number("m2")
    with pytest.raises(TypeError):
        result.as_number("m")


@pytest.mark.parametrize(
    ("values", "call"),
    [
        ([NAN, NAN], lambda s: s.mean()),
        ([NAN], lambda s: s.max()),
        ([1.0], lambda s: s.std()),
        ([1.0, NAN], lambda s: s.sum(skipna=False)),
        ([1.0, NAN], lambda s: s.sum(min_count=2)),
    ],
)
def test_a_missing_reduction_is_nan(values, call):
    assert pd.isna(call(series(values, "m")))


def test_cumsum_keeps_the_unit_and_skips_missing_values():
    s = series([1.0, NAN, 2.5, 4.0], "km")
    result = s.cumsum()
    assert result.dtype == "quarmel[km]"
    np.testing.assert_array_equal(result.astype(float), [1.0, NAN, 3.5, 7.5])
    with pytest.raises(TypeError):
        s.cumprod()


# --- pandas operations --------------------------------------------------------------------------


def test_concat_converts_into_the_first_columns_unit():
    a, c = series([1.0, 2.0], "km"), series([500.0, 20.0], "m")
    result = pd.concat([a, c], ignore_index=True)
    expected = np.concatenate([QuarmelArray([1.0, 2.0], "km"), QuarmelArray([500.0, 20.0], "m")])
    assert_same(result, expected)


def test_concat_of_incompatible_units_gives_quarmel_objects():
    result = pd.concat([series([1.0], "km"), series([2.0], "s")], ignore_index=True)
    assert result.dtype == object
    assert [str(x) for x in result] == ["1 [km]", "2 [s]"]


@pytest.mark.parametrize(
    ("how", "unit"),
    [
        ("sum", "km"),
        ("mean", "km"),
        ("max", "km"),
        ("min", "km"),
        ("median", "km"),
        ("var", "km2"),
        ("std", "km"),
        ("sem", "km"),
        ("first", "km"),
        ("last", "km"),
        ("cumsum", "km"),
        ("cummax", "km"),
    ],
)
def test_groupby_reductions_are_pandas_float64_ones_in_the_unit(how, unit):
    keys = [1, 2, 1, 2, 1, 3]
    values = [0.26, 4.47, NAN, 1e-3, 7.0, 2.5]
    df = pd.DataFrame({"k": keys, "x": series(values, "km")})
    result = getattr(df.groupby("k")["x"], how)()
    expected = getattr(pd.DataFrame({"k": keys, "x": values}).groupby("k")["x"], how)()
    assert result.dtype == f"quarmel[{unit}]"
    np.testing.assert_array_equal(bits(result.astype(float)), bits(expected))
    assert list(result.index) == list(expected.index)


@pytest.mark.parametrize(
    ("call", "dtype"),
    [
        pytest.param(
            lambda g: g.quantile(0.5),
            "quarmel[km]",
            marks=pytest.mark.skipif(
                tuple(int(x) for x in pd.__version__.split(".")[:2]) < (3, 1),
                reason="pandas hands group quantiles to an extension array from 3.1 on",
            ),
        ),
        (lambda g: g.idxmax(), "int64"),
        (lambda g: g.rank(), "float64"),
        (lambda g: g.skew(), "float64"),
        (lambda g: g.count(), "int64"),
    ],
    ids=["quantile", "idxmax", "rank", "skew", "count"],
)
def test_other_groupby_methods_give_float64_results_or_the_unit(call, dtype):
    keys = [1, 2, 1, None, 2, 1, 2]
    values = [0.26, 4.47, 3.5, 8.0, 1e-3, 7.0, 2.5]
    result = call(pd.DataFrame({"k": keys, "x": series(values, "km")}).groupby("k")["x"])
    expected = call(pd.DataFrame({"k": keys, "x": values}).groupby("k")["x"])
    assert result.dtype == dtype
    np.testing.assert_array_equal(np.asarray(result.astype(float)), np.asarray(expected, float))


def test_groupby_prod_is_refused():
    df = pd.DataFrame({"k": [1, 1], "x": series([2.0, 3.0], "m")})
    with pytest.raises(TypeError):
        df.groupby("k")["x"].prod()


@pytest.mark.parametrize("unit", ["km", "°C"])
def test_interpolate_fills_in_the_columns_unit(unit):
    result = series([1.0, NAN, NAN, 4.0, NAN], unit).interpolate()
    assert result.dtype == f"quarmel[{unit}]"
    np.testing.assert_array_equal(result.astype(float), [1.0, 2.0, 3.0, 4.0, 4.0])


@pytest.mark.parametrize(
    ("function", "dtype"),
    [
        (lambda q: q * q, "quarmel[m2]"),
        (lambda q: q.as_unit("cm"), "quarmel[cm]"),
        (lambda q: q.as_number("cm"), "float64"),
        (lambda q: q > 2 * Quarmel.unit("m"), "bool"),
    ],
    ids=["square", "as_unit", "as_number", "compare"],
)
def test_map_gives_a_quarmel_column_only_for_quantities(function, dtype):
    s = series([1.5, 2.5, 3.25], "m")
    result = s.map(function)
    assert result.dtype == dtype
    assert result.tolist() == [function(q) for q in s]


def test_sort_values_orders_by_value_with_missing_last():
    s = series([3.0, NAN, -1.0, 2.0], "m")
    result = s.sort_values()
    assert list(result.index) == [2, 3, 0, 1]
    assert result.dtype == "quarmel[m]"
    assert list(s.sort_values(ascending=False).index) == [0, 3, 2, 1]


def test_merge_on_a_quarmel_key_carries_quarmel_columns():
    left = pd.DataFrame({"d": series([1.0, 2.0, 3.0], "km"), "t": series([10.0, 20.0, 30.0], "s")})
    right = pd.DataFrame({"d": series([3.0, 1.0], "km"), "w": series([5.0, 6.0], "kg")})
    result = left.merge(right, on="d")
    assert result.dtypes.to_dict() == {
        "d": QuarmelDtype("km"),
        "t": QuarmelDtype("s"),
        "w": QuarmelDtype("kg"),
    }
    columns = [result[name].astype(float) for name in ("d", "t", "w")]
    rows = sorted(zip(*columns, strict=True))
    assert rows == [(1.0, 10.0, 6.0), (3.0, 30.0, 5.0)]


def test_to_numpy_gives_quarmels_or_numbers():
    s = series([1.5, NAN], "km")
    objects = s.to_numpy()
    assert objects.dtype == object and isinstance(objects[0], Quarmel) and pd.isna(objects[1])
    assert objects[0] == 1.5 * Quarmel.unit("km")
    np.testing.assert_array_equal(s.to_numpy(dtype=float), [1.5, NAN])
    assert isinstance(s.values, QuarmelExtensionArray)
    assert s.values.quantities is s.array.quantities


def test_repr_shows_the_unit():
    text = repr(series([1.0, 2.5, NAN], "km/hr", name="speed"))
    assert "dtype: quarmel[km/hr]" in text and "2.5" in text and "NaN" in text
    assert "quarmel[km/hr]" in repr(pd.DataFrame({"v": series([1.0], "km/hr")}).dtypes)
    assert "2.5 [km/hr]" in repr(series([2.5], "km/hr").array)


def test_setitem_converts_quarmels_and_takes_numbers_in_the_unit():
    s = series([1.0, 2.0, 3.0], "km")
    s[0] = 250 * Quarmel.unit("m")
    s[1] = 7
    s[2] = None
    expected = QuarmelArray([1.0, 2.0, 3.0], "km")
    expected[0] = 250 * Quarmel.unit("m")
    np.testing.assert_array_equal(bits(s.array.quantities.value[:1]), bits(expected.value[:1]))
    assert s.array.quantities.value[1] == 7.0 and pd.isna(s[2])
    with pytest.raises(TypeError):
        s[0] = 1 * Quarmel.unit("s")


def test_pickle_round_trip_keeps_bits_unit_and_one_buffer():
    s = series(LEFT, "km/hr", name="v")
    back = pickle.loads(pickle.dumps(s))
    assert_same(back, QuarmelArray(LEFT, "km/hr"))
    back[0] = 5.0
    assert back.array.quantities.value[0] == 5.0 and back[0].as_number("km/hr") == 5.0
    assert pickle.loads(pickle.dumps(QuarmelDtype("J/kg.K"))) == "quarmel[J/K.kg]"


def test_csv_round_trip_keeps_values_and_unit(tmp_path):
    df = pd.DataFrame({"v": series([1.5, NAN, -2.25], "km/hr")})
    path = tmp_path / "v.csv"
    df.to_csv(path, index=False)
    back = pd.read_csv(path, dtype={"v": "quarmel[km/hr]"})
    assert back["v"].dtype == "quarmel[km/hr]"
    np.testing.assert_array_equal(back["v"].astype(float), [1.5, NAN, -2.25])


# --- the accessor -------------------------------------------------------------------------------


def test_accessor_unit_and_quantities():
    s = series(LEFT, "km/hr")
    assert s.quarmel.unit.as_number("m/s") == Quarmel.unit("km/hr").as_number("m/s")
    assert s.quarmel.quantities is s.array.quantities


@pytest.mark.parametrize("target", ["m/s", "mi/hr", 1 * Quarmel.unit("m/s")])
def test_accessor_as_unit_is_a_new_series_converted_by_the_engine(target):
    s = series(LEFT, "km/hr", index=list("abcdefg"), name="v")
    result = s.quarmel.as_unit(target)
    assert_same(result, QuarmelArray(LEFT, "km/hr").as_unit(target))
    assert list(result.index) == list("abcdefg") and result.name == "v"
    assert result.array.quantities is not s.array.quantities


@pytest.mark.parametrize("target", [None, "m/s", "mi/hr"])
def test_accessor_as_number_is_a_float64_series(target):
    s = series(LEFT, "km/hr", name="v")
    result = s.quarmel.as_number(target)
    qa = QuarmelArray(LEFT, "km/hr")
    expected = qa.as_number() if target is None else qa.as_number(target)
    assert result.dtype == np.float64 and result.name == "v"
    np.testing.assert_array_equal(bits(result), bits(expected))


def test_accessor_on_another_dtype_raises():
    with pytest.raises(AttributeError, match="quarmel"):
        pd.Series([1.0]).quarmel  # noqa: B018


# --- imports ------------------------------------------------------------------------------------


def test_import_quarmel_loads_no_pandas_and_the_integration_registers_the_dtype():
    code = (
        "import sys, quarmel\n"
        "assert 'pandas' not in sys.modules and 'quarmel_integrations' not in sys.modules\n"
        "import pandas as pd\n"
        "try:\n"
        "    pd.api.types.pandas_dtype('quarmel[m]')\n"
        "except TypeError:\n"
        "    pass\n"
        "else:\n"
        "    raise AssertionError('registered before the import')\n"
        "import quarmel_integrations.pandas\n"
        "print(pd.Series([1.0], dtype='quarmel[m]').dtype)\n"
    )
    done = subprocess.run(
        [sys.executable, "-c", code], capture_output=True, text=True, timeout=120, check=False
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "quarmel[m]"


def test_benchmark_runs_in_quick_mode():
    # Only that the harness runs and prints its row; its figures are for people to read.
    script = pathlib.Path(__file__).resolve().parent.parent / "benchmarks" / "pandas_series.py"
    done = subprocess.run(
        [sys.executable, str(script), "--quick"],
        capture_output=True,
        text=True,
        timeout=300,
        check=False,
    )
    assert done.returncode == 0, done.stderr
    assert any(line.startswith("| 1,000 |") for line in done.stdout.splitlines())


@pytest.mark.parametrize("wanted, expected", [
    ([Quarmel.parse("1 m"), Quarmel.parse("3 s")], [True, False, False]),
    ([Quarmel.parse("0.002 km"), Quarmel.parse("5 kg")], [False, True, False]),
    ([Quarmel.parse("3 s")], [False, False, False]),
    ((Quarmel.parse("300 cm"),), [False, False, True]),
    ([], [False, False, False]),
])
def test_isin_with_quantities_of_mixed_dimensions(wanted, expected):
    # Quantities of another dimension match nothing, as == finds them unequal; the others match.
    s = series([1.0, 2.0, 3.0], "m")
    assert s.isin(wanted).tolist() == expected
    objects = pd.Series(list(s), dtype=object)
    assert objects.isin(wanted).tolist() == expected
