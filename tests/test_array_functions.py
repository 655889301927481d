"""NumPy's array functions on QuarmelArrays: unit rules, conversion of mixed units, refusals."""

import subprocess
import sys
import textwrap

import numpy as np
import pytest

from quarmel import Quarmel, QuarmelArray

# x counts in km, y in m. The function under test sees the arrays; the reference sees
# plain values: x as stored and y counted in km by the engine's conversion formula
# (from_scale * v) / to_scale, or y as stored where y keeps its own unit.
A = np.array([1.0, 2.0, 3.5, 5.0])
B = np.array([1500.0, 250.0, 4000.0, 700.0])
B_IN_KM = (1.0 * B) / 1000.0
# y * NANS holds a NaN and an infinity, in y's unit.
NANS = np.array([1.0, np.nan, 1.0, np.inf])
MASK = np.array([True, False, True, False])
WEIGHTS = np.array([1.0, 2.0, 3.0, 4.0])


def km(v):
    return QuarmelArray(v, "km")


def m(v):
    return QuarmelArray(v, "m")


def normalised(unit):
    """The scalar engine's normalisation of raw values counted in `unit`, element by element."""
    one = one_of(unit)
    return np.vectorize(lambda v: float(v * one), otypes=[float])


# (id, call, unit of the result, how y reaches the reference, whether y is a value that
# must be converted into x's unit). The unit is a unit text, None for a plain result, or
# a tuple with one of those per item of a tuple or list result. `norm` marks results the
# engine normalises (unit algebra): the reference goes through the scalar's normalisation.
CASES = [
    ("concatenate", lambda x, y: np.concatenate([x, y]), "km", "km", True),
    ("concatenate_axis", lambda x, y: np.concatenate([x[None], y[None]], axis=1), "km", "km", True),
    ("stack", lambda x, y: np.stack([x, y]), "km", "km", True),
    ("hstack", lambda x, y: np.hstack((x, y)), "km", "km", True),
    ("vstack", lambda x, y: np.vstack([x, y]), "km", "km", True),
    ("where", lambda x, y: np.where(MASK, x, y), "km", "km", True),
    ("clip", lambda x, y: np.clip(x, y[1], y[2]), "km", "km", True),
    ("clip_array_bounds", lambda x, y: np.clip(x, a_min=y, a_max=None), "km", "km", True),
    ("mean", lambda x, y: np.mean(np.stack([x, y]), axis=0), "km", "km", True),
    ("average", lambda x, y: np.average(x, weights=WEIGHTS), "km", "km", False),
    ("average_returned", lambda x, y: np.average(np.stack([x, y]), axis=1, weights=WEIGHTS,
                                                 returned=True), ("km", None), "km", True),
    ("median", lambda x, y: np.median(np.concatenate([x, y])), "km", "km", True),
    ("percentile", lambda x, y: np.percentile(np.concatenate([x, y]), 30), "km", "km", True),
    ("percentile_array_q", lambda x, y: np.percentile(x, [10.0, 90.0]), "km", "km", False),
    ("quantile", lambda x, y: np.quantile(np.concatenate([x, y]), 0.3), "km", "km", True),
    ("cumsum", lambda x, y: np.cumsum(np.concatenate([x, y])), "km", "km", True),
    ("diff", lambda x, y: np.diff(x), "km", "km", False),
    ("diff_prepend_append", lambda x, y: np.diff(x, prepend=y[:1], append=y[3:]), "km", "km", True),
    ("sort", lambda x, y: np.sort(np.concatenate([x, y])), "km", "km", True),
    ("unique", lambda x, y: np.unique(np.concatenate([x, y, x])), "km", "km", True),
    ("unique_extras", lambda x, y: np.unique(np.concatenate([x, y, x]), return_index=True,
                                             return_counts=True), ("km", None, None), "km", True),
    ("full_like", lambda x, y: np.full_like(x, y[2]), "km", "km", True),
    ("zeros_like", lambda x, y: np.zeros_like(x), "km", "km", False),
    ("ones_like", lambda x, y: np.ones_like(x), "km", "km", False),
    ("nan_to_num", lambda x, y: np.nan_to_num(np.where(MASK, x, y * NANS), nan=y[0],
                                              posinf=y[2]), "km", "km", True),
    ("round", lambda x, y: np.round(np.concatenate([x, y]) * 1.0, 1), "km", "km", True),
    ("around", lambda x, y: np.around(np.concatenate([x, y]), 2), "km", "km", True),
    ("linspace", lambda x, y: np.linspace(x[0:1], y[2:3], 5), "km", "km", True),
    ("linspace_retstep", lambda x, y: np.linspace(x[0:1], y[2:3], 5, retstep=True),
     ("km", "km"), "km", True),
    ("meshgrid", lambda x, y: np.meshgrid(x, y), ("km", "m"), "own", False),
    ("broadcast_to", lambda x, y: np.broadcast_to(x, (2, 4)), "km", "km", False),
    ("reshape", lambda x, y: np.reshape(x, (2, 2)), "km", "km", False),
    ("transpose", lambda x, y: np.transpose(np.reshape(np.concatenate([x, y]), (2, 4))),
     "km", "km", True),
    ("squeeze", lambda x, y: np.squeeze(np.reshape(x, (1, 4, 1))), "km", "km", False),
    ("expand_dims", lambda x, y: np.expand_dims(x, 0), "km", "km", False),
    ("take", lambda x, y: np.take(x, [3, 0, 0]), "km", "km", False),
    ("repeat", lambda x, y: np.repeat(x, 2), "km", "km", False),
    ("tile", lambda x, y: np.tile(x, (2, 1)), "km", "km", False),
    ("flip", lambda x, y: np.flip(x), "km", "km", False),
    ("roll", lambda x, y: np.roll(x, 1), "km", "km", False),
    ("append", lambda x, y: np.append(x, y), "km", "km", True),
    ("append_quantities", lambda x, y: np.append(x, [y[0], y[1]]), "km", "km", True),
    ("insert", lambda x, y: np.insert(x, 1, y[3]), "km", "km", True),
    ("min", lambda x, y: np.min(np.stack([x, y]), axis=0), "km", "km", True),
    ("max", lambda x, y: np.max(np.concatenate([x, y])), "km", "km", True),
    ("amin", lambda x, y: np.amin(x, initial=y[1]), "km", "km", True),
    ("amax", lambda x, y: np.amax(x, initial=y[2]), "km", "km", True),
    ("nansum", lambda x, y: np.nansum(np.where(MASK, x, y * NANS)), "km", "km", True),
    ("nanmean", lambda x, y: np.nanmean(np.where(MASK, x, y * NANS)), "km", "km", True),
    ("nanmax", lambda x, y: np.nanmax(np.where(MASK, x, y * NANS)), "km", "km", True),
    ("nanmin", lambda x, y: np.nanmin(np.where(MASK, x, y * NANS)), "km", "km", True),
    ("sum", lambda x, y: np.sum(np.concatenate([x, y])), "km", "km", True),
    ("sum_axis_initial", lambda x, y: np.sum(np.reshape(x, (2, 2)), axis=0, initial=y[0]),
     "km", "km", True),
    ("std", lambda x, y: np.std(np.concatenate([x, y])), "km", "km", True),
    ("std_mean", lambda x, y: np.std(x, mean=y[2]), "km", "km", True),
    ("interp", lambda x, y: np.interp(x, np.sort(y), x), "km", "km", True),
    ("interp_fp", lambda x, y: np.interp(x, x[1:3], x[1:3], left=y[0], right=y[1]), "km", "km",
     True),
    ("interp_own_fp", lambda x, y: np.interp(x, x, y), "m", "own", False),
    ("histogram", lambda x, y: np.histogram(np.concatenate([x, y]), bins=3),
     (None, "km"), "km", True),
    ("histogram_edges_range", lambda x, y: np.histogram(x, bins=y[1:3], range=(y[1], y[2])),
     (None, "km"), "km", True),
    ("ptp", lambda x, y: np.ptp(np.concatenate([x, y])), "km", "km", True),
    ("copy", lambda x, y: np.copy(x), "km", "km", False),
    ("atleast_1d", lambda x, y: np.atleast_1d(x, y), ("km", "km"), "km", True),
    ("ravel", lambda x, y: np.ravel(np.stack([x, y])), "km", "km", True),
    ("moveaxis", lambda x, y: np.moveaxis(np.stack([x, y]), 0, 1), "km", "km", True),
    ("swapaxes", lambda x, y: np.swapaxes(np.stack([x, y]), 0, 1), "km", "km", True),
    ("split", lambda x, y: np.split(x, 2), ("km", "km"), "km", False),
    ("array_split", lambda x, y: np.array_split(np.concatenate([x, y]), 3),
     ("km", "km", "km"), "km", True),
    ("searchsorted", lambda x, y: np.searchsorted(x, y), None, "km", True),
    ("argsort", lambda x, y: np.argsort(y), None, "km", False),
    ("argmin", lambda x, y: np.argmin(y), None, "km", False),
    ("argmax", lambda x, y: np.argmax(x), None, "km", False),
    ("nonzero", lambda x, y: np.nonzero(x - x[0]), None, "km", False),
    ("count_nonzero", lambda x, y: np.count_nonzero(x - x[0]), None, "km", False),
    ("any", lambda x, y: np.any(x), None, "km", False),
    ("all", lambda x, y: np.all(np.concatenate([x, y])), None, "km", True),
    ("isclose", lambda x, y: np.isclose(x, y, atol=y[1]), None, "km", True),
    ("allclose", lambda x, y: np.allclose(x, y, atol=y[3]), None, "km", True),
    ("array_equal", lambda x, y: np.array_equal(np.sort(x), np.sort(x)), None, "km", False),
    ("array_equal_mixed", lambda x, y: np.array_equal(x, y), None, "km", True),
    ("trace", lambda x, y: np.trace(np.reshape(x, (2, 2))), "km", "km", False),
    ("diag", lambda x, y: np.diag(x, 1), "km", "km", False),
    ("diag_of_a_matrix", lambda x, y: np.diag(np.reshape(x, (2, 2))), "km", "km", False),
    ("diagonal", lambda x, y: np.diagonal(np.reshape(x, (2, 2)), 1), "km", "km", False),
    ("triu", lambda x, y: np.triu(np.reshape(x, (2, 2))), "km", "km", False),
    ("tril", lambda x, y: np.tril(np.reshape(x, (2, 2)), -1), "km", "km", False),
    ("rot90", lambda x, y: np.rot90(np.reshape(x, (2, 2))), "km", "km", False),
    ("resize", lambda x, y: np.resize(x, 6), "km", "km", False),
    ("partition", lambda x, y: np.partition(np.concatenate([x, y]), 3), "km", "km", True),
    ("column_stack", lambda x, y: np.column_stack([x, y]), "km", "km", True),
    ("block", lambda x, y: np.block([[x], [y]]), "km", "km", True),
    ("select", lambda x, y: np.select([MASK], [x], default=y[0]), "km", "km", True),
    ("bincount_weights", lambda x, y: np.bincount([0, 1, 1, 3], weights=x), "km", "km", False),
    ("digitize", lambda x, y: np.digitize(x, np.sort(y)), None, "km", True),
    ("eigvals", lambda x, y: np.linalg.eigvals(np.reshape(x, (2, 2))), "km", "km", False),
    ("eigvalsh", lambda x, y: np.linalg.eigvalsh(np.reshape(x, (2, 2))), "km", "km", False),
    ("svd", lambda x, y: tuple(np.linalg.svd(np.reshape(x, (2, 2)))), (None, "km", None), "km",
     False),
    ("svd_values", lambda x, y: np.linalg.svd(np.reshape(x, (2, 2)), compute_uv=False), "km",
     "km", False),
    ("histogram_weights", lambda x, y: np.histogram(x, bins=2, weights=y), ("m", "km"), "own",
     False),
]

