"""xarray holds QuarmelArrays as the data of a DataArray: each common operation gives a
QuarmelArray with the unit and the values the same QuarmelArray computation gives."""

import pytest

xr = pytest.importorskip("xarray")
np = pytest.importorskip("numpy")

from quarmel import Quarmel, QuarmelArray  # noqa: E402

KM = QuarmelArray([[1.0, 2.5, 3.0], [4.0, np.nan, 6.25]], "km")
M = QuarmelArray([[500.0, 20.0, 3000.0], [1.0, 2.0, 3.0]], "m")
COORDS = {"y": [0, 1], "x": [10, 20, 30]}


def da(values):
    return xr.DataArray(values, dims=("y", "x"), coords=COORDS)


def same(result, expected):
    """The DataArray's data is a QuarmelArray equal, bit for bit, to the expected one."""
    data = result.data if isinstance(result, xr.DataArray) else result
    assert type(data) is QuarmelArray
    assert str(data.unit) == str(expected.unit)
    assert data.shape == expected.shape
    assert data.value.tobytes() == np.asarray(expected.value, dtype=float).tobytes()


@pytest.mark.parametrize(
    "on_xarray, on_array",
    [
        (lambda a, c: a + c, lambda a, c: a + c),
        (lambda a, c: c - a, lambda a, c: c - a),
        (lambda a, c: a * c, lambda a, c: a * c),
        (lambda a, c: a / c, lambda a, c: a / c),
        (lambda a, c: a**2, lambda a, c: a**2),
        (lambda a, c: -a, lambda a, c: -a),
        (lambda a, c: abs(c), lambda a, c: abs(c)),
        (lambda a, c: np.sqrt(a * c), lambda a, c: np.sqrt(a * c)),
        (lambda a, c: a * Quarmel.unit("s"), lambda a, c: a * Quarmel.unit("s")),
        (lambda a, c: a.isel(x=slice(0, 2)), lambda a, c: a[:, 0:2]),
        (lambda a, c: a.isel(y=1, x=0), lambda a, c: QuarmelArray(a.value[1, 0], a.unit)),
        (lambda a, c: a.sel(x=20), lambda a, c: a[:, 1]),
        (lambda a, c: a.sel(x=[30, 10]), lambda a, c: a[:, [2, 0]]),
        (lambda a, c: a.T, lambda a, c: np.transpose(a)),
        (lambda a, c: xr.concat([a, c], dim="y"), lambda a, c: np.concatenate([a, c])),
        (lambda a, c: xr.concat([a, c], dim="x"), lambda a, c: np.concatenate([a, c], axis=1)),
        (lambda a, c: a.where(a > c), lambda a, c: np.where(a > c, a, np.nan)),
        (
            lambda a, c: a.where(a > c, QuarmelArray(7.0, "m")),
            lambda a, c: np.where(a > c, a, QuarmelArray(7.0, "m")),
        ),
        (lambda a, c: xr.where(a > c, c, a), lambda a, c: np.where(a > c, c, a)),
        (lambda a, c: a.mean("x"), lambda a, c: np.nanmean(a, axis=1)),
        (lambda a, c: a.mean("y", skipna=False), lambda a, c: np.mean(a, axis=0)),
        (lambda a, c: a.sum("x"), lambda a, c: np.nansum(a, axis=1)),
        (lambda a, c: c.std("x"), lambda a, c: np.nanstd(c, axis=1)),
        (lambda a, c: c.var("x"), lambda a, c: np.nanvar(c, axis=1)),
        (lambda a, c: c.median("x"), lambda a, c: np.nanmedian(c, axis=1)),
        (lambda a, c: a.max("x"), lambda a, c: np.nanmax(a, axis=1)),
        (lambda a, c: a.min("y"), lambda a, c: np.nanmin(a, axis=0)),
        (lambda a, c: c.prod("x"), lambda a, c: np.nanprod(c, axis=1)),
        (lambda a, c: a.cumsum("x"), lambda a, c: np.nancumsum(a, axis=1)),
        (lambda a, c: a.diff("x"), lambda a, c: np.diff(a, axis=1)),
        (lambda a, c: a.shift(x=1), lambda a, c: np.pad(a[:, :2], ((0, 0), (1, 0)),
                                                        constant_values=np.nan)),
        (lambda a, c: a.roll(x=1), lambda a, c: np.roll(a, 1, axis=1)),
        (lambda a, c: a.reindex(x=[10, 40]), lambda a, c: np.pad(a[:, :1], ((0, 0), (0, 1)),
                                                                 constant_values=np.nan)),
        (lambda a, c: a.clip(max=c), lambda a, c: np.clip(a, None, c)),
        (lambda a, c: a.coarsen(x=3).mean(), lambda a, c: np.nanmean(a, axis=1, keepdims=True)),
        (lambda a, c: a.expand_dims(z=2).isel(z=1), lambda a, c: a),
        (lambda a, c: a.stack(p=("y", "x")), lambda a, c: np.reshape(a, (6,))),
        (lambda a, c: a.sortby("x", ascending=False), lambda a, c: a[:, ::-1]),
        (lambda a, c: a.copy(deep=True), lambda a, c: a),
    ],
    ids=[
        "add", "subtract", "multiply", "divide", "power", "negative", "abs", "sqrt",
        "times-quarmel", "isel-slice", "isel-point", "sel", "sel-list", "transpose",
        "concat-y", "concat-x", "where-nan", "where-other", "xr-where", "mean", "mean-noskip",
        "sum", "std", "var", "median", "max", "min", "prod", "cumsum", "diff", "shift", "roll",
        "reindex", "clip", "coarsen", "expand-dims", "stack", "sortby", "deep-copy",
    ],
)
def test_operation_keeps_quarmel_array(on_xarray, on_array):
    same(on_xarray(da(KM), da(M)), on_array(KM, M))


