"""dask arrays whose chunks are QuarmelArrays, on the local schedulers: every result has the
type, the unit and the bits of the same computation done in memory on QuarmelArrays cut into
the same chunks."""

import pytest

np = pytest.importorskip("numpy", reason="QuarmelArray needs NumPy")
dask = pytest.importorskip("dask")
da = pytest.importorskip("dask.array")

from helpers import assert_same_quantity, pickled_state  # noqa: E402
from quarmel import Quarmel, QuarmelArray  # noqa: E402
from quarmel_integrations import dask as qdask  # noqa: E402

SCHEDULERS = ["sync", "threads"]


@pytest.fixture(params=SCHEDULERS)
def scheduler(request):
    with dask.config.set(scheduler=request.param):
        yield request.param


def values(n, seed=0):
    rng = np.random.default_rng(seed)
    v = rng.standard_normal(n) * 10.0 ** rng.integers(-3, 4, n)
    v[:4] = [-0.0, np.inf, 5e-324, np.nan] if n >= 4 else v[:4]
    return v


def blocks_1d(a, size):
    return [a[i:i + size] for i in range(0, a.shape[0], size)]


def tree(parts, split_every, reduce_keepdims, reduce_last):
    """dask's tree reduction in memory: groups of split_every consecutive partial results are
    concatenated and reduced (keeping the axis) until split_every or fewer are left, which the
    last step reduces."""
    while len(parts) > split_every:
        parts = [reduce_keepdims(np.concatenate(parts[i:i + split_every]))
                 for i in range(0, len(parts), split_every)]
    return reduce_last(np.concatenate(parts))


KM = QuarmelArray(values(1003, 1), "km")
M = QuarmelArray(values(1003, 2), "m")
GRID = QuarmelArray(values(24 * 35, 3).reshape(24, 35), "km/hr")


def test_registration_makes_quarmelarray_a_chunk_type():
    from dask.array.chunk_types import is_valid_chunk_type
    from dask.array.dispatch import concatenate_lookup

    assert is_valid_chunk_type(QuarmelArray)
    assert concatenate_lookup.dispatch(QuarmelArray) is not np.concatenate
    x = da.from_array(KM, chunks=100)
    assert type(x._meta) is QuarmelArray
    assert qdask.unit_of(x) == Quarmel.unit("km")
    assert "chunktype=quarmel.QuarmelArray" in repr(x)
    # dask defers to a registered chunk type instead of handing it back NotImplemented.
    assert type((da.ones(3) * Quarmel.unit("s")).compute()) is QuarmelArray


@pytest.mark.parametrize("chunks", [100, 1003, 7, ((500, 0, 503),)])
def test_from_array_compute_gives_the_array_back(scheduler, chunks):
    x = da.from_array(KM, chunks=chunks)
    assert_same_quantity(x.compute(), KM)
    for block in x.blocks:
        assert type(block.compute()) is QuarmelArray


def test_a_single_chunk_computes_to_a_copy(scheduler):
    a = QuarmelArray(np.arange(5.0), "m")
    result = da.from_array(a, chunks=-1).compute()
    result[0] = 9 * Quarmel.unit("m")
    assert a.value[0] == 0.0