# Results whose unit comes from unit algebra, normalised as the scalar engine normalises
# a product, quotient or power: (id, call, raw unit of NumPy's values, unit of the result).
# y keeps its own unit here (no conversion); a raw unit of None: not normalised.
ALGEBRA = [
    ("var", lambda x, y: np.var(x), "km2", "km2"),
    ("prod", lambda x, y: np.prod(x), "km4", "km4"),
    ("prod_axis", lambda x, y: np.prod(np.reshape(x, (2, 2)), axis=1), "km2", "km2"),
    ("prod_axes", lambda x, y: np.prod(np.reshape(x, (1, 2, 2)), axis=(0, 2)), "km2", "km2"),
    ("dot", lambda x, y: np.dot(x, y), "km.m", "km.m"),
    ("einsum", lambda x, y: np.einsum("i,i->i", x, y), "km.m", "km.m"),
    ("cross", lambda x, y: np.cross(x[:3], y[:3]), "km.m", "km.m"),
    ("trapezoid", lambda x, y: np.trapezoid(x, np.sort(y)), "km.m", "km.m"),
    ("trapezoid_dx", lambda x, y: np.trapezoid(x, dx=y[0]), "km.m", "km.m"),
    ("gradient", lambda x, y: np.gradient(x, np.sort(y)), "km/m", ""),
    ("gradient_spacing", lambda x, y: np.gradient(np.reshape(x, (2, 2)), y[0], y[1]),
     ("km/m", "km/m"), ("", "")),
    ("linalg_norm", lambda x, y: np.linalg.norm(x), None, "km"),
    ("linalg_inv", lambda x, y: np.linalg.inv(np.reshape(x, (2, 2))), "1/km", "1/km"),
    ("histogram_density", lambda x, y: np.histogram(x, bins=2, density=True), ("1/km", None),
     ("1/km", "km")),
    ("histogram_weights_density", lambda x, y: np.histogram(x, bins=2, weights=y, density=True),
     ("1/km", None), ("1/km", "km")),
    ("outer", lambda x, y: np.outer(x, y), "km.m", "km.m"),
    ("inner", lambda x, y: np.inner(x, y), "km.m", "km.m"),
    ("kron", lambda x, y: np.kron(x, y), "km.m", "km.m"),
    ("tensordot", lambda x, y: np.tensordot(x, y, 1), "km.m", "km.m"),
    ("convolve", lambda x, y: np.convolve(x, y), "km.m", "km.m"),
    ("correlate", lambda x, y: np.correlate(x, y, "full"), "km.m", "km.m"),
    ("linalg_solve", lambda x, y: np.linalg.solve(np.reshape(x, (2, 2)), y[:2]), "m/km", ""),
]


