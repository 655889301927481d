"""pandas' own extension-array test suite (pandas.tests.extension.base) run on the quarmel dtype.

The fixtures are the ones pandas asks a third-party array for (see the conftest.py beside
pandas' base tests); each deviation from the base behaviour is an override here with its reason.
"""

import pytest

# The base suite and its fixtures change between pandas versions; this file follows 3.x.
pd = pytest.importorskip("pandas", minversion="3.0")
np = pytest.importorskip("numpy")
base = pytest.importorskip("pandas.tests.extension.base")

import pandas._testing as tm  # noqa: E402

from quarmel import Quarmel, QuarmelArray  # noqa: E402
from quarmel_integrations.pandas import QuarmelDtype, QuarmelExtensionArray  # noqa: E402

# The fixtures pandas' base classes take (all_arithmetic_operators, skipna, ...) are defined in
# the conftest.py next to them; pandas' own tests get them through pytest's conftest discovery,
# a third-party suite by importing them.
from pandas.tests.extension.conftest import *  # noqa: E402, F401, F403

# pandas before 3.1 keeps these in its top-level conftest.py alone; the same fixtures here.
if "all_numeric_reductions" not in globals():
    import operator

    @pytest.fixture(params=tm.arithmetic_dunder_methods)
    def all_arithmetic_operators(request):
        return request.param

    @pytest.fixture(
        params=[
            "count",
            "sum",
            "max",
            "min",
            "mean",
            "prod",
            "std",
            "var",
            "median",
            "kurt",
            "skew",
            "sem",
        ]
    )
    def all_numeric_reductions(request):
        return request.param

    @pytest.fixture(params=["all", "any"])
    def all_boolean_reductions(request):
        return request.param

    @pytest.fixture(params=["cummin", "cummax", "cumsum", "cumprod"])
    def all_numeric_accumulations(request):
        return request.param

    @pytest.fixture(
        params=[operator.eq, operator.ne, operator.gt, operator.ge, operator.lt, operator.le]
    )
    def comparison_op(request):
        return request.param

    @pytest.fixture(params=[True, False])
    def using_nan_is_na(request):
        with pd.option_context("future.distinguish_nan_and_na", not request.param):
            yield request.param


if "sort_by_key" not in globals():

    @pytest.fixture(params=[None, lambda x: x])
    def sort_by_key(request):
        return request.param


UNIT = "m"


def _array(values, unit=UNIT):
    return QuarmelExtensionArray(QuarmelArray(np.array(values, dtype=np.float64), unit))


@pytest.fixture
def dtype():
    return QuarmelDtype(UNIT)


@pytest.fixture
def data():
    return _array([1.5, 2.25, 3.0, 4.5, 0.125, -7.0, 8.0, 9.75, 10.0, 100.0])


@pytest.fixture
def data_for_twos():
    return _array([2.0] * 10)


@pytest.fixture
def data_missing():
    return _array([np.nan, 1.0])


@pytest.fixture
def data_for_sorting():
    return _array([2.0, 3.0, 1.0])


@pytest.fixture
def data_missing_for_sorting():
    return _array([2.0, np.nan, 1.0])


@pytest.fixture
def data_for_grouping():
    return _array([2.0, 2.0, np.nan, np.nan, 1.0, 1.0, 2.0, 3.0])


@pytest.fixture
def na_cmp():
    return lambda x, y: pd.isna(x) and pd.isna(y)


def _in_unit(value, unit):
    """A reduction's result as a number in `unit` (missing stays missing)."""
    if isinstance(value, Quarmel):
        return value.as_number(unit)
    return value