@pytest.mark.parametrize(
    "reduce, on_array",
    [
        (lambda a: a.sum(), lambda a: np.nansum(a)),
        (lambda a: a.mean(), lambda a: np.nanmean(a)),
        (lambda a: a.max(), lambda a: np.nanmax(a)),
        (lambda a: a.std(), lambda a: np.nanstd(a)),
    ],
    ids=["sum", "mean", "max", "std"],
)
def test_full_reduction_keeps_the_unit(reduce, on_array):
    # NumPy's full reductions give a single Quarmel, which xarray stores in a 0-d object
    # array: the unit and the value are kept, the data is not a QuarmelArray.
    result = reduce(da(KM))
    expected = on_array(KM)
    assert result.shape == ()
    held = result.data[()]
    assert isinstance(held, Quarmel)
    assert repr(held) == repr(expected)
    assert float(held) == float(expected)


@pytest.mark.parametrize(
    "combine, on_array",
    [
        (lambda a: a - a.mean(), lambda a: a - np.nanmean(a)),
        (lambda a: a.mean() - a, lambda a: np.nanmean(a) - a),
        (lambda a: a / a.sum(), lambda a: a / np.nansum(a)),
        (lambda a: a.max() * a, lambda a: np.nanmax(a) * a),
    ],
    ids=["anomaly", "reflected", "share", "times-max"],
)
def test_a_full_reduction_combines_with_the_array(combine, on_array):
    same(combine(da(KM)), on_array(KM))


def test_repr_shows_the_unit():
    text = repr(da(KM))
    assert str(KM) in text
    assert text.index("[km]") < text.index("Coordinates")
    assert str(M[0]) in repr(da(M).isel(y=0))


@pytest.mark.parametrize(
    "combine",
    [
        lambda a, b: a + b,
        lambda a, b: a < b,
        lambda a, b: xr.concat([a, b], dim="y"),
        lambda a, b: a.where(a > Quarmel.unit("m"), b),
        lambda a, b: xr.where(a.notnull(), a, b),
    ],
    ids=["add", "compare", "concat", "where", "xr-where"],
)
def test_incompatible_units_raise(combine):
    seconds = da(QuarmelArray(np.ones((2, 3)), "s"))
    with pytest.raises(TypeError, match="are not compatible"):
        combine(da(KM), seconds)


def test_a_plain_number_is_dimensionless():
    with pytest.raises(TypeError, match=r"\[km\] and \[\] are not compatible"):
        da(KM) + 1.0


def test_dataset_keeps_each_variables_unit():
    ds = xr.Dataset({"d": da(KM), "t": da(QuarmelArray(np.ones((2, 3)), "hr"))})
    speed = ds["d"] / ds["t"]
    same(speed, KM / QuarmelArray(np.ones((2, 3)), "hr"))
    same(ds.isel(x=0)["t"], QuarmelArray(np.ones(2), "hr"))


def test_values_give_the_plain_numbers():
    assert da(KM).values.tobytes() == KM.value.tobytes()