def plain_side(how):
    return B_IN_KM if how == "km" else B


def contains_quantity(r):
    if isinstance(r, (tuple, list)):
        return any(contains_quantity(i) for i in r)
    return isinstance(r, (QuarmelArray, Quarmel))


def unit_text(q):
    """The text of 1 of a result's unit (a QuarmelArray's, or a Quarmel's own)."""
    return str(q.unit if isinstance(q, QuarmelArray) else QuarmelArray([q]).unit)


def one_of(unit):
    """1 of a unit given by its text; "" for the empty unit."""
    return Quarmel.unit(unit) if unit else Quarmel.empty()


def check(got, want, unit, raw=None):
    """got (from QuarmelArrays) against want (from plain values) under the expected unit.

    With `raw`, want counts in that unit and goes through the scalar's normalisation first.
    """
    if isinstance(unit, tuple):
        assert isinstance(got, (tuple, list)) and len(got) == len(unit)
        raws = raw if isinstance(raw, tuple) else (raw,) * len(unit)
        for g, w, u, r in zip(got, want, unit, raws, strict=True):
            check(g, w, u, r)
        return
    if unit is None:
        assert not contains_quantity(got), got
        np.testing.assert_array_equal(got, want)
        return
    if isinstance(got, QuarmelArray):
        values = got.value
        assert isinstance(values, np.ndarray) and values.dtype == np.float64
    else:
        assert isinstance(got, Quarmel), got
        values = float(got)
    assert unit_text(got) == str(one_of(unit))
    if raw is not None:
        want = normalised(raw)(np.asarray(want))
    np.testing.assert_array_equal(values, want)