# (dask expression, in-memory expression) on x = KM in 100-element chunks and y = M in chunks
# of 77: element-wise work does not depend on the chunking.
ELEMENTWISE = {
    "as_unit by map_blocks": (lambda x, y: x.map_blocks(lambda b: b.as_unit("m")),
                              lambda x, y: x.as_unit("m")),
    "as_unit helper": (lambda x, y: qdask.as_unit(x, "mi"), lambda x, y: x.as_unit("mi")),
    "km + m": (lambda x, y: x + y, lambda x, y: x + y),
    "m - km": (lambda x, y: y - x, lambda x, y: y - x),
    "km * m": (lambda x, y: x * y, lambda x, y: x * y),
    "km / m": (lambda x, y: x / y, lambda x, y: x / y),
    "km ** 2": (lambda x, y: x ** 2, lambda x, y: x ** 2),
    "-km * 3": (lambda x, y: -x * 3, lambda x, y: -x * 3),
    "km * quantity": (lambda x, y: x * (250 * Quarmel.unit("m/s")),
                      lambda x, y: x * (250 * Quarmel.unit("m/s"))),
    "quantity / km": (lambda x, y: (2 * Quarmel.unit("hr")) / x,
                      lambda x, y: (2 * Quarmel.unit("hr")) / x),
    # dask works out a sum's dtype on plain float64 stand-ins, which a quantity in another
    # unit does not add to: a 0-d QuarmelArray, or map_blocks, carries it.
    "km + 0-d m": (lambda x, y: x + QuarmelArray(250.0, "m"),
                   lambda x, y: x + QuarmelArray(250.0, "m")),
    "km + quantity in map_blocks": (
        lambda x, y: x.map_blocks(lambda b: b + 250 * Quarmel.unit("m")),
        lambda x, y: x + 250 * Quarmel.unit("m")),
    "sqrt(km * m)": (lambda x, y: np.sqrt(x * y), lambda x, y: np.sqrt(x * y)),
    "abs": (lambda x, y: abs(x), lambda x, y: abs(x)),
    "where": (lambda x, y: da.where(x > y, x, y), lambda x, y: np.where(x > y, x, y)),
    "slice": (lambda x, y: x[2:707], lambda x, y: x[2:707]),
    "empty slice": (lambda x, y: x[500:500], lambda x, y: x[500:500]),
    "step slice": (lambda x, y: x[::-3], lambda x, y: x[::-3]),
    "new axis": (lambda x, y: x[None, 3:9], lambda x, y: x[None, 3:9]),
    "ellipsis": (lambda x, y: x[..., None], lambda x, y: x[..., None]),
    "fancy": (lambda x, y: x[[5, 1, 900]], lambda x, y: x[[5, 1, 900]]),
    "concatenate": (lambda x, y: da.concatenate([x, y]), lambda x, y: np.concatenate([x, y])),
    "reshape": (lambda x, y: x[:1000].reshape(10, 100), lambda x, y: x[:1000].reshape(10, 100)),
}


@pytest.mark.parametrize("case", sorted(ELEMENTWISE))
def test_elementwise_and_slicing_match_memory(scheduler, case):
    on_dask, in_memory = ELEMENTWISE[case]
    x = da.from_array(KM, chunks=100)
    y = da.from_array(M, chunks=77)
    result = on_dask(x, y)
    expected = in_memory(KM, M)
    computed = result.compute()
    assert_same_quantity(computed, expected)
    if case != "km + 0-d m":  # dask's meta of that sum is a float64 ndarray
        assert type(result._meta) is QuarmelArray
        assert pickled_state(computed.unit) == pickled_state(result._meta.unit)


def test_zero_size_chunks_are_quarmelarrays(scheduler):
    x = da.from_array(KM, chunks=((500, 0, 503),))
    empty = x.blocks[1].compute()
    assert type(empty) is QuarmelArray and empty.shape == (0,)
    assert pickled_state(empty.unit) == pickled_state(KM.unit)
    assert_same_quantity(x.sum(split_every=8).compute(),
                np.sum(np.concatenate([np.sum(KM[:500], keepdims=True),
                                       np.sum(KM[500:500], keepdims=True),
                                       np.sum(KM[500:], keepdims=True)])))


@pytest.mark.parametrize("chunk", [1, 64, 100, 1003])
@pytest.mark.parametrize("split_every", [2, 4, 32])
def test_sum_is_the_same_chunked_sum_in_memory(scheduler, chunk, split_every):
    finite = QuarmelArray(np.nan_to_num(KM.value, posinf=1.0, nan=2.0), "km")
    x = da.from_array(finite, chunks=chunk)
    parts = [np.sum(b, keepdims=True) for b in blocks_1d(finite, chunk)]
    expected = tree(parts, split_every, lambda c: np.sum(c, keepdims=True), np.sum)
    result = x.sum(split_every=split_every).compute()
    assert_same_quantity(result, expected)
    assert type(x.sum()._meta) is QuarmelArray