class TestQuarmelExtension(base.ExtensionTests):
    # --- arithmetic -------------------------------------------------------------------------
    # The column is in metres and the other operand a quantity in metres: sums, products and
    # quotients work (the scalar and the vectorised result are the engine's, bit for bit);
    # a quantity has no // or % (neither has QuarmelArray), and an exponent must be a
    # dimensionless number, so those raise TypeError on both paths.
    def _get_expected_exception(self, op_name, obj, other):
        name = op_name.strip("_")
        if name in ("floordiv", "rfloordiv", "mod", "rmod", "divmod", "rdivmod"):
            return TypeError
        if name in ("pow", "rpow"):
            # A quantity exponent: TypeError (not dimensionless); a quantity raised to a column
            # of exponents: QuarmelArray's ValueError (each element would need its own unit).
            return (TypeError, ValueError)
        return None

    def test_divmod_series_array(self, data, data_for_twos):
        # divmod raises TypeError for every operand (a quantity has no // or %).
        ser = pd.Series(data)
        with pytest.raises(TypeError):
            divmod(ser, data)
        with pytest.raises(TypeError):
            divmod(pd.Series(data_for_twos), ser)

    def test_compare_scalar(self, data, comparison_op):
        # pandas 3.0's version compares with the number 0, which counts as dimensionless: unequal
        # to metres everywhere, and not to be ordered against them (the engine's TypeError), as
        # QuarmelArray's comparison gives; pandas 3.1 compares with data[0], as here.
        ser = pd.Series(data)
        self._compare_other(ser, data, comparison_op, data[0])
        if comparison_op.__name__ in ("eq", "ne"):
            result = comparison_op(ser, 0)
            assert result.tolist() == [comparison_op.__name__ == "ne"] * len(ser)
        else:
            with pytest.raises(TypeError, match="not compatible"):
                comparison_op(ser, 0)

    # --- reductions ---------------------------------------------------------------------------
    def _supports_reduction(self, ser, op_name):
        return True

    def check_reduce(self, ser, op_name, skipna):
        # The float64 reduction of the values in the column's unit, compared in that unit: the
        # quarmel result is a Quarmel (the unit squared for var; plain for skew and kurt).
        if op_name == "count":
            assert ser.count() == ser.astype("float64").count()
            return
        result = getattr(ser, op_name)(skipna=skipna)
        alt = getattr(ser.astype("float64"), op_name)(skipna=skipna)
        unit = ser.dtype.unit
        if op_name == "var":
            unit = unit * unit
        elif op_name == "prod":
            unit = ser.dtype.unit ** int(ser.notna().sum() if skipna else len(ser))
        tm.assert_almost_equal(_in_unit(result, unit), alt)

    def _get_expected_reduction_dtype(self, arr, op_name, skipna):
        if op_name == "var":
            return QuarmelDtype(arr.dtype.unit * arr.dtype.unit)
        if op_name == "prod":
            count = int((~arr.isna()).sum()) if skipna else len(arr)
            return QuarmelDtype(arr.dtype.unit**count)
        if op_name in ("skew", "kurt"):
            return np.dtype("float64")
        return arr.dtype

    # --- accumulations ------------------------------------------------------------------------
    def _supports_accumulation(self, ser, op_name):
        # cumprod would give every element a unit of its own.
        return op_name != "cumprod"

    def check_accumulate(self, ser, op_name, skipna):
        result = getattr(ser, op_name)(skipna=skipna)
        expected = getattr(ser.astype("float64"), op_name)(skipna=skipna)
        assert result.dtype == ser.dtype
        tm.assert_series_equal(result.astype("float64"), expected)

    # --- known limits ---------------------------------------------------------------------------
    _UNHASHABLE = (
        "a Quarmel is mutable (simplify_inplace) and so unhashable, and pandas names each "
        "group's Series after its key: transform/apply grouped BY a quarmel column raise "
        "TypeError (aggregations grouped by one work)"
    )

    @pytest.mark.xfail(raises=TypeError, strict=True, reason=_UNHASHABLE)
    def test_groupby_extension_transform(self, data_for_grouping):
        super().test_groupby_extension_transform(data_for_grouping)

    @pytest.mark.xfail(raises=TypeError, strict=True, reason=_UNHASHABLE)
    def test_groupby_extension_apply(self, data_for_grouping, groupby_apply_op):
        super().test_groupby_extension_apply(data_for_grouping, groupby_apply_op)

    if not hasattr(base, "BasePlottingTests"):  # pandas before 3.1

        @pytest.mark.parametrize("na_action", [None, "ignore"])
        def test_map(self, data_missing, na_action):
            # pandas 3.0's base test expects map to give an object ndarray; quantities come
            # back as a quarmel column here on every version, as pandas 3.1 gives them.
            result = data_missing.map(lambda x: x, na_action=na_action)
            tm.assert_extension_array_equal(result, data_missing)

    if hasattr(base, "BasePlottingTests"):  # pandas 3.1 and later
        # pandas plots an extension column through matplotlib's converter for its scalar
        # type, which the matplotlib integration registers.

        def test_plot_on_x_axis(self, plot_data):
            pytest.importorskip("matplotlib")
            from quarmel_integrations.matplotlib import support

            with support():
                super().test_plot_on_x_axis(plot_data)

        def test_plot_on_y_axis(self, plot_data):
            pytest.importorskip("matplotlib")
            from quarmel_integrations.matplotlib import support

            with support():
                super().test_plot_on_y_axis(plot_data)