@pytest.mark.parametrize(
    ("call", "unit", "how"), [c[1:4] for c in CASES], ids=[c[0] for c in CASES]
)
def test_function_result_matches_numpy_on_converted_values(call, unit, how):
    got = call(km(A), m(B))
    want = call(A, plain_side(how))
    check(got, want, unit)


@pytest.mark.parametrize(
    ("call", "raw", "unit"), [c[1:4] for c in ALGEBRA], ids=[c[0] for c in ALGEBRA]
)
def test_unit_algebra_result_is_normalised_as_the_scalar(call, raw, unit):
    got = call(km(A), m(B))
    want = call(A, B)
    check(got, want, unit, raw)


def test_meshgrid_keeps_each_axis_unit_without_conversion():
    gx, gy = np.meshgrid(km(A), QuarmelArray([1.0, 2.0], "s"))
    assert str(gx.unit) == str(Quarmel.unit("km")) and str(gy.unit) == str(Quarmel.unit("s"))
    np.testing.assert_array_equal(gy.value, np.meshgrid(A, [1.0, 2.0])[1])


def test_empty_like_keeps_shape_and_unit():
    r = np.empty_like(km(np.ones((2, 3))))
    assert isinstance(r, QuarmelArray) and r.shape == (2, 3)
    assert str(r.unit) == str(Quarmel.unit("km"))