def test_sum_of_mixed_units_converts_the_partial_sums(scheduler):
    x = da.from_array(KM[:1000], chunks=250)
    y = da.from_array(M[:1000], chunks=250)
    parts = [np.sum(b, keepdims=True) for b in blocks_1d(KM[:1000] + M[:1000], 250)]
    assert_same_quantity((x + y).sum().compute(), np.sum(np.concatenate(parts)))
    # Sums of two collections in different units add as Quarmels do.
    sx, sy = x.sum().compute(), y.sum().compute()
    assert_same_quantity((x.sum() + y.sum()).compute(), sx + sy)


def test_mean_is_the_chunked_total_over_the_count(scheduler):
    finite = QuarmelArray(np.nan_to_num(KM.value, posinf=1.0, nan=2.0), "km")
    x = da.from_array(finite, chunks=100)
    totals = [np.sum(b, keepdims=True) for b in blocks_1d(finite, 100)]
    total = np.sum(np.concatenate(totals))
    result = x.mean(split_every=16).compute()
    assert_same_quantity(result, total / np.float64(finite.shape[0]))


@pytest.mark.parametrize("axis", [0, 1])
def test_reductions_along_an_axis_keep_the_unit(scheduler, axis):
    x = da.from_array(GRID, chunks=(24, 35))  # one chunk: the same as NumPy on the whole grid
    for name in ["sum", "max", "min"]:
        assert_same_quantity(getattr(x, name)(axis=axis).compute(),
                             getattr(np, name)(GRID, axis=axis))
    assert_same_quantity(x.sum(axis=axis, keepdims=True).compute(), np.sum(GRID, axis=axis,
                                                                    keepdims=True))
    chunked = da.from_array(GRID, chunks=(8, 7))
    blocks = [GRID[i:i + 8] for i in range(0, 24, 8)] if axis == 0 else \
        [GRID[:, j:j + 7] for j in range(0, 35, 7)]
    if axis == 0:
        # Chunks of 7 columns leave each column's sum over its 3 row chunks.
        parts = [np.sum(b, axis=0, keepdims=True) for b in blocks]
        expected = np.sum(np.concatenate(parts, axis=0), axis=0)
        assert_same_quantity(chunked.sum(axis=0, split_every=8).compute(), expected)
    else:
        parts = [np.sum(b, axis=1, keepdims=True) for b in blocks]
        expected = np.sum(np.concatenate(parts, axis=1), axis=1)
        assert_same_quantity(chunked.sum(axis=1, split_every=8).compute(), expected)


def test_min_and_max_are_exact_whatever_the_chunking(scheduler):
    finite = QuarmelArray(np.nan_to_num(KM.value, posinf=1.0, nan=2.0), "km")
    x = da.from_array(finite, chunks=37)
    assert_same_quantity(x.max().compute(), np.max(finite))
    assert_same_quantity(x.min().compute(), np.min(finite))


def test_dot_multiplies_the_units(scheduler):
    # One chunk along the summed axis: each result block is one NumPy product.
    a = QuarmelArray(np.nan_to_num(GRID.value[:, :6], posinf=1.0, nan=2.0), "km/hr")
    b = QuarmelArray(np.nan_to_num(values(6 * 4, 4), posinf=1.0, nan=2.0).reshape(6, 4), "hr")
    x = da.from_array(a, chunks=(8, 6))
    y = da.from_array(b, chunks=(6, 2))
    result = (x @ y).compute()
    assert_same_quantity(result, a @ b)


def test_incompatible_units_raise_the_engine_error(scheduler):
    x = da.from_array(KM, chunks=100)
    s = da.from_array(QuarmelArray(np.ones(1003), "s"), chunks=100)
    with pytest.raises(TypeError, match=r"\[km\] and \[s\] are not compatible"):
        (x + s).compute()


def test_as_number_gives_plain_float64_chunks(scheduler):
    x = da.from_array(KM, chunks=100)
    plain = qdask.as_number(x, "m")
    assert type(plain._meta) is np.ndarray
    result = plain.compute()
    assert type(result) is np.ndarray
    assert np.array_equal(result.view(np.uint64), KM.as_number("m").view(np.uint64))


def test_persist_and_blocks_keep_quarmelarrays(scheduler):
    x = (da.from_array(KM, chunks=100) + da.from_array(M, chunks=100)).persist()
    assert_same_quantity(x.compute(), KM + M)
    assert_same_quantity(x.blocks[3].compute(), (KM + M)[300:400])
