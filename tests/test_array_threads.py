"""QuarmelArray under threads: concurrent readers agree, writers into parts of an array that
others read elsewhere leave exactly what one thread would, concurrent writers into one buffer
never crash nor pair a value with another unit, and NumPy's C API loads once when many
threads make the first array together. scripts/check_tsan_python.sh runs them under
ThreadSanitizer too."""

import threading

import numpy as np
import pytest

from helpers import bits_of, free_threaded, run_python, thread_sanitizer
from quarmel import Quarmel, QuarmelArray

TIMEOUT = 60.0  # seconds; every join below is bounded by it
N_THREADS = 8


def run_threads(target, n=N_THREADS):
    """Runs target(index, barrier) on n threads started together; returns their results and
    re-raises the first error."""
    barrier = threading.Barrier(n, timeout=TIMEOUT)
    results = [None] * n
    errors = []

    def body(i):
        try:
            results[i] = target(i, barrier)
        except BaseException as e:  # noqa: B036 - reported to the test thread
            errors.append(e)

    threads = [threading.Thread(target=body, args=(i,), daemon=True) for i in range(n)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(TIMEOUT)
    assert not any(t.is_alive() for t in threads), "a thread did not finish in time"
    if errors:
        raise errors[0]
    return results


def bits(values):
    return np.ascontiguousarray(values, dtype=np.float64).view(np.uint64).tolist()


def observe(a):
    """Everything a reader computes from one array, as exact bits and texts."""
    other = QuarmelArray(np.linspace(-5, 5, a.size), "m")
    return (
        bits((a + other).value), bits((a * other).value), bits((a / 3).value),
        (a < other).tolist(), (a == Quarmel.unit("km") * 2).tolist(),
        bits(a.as_unit("mi").value), bits(a.as_number("ft")), str(a), str(a[1:7]),
        [str(q) for q in a[:5]], bits((-a).value), bits((a ** 0.5).value),
    )


@pytest.mark.parametrize("n", [64, (1 << 15) + 3])  # short loops, and loops run detached
def test_concurrent_readers_see_identical_results(n):
    values = np.random.default_rng(7).normal(0, 1e3, n)
    a = QuarmelArray(values, "km")
    expected = observe(a)
    before = bits(values)

    def read(_, barrier):
        barrier.wait()
        return [observe(a) for _ in range(3 if n > 1000 else 30)]

    for seen in run_threads(read):
        assert all(s == expected for s in seen)
    assert bits(a.value) == before  # reading never writes


def test_writers_into_parts_of_an_array_that_others_read_elsewhere():
    # Each writer owns a block of the first half of one km array and stores quantities of
    # other units into it, element by element and slice by slice; readers compute with the
    # second half, take its elements and views. No element is written by one thread and
    # read by another: what the threads share is quarmel's (the array object, its unit, the
    # operands' units and what converting between them takes), and each block ends as one
    # thread alone would leave it.
    n, writers = 512, N_THREADS // 2
    half, block = n // 2, n // 2 // writers
    values = np.arange(n, dtype=np.float64) * 0.75
    a = QuarmelArray(values.copy(), "km")
    sources = [Quarmel.unit("m") * 1500, Quarmel.unit("mi") * 2, Quarmel.unit("ft") * 3,
               Quarmel.unit("km") * 0.25]
    slices = [QuarmelArray(np.linspace(1, 2, 8), "m"), QuarmelArray(np.full(8, 0.5), "mi")]
    rounds = 200 if free_threaded() else 60

    def write(w, target):
        for r in range(rounds):
            k = w * block + (r * 5) % block
            target[k] = sources[(r + w) % len(sources)]
            start = w * block + (r * 3) % (block - 8)
            target[start:start + 8] = slices[(r + w) % len(slices)]

    expected_written = QuarmelArray(values.copy(), "km")
    for w in range(writers):
        write(w, expected_written)
    other = QuarmelArray(np.linspace(-5, 5, half), "m")

    def read(b):
        rest = b[half:]
        return (bits((rest + other).value), bits((rest * other).value), (rest < other).tolist(),
                bits(rest.as_number("mi")), str(b[half + 3]), bits(b[half + 7:half + 40].value),
                str(rest.unit))

    expected_read = read(a)

    def work(i, barrier):
        barrier.wait()
        if i < writers:
            write(i, a)
            return None
        return [read(a) for _ in range(rounds // 10)]

    for seen in run_threads(work):
        assert seen is None or all(s == expected_read for s in seen)
    assert bits(a.value) == bits(expected_written.value)
    assert str(a.unit) == str(Quarmel.unit("km"))


@pytest.mark.skipif(thread_sanitizer(), reason="the writers' race on the values is the program's "
                    "own (docs/arrays.md), which ThreadSanitizer rightly reports")
def test_concurrent_assignment_never_pairs_values_with_another_unit():
    # Writers store quantities of several units into one km array while readers take elements
    # and views. The interleaving of writes is the program's own race, as in NumPy; but every
    # element read is one of the values some writer converted into km, in km.
    n = 256
    a = QuarmelArray(np.zeros(n), "km")
    sources = [Quarmel.unit("m") * 1500, Quarmel.unit("mi") * 2, Quarmel.unit("ft") * 3,
               Quarmel.unit("km") * 0.25]
    slices = [QuarmelArray(np.full(16, 7.0), "m"), QuarmelArray(np.full(16, 0.5), "mi")]
    allowed = {bits_of(0.0)} | {bits_of(q.as_number("km")) for q in sources}
    allowed |= {bits_of(v) for s in slices for v in s.as_number("km")}
    km_state = Quarmel.unit("km").__reduce__()[1][0][3:]
    rounds = 400 if free_threaded() else 150

    def work(i, barrier):
        barrier.wait()
        seen = set()
        for r in range(rounds):
            if i % 2 == 0:
                k = (r * 7 + i) % n
                a[k] = sources[(r + i) % len(sources)]
                start = (r * 16 + i) % (n - 16)
                a[start:start + 16] = slices[(r + i) % len(slices)]
            else:
                e = a[(r * 13 + i) % n]
                state = e.__reduce__()[1][0]
                assert state[3:] == km_state
                seen.add(state[2])
                view = a[r % 32: r % 32 + 64]
                assert view.unit.__reduce__()[1][0][3:] == km_state
                seen.update(bits(view.value))
        return seen

    for seen in run_threads(work):
        if seen is not None:
            assert seen <= allowed, sorted(seen - allowed)[:5]
    assert set(bits(a.value)) <= allowed


def test_views_made_while_other_threads_compute_keep_their_unit():
    a = QuarmelArray(np.arange(1000.0), "degC")

    def work(i, barrier):
        barrier.wait()
        out = []
        for r in range(50):
            if i % 2:
                out.append(str((a[r:r + 3] + Quarmel.unit("K") * 1).unit))
            else:
                out.append(str(a.as_unit("degF")[r:r + 2].unit))
        return set(out)

    results = run_threads(work)
    assert set().union(*results[1::2]) == {str(Quarmel.unit("degC"))}
    assert set().union(*results[0::2]) == {str(Quarmel.unit("degF"))}


FIRST_ARRAY_RACE = """
import sys, threading
import quarmel
assert "numpy" not in sys.modules
barrier = threading.Barrier(8, timeout=60)
results, errors = [None] * 8, []

def make(i):
    try:
        barrier.wait()
        a = quarmel.QuarmelArray([float(i), 2.0], "km") * 2
        results[i] = (type(a).__name__, a.value.tolist(), str(a))
    except BaseException as e:
        errors.append(repr(e))

threads = [threading.Thread(target=make, args=(i,)) for i in range(8)]
for t in threads: t.start()
for t in threads: t.join(60)
assert not any(t.is_alive() for t in threads), "stuck"
assert not errors, errors
import numpy as np
for i, r in enumerate(results):
    assert r == ("QuarmelArray", [2.0 * i, 4.0], f"{np.array([2.0 * i, 4.0])} [km]"), r
print("ok")
"""


# Three tries at the interleaving that would load it twice; ThreadSanitizer needs no lucky
# interleaving to see a load that is not published safely, and one try there is enough.
@pytest.mark.parametrize("attempt", range(1 if thread_sanitizer() else 3))
def test_many_threads_making_the_first_array_load_numpy_once(attempt):
    # A fresh interpreter each time: the race is over the first load of NumPy's C API.
    assert run_python(FIRST_ARRAY_RACE, timeout=180).strip() == "ok"