def test_full_reduction_gives_a_quarmel():
    r = np.sum(km(A))
    assert isinstance(r, Quarmel) and float(r) == np.sum(A)


def test_operand_in_the_reference_unit_keeps_its_bits():
    # The conversion km -> km would compute (1000 * v) / 1000; an operand already counted
    # in the reference unit is taken as stored, so stacking an array with itself repeats it.
    values = np.random.default_rng(7).uniform(-1e6, 1e6, 1000)
    r = np.stack([km(values), km(values)])
    np.testing.assert_array_equal(r.value[1], values)


def test_reductions_use_numpys_pairwise_summation():
    values = np.random.default_rng(3).uniform(0.0, 1.0, 10000)
    assert float(np.sum(km(values))) == np.sum(values)
    # A chain of scalar additions rounds differently from NumPy's pairwise summation.
    chain = 0.0
    for v in values:
        chain += v
    assert chain != np.sum(values)


def test_var_of_mixed_units_converts_then_squares():
    r = np.var(np.concatenate([km(A), m(B)]))
    want = normalised("km2")(np.var(np.concatenate([A, B_IN_KM])))
    assert unit_text(r) == str(Quarmel.unit("km2")) and float(r) == want


def test_mixed_sum_converts_then_sums():
    r = np.sum(np.concatenate([km(A), m(B)]))
    assert float(r) == np.sum(np.concatenate([A, B_IN_KM]))


# Calls whose second operand (in seconds) must be converted into km: the engine's message.
MIXED = [c for c in CASES if c[4]]


@pytest.mark.parametrize("call", [c[1] for c in MIXED], ids=[c[0] for c in MIXED])
def test_incompatible_units_raise_the_engine_message(call):
    with pytest.raises(TypeError) as expected:
        Quarmel.unit("s").as_unit("km")
    with pytest.raises(TypeError) as raised:
        call(km(A), QuarmelArray(B, "s"))
    assert str(raised.value) == str(expected.value)


@pytest.mark.parametrize(
    "call",
    [
        lambda x: np.concatenate([x, [1.0, 2.0]]),
        lambda x: np.where(MASK, x, 0.0),
        lambda x: np.clip(x, 0.0, None),
        lambda x: np.append(x, np.ones(2)),
        lambda x: np.interp(x, [0.0, 1.0], x[:2]),
    ],
    ids=["concatenate", "where", "clip", "append", "interp"],
)
def test_plain_number_among_quantities_is_refused_as_the_scalar_refuses(call):
    with pytest.raises(TypeError) as expected:
        Quarmel.unit("km") < 2.0
    with pytest.raises(TypeError) as raised:
        call(km(A))
    assert str(raised.value) == str(expected.value)


