"""A dask.distributed cluster of two worker processes on the loopback interface: sums,
conversions and mixed-unit arithmetic over a chunked array of 10**7 quantities give, bit for
bit, what the same chunked computation gives in memory."""

import concurrent.futures
import os
import warnings

import pytest

np = pytest.importorskip("numpy", reason="QuarmelArray needs NumPy")
dask = pytest.importorskip("dask")
da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")

from helpers import assert_same_quantity  # noqa: E402
from quarmel import Quarmel, QuarmelArray  # noqa: E402
from quarmel_integrations import dask as qdask  # noqa: E402

pytestmark = pytest.mark.cluster

N = 10**7
CHUNK = 10**6
SPLIT_EVERY = 4
START_TIMEOUT = 60  # seconds, for the cluster to start or stop
COMPUTE_TIMEOUT = 60  # seconds, for each computation


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
        dashboard_address=None, worker_dashboard_address=None, timeout=START_TIMEOUT)
    try:
        c = distributed.Client(cluster, timeout=START_TIMEOUT)
        try:
            c.wait_for_workers(2, timeout=START_TIMEOUT)
            qdask.setup_workers(c)
            yield c
        finally:
            c.close(timeout=START_TIMEOUT)
    finally:
        cluster.close(timeout=START_TIMEOUT)


def compute(client, collection):
    future = client.compute(collection)
    try:
        return future.result(timeout=COMPUTE_TIMEOUT)
    except (TimeoutError, concurrent.futures.TimeoutError):
        future.cancel()
        raise


def chunked_sum(a):
    """dask's tree sum in memory: per-chunk sums, then groups of SPLIT_EVERY summed until
    SPLIT_EVERY or fewer are left for the last sum."""
    parts = [np.sum(a[i:i + CHUNK], keepdims=True) for i in range(0, a.shape[0], CHUNK)]
    while len(parts) > SPLIT_EVERY:
        parts = [np.sum(np.concatenate(parts[i:i + SPLIT_EVERY]), keepdims=True)
                 for i in range(0, len(parts), SPLIT_EVERY)]
    return np.sum(np.concatenate(parts))


def plain(seed, scale):
    """10**7 float64 values made chunk by chunk where the chunks live (on the workers)."""
    return da.random.default_rng(seed).standard_normal(N, chunks=CHUNK) * scale


@pytest.fixture(scope="module")
def data():
    """The same values twice: as dask arrays of QuarmelArray chunks made on the workers, and
    in memory here (dask's random chunks depend on the seed and the chunking only)."""
    px, py = plain(1, 1e3), plain(2, 1e6)
    x = px.map_blocks(QuarmelArray, "km", dtype=np.float64)
    y = py.map_blocks(QuarmelArray, "m", dtype=np.float64)
    km = QuarmelArray(px.compute(scheduler="sync"), "km")
    m = QuarmelArray(py.compute(scheduler="sync"), "m")
    return x, y, km, m


# (dask computation, in-memory computation) on x (km) and y (m), both in chunks of 10**6.
CASES = {
    "sum": (lambda x, y: x.sum(split_every=SPLIT_EVERY), lambda x, y: chunked_sum(x)),
    "mean": (lambda x, y: x.mean(split_every=SPLIT_EVERY),
             lambda x, y: chunked_sum(x) / np.float64(N)),
    "as_unit": (lambda x, y: qdask.as_unit(x, "mi"), lambda x, y: x.as_unit("mi")),
    "as_unit in map_blocks": (lambda x, y: y.map_blocks(lambda b: b.as_unit("km")),
                              lambda x, y: y.as_unit("km")),
    "km + m": (lambda x, y: x + y, lambda x, y: x + y),
    "m * km / s": (lambda x, y: y * x / Quarmel.unit("s"), lambda x, y: y * x / Quarmel.unit("s")),
    "sum of km + m": (lambda x, y: (x + y).sum(split_every=SPLIT_EVERY),
                      lambda x, y: chunked_sum(x + y)),
    "sum of m in km / hr": (
        lambda x, y: (qdask.as_unit(y, "km") / Quarmel.unit("hr")).sum(split_every=SPLIT_EVERY),
        lambda x, y: chunked_sum(y.as_unit("km") / Quarmel.unit("hr"))),
}


@pytest.mark.parametrize("case", list(CASES))
def test_cluster_matches_memory_bit_for_bit(client, data, case):
    x, y, km, m = data
    on_cluster, in_memory = CASES[case]
    assert_same_quantity(compute(client, on_cluster(x, y)), in_memory(km, m))


def test_an_array_sent_from_here_comes_back_the_same(client, data):
    _, _, km, _ = data
    x = da.from_array(km[:2 * CHUNK], chunks=CHUNK)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)  # dask's advice against large graphs
        assert_same_quantity(compute(client, x.sum()),
                    np.sum(np.concatenate([np.sum(km[:CHUNK], keepdims=True),
                                           np.sum(km[CHUNK:2 * CHUNK], keepdims=True)])))
        assert_same_quantity(compute(client, x[CHUNK - 3:CHUNK + 2]), km[CHUNK - 3:CHUNK + 2])
        assert_same_quantity(compute(client, x[5:5]), km[5:5])


def test_the_work_ran_in_the_worker_processes(client):
    pids = client.run(os.getpid)
    assert len(pids) == 2 and os.getpid() not in pids.values()
    x = da.from_array(QuarmelArray(np.arange(4.0), "s"), chunks=1)
    ran = compute(client, x.map_blocks(lambda b: QuarmelArray([float(os.getpid())], "s")))
    assert type(ran) is QuarmelArray
    assert set(ran.value.tolist()) <= {float(p) for p in pids.values()}