def test_plain_numbers_join_a_dimensionless_array():
    r = np.concatenate([QuarmelArray(A), [7.0]])
    assert str(r.unit) == str(Quarmel.empty())
    np.testing.assert_array_equal(r.value, np.concatenate([A, [7.0]]))


def test_non_value_parameters_take_dimensionless_quantities_only():
    np.testing.assert_array_equal(
        np.quantile(km(A), QuarmelArray([0.5])).value, np.quantile(A, [0.5])
    )
    with pytest.raises(TypeError, match=r"\[m\] and \[\] are not compatible"):
        np.take(km(A), QuarmelArray([0.0, 1.0], "m"))


def test_weights_count_in_their_own_unit():
    r = np.average(km(A), weights=QuarmelArray(WEIGHTS, "kg"))
    assert float(r) == np.average(A, weights=WEIGHTS)


@pytest.mark.parametrize("deg", [0, 1, 2])
def test_polyfit_gives_each_coefficient_its_unit(deg):
    x = QuarmelArray(A, "s")
    fit = np.polyfit(x, m(B), deg)
    plain = np.polyfit(A, B, deg)
    assert type(fit) is list and len(fit) == deg + 1
    for i, c in enumerate(fit):
        power = deg - i
        unit = Quarmel.unit("m") / Quarmel.unit("s") ** power if power else Quarmel.unit("m")
        # as_unit raises unless the coefficient has the dimension of m/s**power.
        assert float(c.as_unit(unit)) == float(plain[i])


def test_polyfit_of_columns_gives_arrays_and_of_dimensionless_operands_pure_numbers():
    ys = QuarmelArray(np.stack([B, 2 * B], axis=1), "m")
    fit = np.polyfit(QuarmelArray(A, "s"), ys, 1)
    np.testing.assert_array_equal(fit[0].as_unit("m/s").value, np.polyfit(A, ys.value, 1)[0])
    assert type(fit[1]) is QuarmelArray and str(fit[1].unit) == "1 [m]"
    pure = np.polyfit(QuarmelArray(A), QuarmelArray(B), 1)
    assert [float(c.as_unitless()) for c in pure] == np.polyfit(A, B, 1).tolist()


@pytest.mark.parametrize("kwargs", [{"full": True}, {"cov": True}])
def test_polyfit_refuses_results_whose_elements_need_units_of_their_own(kwargs):
    with pytest.raises(TypeError, match="fit x.value and y.value"):
        np.polyfit(km(A), m(B), 1, **kwargs)


@pytest.mark.parametrize("fill", ["nan", "posinf", "neginf"])
def test_nan_to_num_refuses_a_plain_fill_value_but_nan(fill):
    x = km(A * NANS * np.array([1.0, 1.0, 1.0, -1.0]))
    with pytest.raises(TypeError, match=r"\[\] and \[km\] are not compatible"):
        np.nan_to_num(x, **{fill: 5.0})
    r = np.nan_to_num(x, **{fill: np.nan})
    np.testing.assert_array_equal(r.value, np.nan_to_num(x.value, **{fill: np.nan}))
    r = np.nan_to_num(x, **{fill: 5.0 * Quarmel.unit("m")})
    np.testing.assert_array_equal(r.value, np.nan_to_num(x.value, **{fill: 0.005}))
    # A dimensionless array takes plain fill values as it takes plain operands.
    r = np.nan_to_num(QuarmelArray(NANS), **{fill: 5.0})
    np.testing.assert_array_equal(r.value, np.nan_to_num(NANS, **{fill: 5.0}))


@pytest.mark.parametrize(("function", "q", "plain_q"), [
    (np.percentile, 50 * Quarmel.unit("%"), 50.0),
    (np.percentile, 0.3 * Quarmel.empty(), 30.0),
    (np.percentile, QuarmelArray([10.0, 900.0], "ppm"), [0.001, 0.09]),
    (np.nanpercentile, 25 * Quarmel.unit("%"), 25.0),
    (np.quantile, 50 * Quarmel.unit("%"), 0.5),
    (np.nanquantile, QuarmelArray([10.0, 90.0], "%"), [0.1, 0.9]),
])
def test_a_quantile_given_as_a_quantity_is_read_as_that_quantity(function, q, plain_q):
    r = function(km(B), q)
    expected = function(B, plain_q)
    np.testing.assert_array_equal(np.asarray(r.value if hasattr(r, "value") else float(r)),
                                  expected)


def test_a_dimensional_quantile_is_refused():
    with pytest.raises(TypeError, match="not compatible"):
        np.percentile(km(B), 50 * Quarmel.unit("m"))


def test_isclose_atol_as_a_quantity_is_converted():
    x = km(np.array([1.0, 2.0]))
    y = m(np.array([1000.4, 2001.0]))
    np.testing.assert_array_equal(np.isclose(x, y, rtol=0.0, atol=Quarmel.unit("m") * 0.5),
                                  [True, False])


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda x: np.fft.ifft(x), "no unit rule for numpy.fft.ifft: convert with .value and "
                                   "attach the unit yourself"),
        (lambda x: np.unwrap(x), "no unit rule for numpy.unwrap: convert with .value "
                                   "and attach the unit yourself"),
        (lambda x: np.cumprod(x), "numpy.cumprod: element k would count in the unit"),
        (lambda x: np.fft.fft(x), "numpy.fft.fft: the transform is complex"),
    ],
    ids=["ifft", "unwrap", "cumprod", "fft"],
)
def test_function_without_a_rule_raises_naming_it(call, message):
    with pytest.raises(TypeError) as raised:
        call(km(A))
    assert str(raised.value).startswith(message)


def test_prod_where_is_refused():
    with pytest.raises(TypeError, match="where= is not supported with QuarmelArray"):
        np.prod(km(A), where=MASK)


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda x: np.sum(x, out=np.empty(())), "out= takes a QuarmelArray here"),
        (lambda x: np.argmin(x, out=km(np.empty(()))), "out= takes an ndarray here"),
    ],
    ids=["plain_out_for_a_unit", "quarmel_out_for_indices"],
)
def test_out_of_the_wrong_kind_is_refused(call, message):
    with pytest.raises(TypeError, match=message):
        call(km(A))


@pytest.mark.parametrize(
    ("call", "out_unit", "want"),
    [
        (lambda x, o: np.sum(np.reshape(x, (2, 2)), axis=0, out=o), "m",
         (1000.0 * np.sum(np.reshape(A, (2, 2)), axis=0)) / 1.0),
        (lambda x, o: np.concatenate([x, x], out=o), "km", np.concatenate([A, A])),
        (lambda x, o: np.clip(x, x[1], x[2], out=o), "km", np.clip(A, A[1], A[2])),
        (lambda x, o: np.mean(x, out=o), "m", (1000.0 * np.mean(A)) / 1.0),
    ],
    ids=["sum_axis_into_m", "concatenate", "clip", "mean_broadcast_into_m"],
)
def test_out_quarmel_array_receives_the_result_in_its_unit(call, out_unit, want):
    out = QuarmelArray(np.full(np.shape(want) or (3,), -1.0), out_unit)
    got = call(km(A), out)
    assert got is out
    assert str(out.unit) == str(Quarmel.unit(out_unit))
    np.testing.assert_array_equal(out.value, np.broadcast_to(want, out.shape))


def test_out_in_another_dimension_raises_the_engine_message():
    with pytest.raises(TypeError) as expected:
        Quarmel.unit("km").as_unit("s")
    with pytest.raises(TypeError) as raised:
        np.sum(km(A), out=QuarmelArray(np.empty(()), "s"))
    assert str(raised.value) == str(expected.value)


def test_plain_result_goes_into_a_plain_out():
    out = np.empty((), dtype=np.intp)
    assert np.argmax(km(A), out=out) is out and out == np.argmax(A)


class Other:
    """Another array type with its own protocol."""

    def __array_function__(self, func, types, args, kwargs):
        return "other"


def test_unknown_array_type_gets_not_implemented():
    x = km(A)
    assert x.__array_function__(np.concatenate, (type(x), Other), ([x, Other()],), {}) is (
        NotImplemented
    )
    assert np.concatenate([x, Other()]) == "other"


def test_cyclic_and_deep_sequences_are_refused_not_recursed_forever():
    x = km(A)
    cyclic = [x]
    cyclic.append(cyclic)
    with pytest.raises(TypeError, match="too deep"):
        x.__array_function__(np.concatenate, (type(x),), (cyclic,), {})
    deep = [x]
    for _ in range(200):
        deep = [deep]
    with pytest.raises(TypeError, match="too deep"):
        x.__array_function__(np.concatenate, (type(x),), (deep,), {})


def test_first_use_from_many_threads_at_once():
    # A fresh process: the threads race to build the table of functions.
    code = textwrap.dedent(
        """
        import threading
        import numpy as np
        from quarmel import QuarmelArray
        barrier = threading.Barrier(8)
        results = [None] * 8
        def work(i):
            a = QuarmelArray(np.arange(4.0) + i, "km")
            b = QuarmelArray(np.arange(4.0) * 1000.0, "m")
            barrier.wait()
            for _ in range(200):
                r = np.concatenate([a, b])
            results[i] = float(np.sum(r))
        threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert results == [float(np.sum(np.arange(4.0) + i) + 6.0) for i in range(8)], results
        print("ok")
        """
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0 and out.stdout.strip() == "ok", out.stderr


@pytest.mark.parametrize("reduction", [np.sum, np.max, np.min, np.amax, np.amin])
@pytest.mark.parametrize(
    "values",
    [
        np.array([-0.0]),
        np.array([-0.0, -0.0]),
        np.array([1.0, np.nan, -2.0]),
        np.random.default_rng(5).uniform(-1.0, 1.0, (37, 41)).T,
        np.random.default_rng(6).uniform(-1.0, 1.0, 3001)[::3],
    ],
    ids=["negative_zero", "negative_zeros", "nan", "transposed", "strided"],
)
def test_whole_array_reduction_has_numpys_bits(reduction, values):
    got = reduction(QuarmelArray(values, "km"))
    assert isinstance(got, Quarmel)
    want = reduction(values)
    assert np.float64(float(got)).tobytes() == np.float64(want).tobytes()


@pytest.mark.parametrize(
    "call, items",
    [
        # The protocol is called directly: NumPy's own dispatcher reads the items of a list
        # argument without holding the list's lock, so going through np.concatenate would
        # test NumPy rather than this module.
        (
            lambda shared: QuarmelArray.__array_function__(
                shared[0], np.concatenate, (QuarmelArray,), (shared,), {}
            ),
            lambda x, y: [x, y],
        ),
        (QuarmelArray, lambda x, y: [x[0], y[0]]),
    ],
    ids=["concatenate", "constructor"],
)
def test_threads_share_arrays_and_a_changing_list(call, items):
    # One thread keeps changing a list that the others pass on: each call sees some
    # version of the list, never a freed item; results keep their unit.
    import threading

    x, y = km(A), m(B)
    shared = items(x, y)
    extra = shared[-1]
    barrier = threading.Barrier(4)
    failures = []

    def mutate():
        barrier.wait()
        for _ in range(3000):
            shared.append(extra)
            shared.pop()

    def use():
        barrier.wait()
        for _ in range(500):
            r = call(shared)
            if str(r.unit) != str(Quarmel.unit("km")):
                failures.append(r)
            np.testing.assert_array_equal(np.sum(x).as_number(), np.sum(A))

    threads = [threading.Thread(target=mutate)] + [threading.Thread(target=use) for _ in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert not failures
