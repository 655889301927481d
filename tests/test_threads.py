"""The per-object borrow flag under threads: refusals never wait, results are never torn."""

import copy
import gc
import math
import pickle
import subprocess
import sys
import threading
import time

import pytest

from conftest import LogQuarmel, Quarmel, notes_of, qty, snapshot

TIMEOUT = 30.0  # seconds; every wait below is bounded by it

SHARED_HELD = "Already borrowed"  # exclusive access refused
EXCLUSIVE_HELD = "Already mutably borrowed"  # shared access refused


class BlockingOperand:
    """Not coercible, so a method holding its object calls str() on it; str() blocks until told."""

    def __init__(self):
        self.entered = threading.Event()
        self.release = threading.Event()

    def __str__(self):
        self.entered.set()
        self.release.wait(TIMEOUT)
        return "blocking operand"


def start(target, *args):
    result = {}

    def run():
        try:
            result["value"] = target(*args)
        except BaseException as e:  # noqa: B036 - reported to the test thread
            result["error"] = e

    t = threading.Thread(target=run, daemon=True)
    t.start()
    return t, result


def expect_refusal(call, message):
    with pytest.raises(RuntimeError) as info:
        call()
    assert str(info.value) == message
    assert type(info.value) is RuntimeError


EXCLUSIVE_CALLS = [
    ("simplify_inplace", lambda q: q.simplify_inplace()),
    ("str", str),
    ("repr", repr),
    ("latex", lambda q: q.latex()),
    ("descriptive", lambda q: q.descriptive()),
    ("round", round),
    ("round ndigits", lambda q: round(q, 2)),
    ("round_sfig", lambda q: q.round_sfig(2)),
    ("format", lambda q: format(q, ".2f")),
]

SHARED_CALLS = [
    ("float", float, 1.0),
    ("int", int, 1),
    ("bool", bool, True),
    ("as_number", lambda q: q.as_number(), 1.0),
    ("as_unitless", lambda q: q.as_unitless(), 1 / 0.3048),
    ("as_unit self", lambda q: float(q.as_unit(q)), 1.0),
    ("eq self", lambda q: q == q, True),
    ("add self", lambda q: float(q + q), 2 / 0.3048),
    ("simplify", lambda q: float(q.simplify()), 1 / 0.3048),
    ("log", lambda q: q.log(), math.log(1 / 0.3048)),
    ("pickle", lambda q: float(pickle.loads(pickle.dumps(q))), 1.0),
    ("copy", lambda q: float(copy.copy(q)), 1.0),
    ("deepcopy", lambda q: float(copy.deepcopy(q)), 1.0),
]


def test_exclusive_access_is_refused_while_another_thread_holds_shared_access():
    q = Quarmel.unit("m/ft")
    before = snapshot(q)
    blocker = BlockingOperand()
    holder, outcome = start(q.as_unit, blocker)
    try:
        assert blocker.entered.wait(TIMEOUT), "the holding method never reached the operand"
        for _, call in EXCLUSIVE_CALLS:
            expect_refusal(lambda: call(q), SHARED_HELD)  # noqa: B023 - called at once
        # Shared access is still granted next to the other shared holder.
        for name, call, expected in SHARED_CALLS:
            assert call(q) == pytest.approx(expected, rel=1e-15), name
        assert snapshot(q) == before
    finally:
        blocker.release.set()
        holder.join(TIMEOUT)
    assert not holder.is_alive()
    error = outcome.get("error")
    assert type(error) is TypeError
    assert str(error) == "blocking operand cannot be coerced into a unit"
    assert notes_of(error) == ["while processing 'other'"]
    # Every access was released: exclusive access works again.
    assert q.simplify_inplace() is None
    assert float(q) == 1 / 0.3048


def test_arguments_are_matched_before_access_and_converted_after_it():
    q = qty(2, "m")
    blocker = BlockingOperand()
    holder, _ = start(q.as_unit, blocker)
    try:
        assert blocker.entered.wait(TIMEOUT)
        # Arity first: the refusal is not reached.
        with pytest.raises(TypeError) as info:
            q.round_sfig()
        assert "missing 1 required positional argument: 'n_sig_figs'" in str(info.value)
        with pytest.raises(TypeError):
            q.simplify_inplace(1)
        # Access before conversion: the bad argument is never looked at.
        expect_refusal(lambda: q.round_sfig("two"), SHARED_HELD)
        expect_refusal(lambda: round(q, 2**40), SHARED_HELD)
    finally:
        blocker.release.set()
        holder.join(TIMEOUT)
    assert not holder.is_alive()


def test_operand_held_shared_by_a_method_of_another_object_is_still_readable():
    q = qty(2, "m")
    other = qty(1, "s")
    blocker = BlockingOperand()
    holder, outcome = start(other.as_unit, blocker)
    try:
        assert blocker.entered.wait(TIMEOUT)
        assert str(q / other) == "2 [m/s]"  # copying `other` needs shared access only
        expect_refusal(lambda: str(other), SHARED_HELD)
    finally:
        blocker.release.set()
        holder.join(TIMEOUT)
    assert not holder.is_alive()
    assert type(outcome.get("error")) is TypeError


def test_reentrant_use_from_the_operands_str_on_one_thread():
    q = Quarmel.unit("m/ft")
    seen = {}

    class Reentrant:
        def __str__(self):
            for name, call in EXCLUSIVE_CALLS:
                try:
                    call(q)
                except RuntimeError as e:
                    seen[name] = str(e)
            seen["float"] = float(q)  # shared access next to the caller's shared access
            seen["sum"] = float(q + q)
            return "reentrant operand"

    with pytest.raises(TypeError) as info:
        q.as_unit(Reentrant())
    assert str(info.value) == "reentrant operand cannot be coerced into a unit"
    assert seen == {**{name: SHARED_HELD for name, _ in EXCLUSIVE_CALLS},
                    "float": 1.0, "sum": 2 / 0.3048}
    assert float(q) == 1.0  # no refused in-place method changed it


def test_reentrant_str_raising_the_refusal_is_reported_as_unraisable(unraisable):
    q = Quarmel.unit("m")

    class Reentrant:
        def __str__(self):
            return str(q)  # refused: the caller holds q shared

    with pytest.raises(TypeError) as info:
        q.as_unit(Reentrant())
    assert str(info.value) == "<unprintable Reentrant object> cannot be coerced into a unit"
    assert len(unraisable) == 1
    assert unraisable[0][0] is RuntimeError and str(unraisable[0][1]) == SHARED_HELD


def slow_to_print():
    # Several interchangeable units make str() run the full simplification, during which the
    # object is held exclusively.
    return Quarmel.unit("m5.ft5")


# With an interpreter lock, a method that holds an object exclusively never lets another
# Python thread run before it lets go, so these collisions can only happen without the lock.
needs_free_threading = pytest.mark.skipif(
    getattr(sys, "_is_gil_enabled", lambda: True)(),
    reason="the interpreter lock keeps other threads out while an object is held exclusively")


def race_against_exclusive_holder(q, probe, wanted, seconds=10.0):
    """Run str(q) in a loop on one thread and `probe` on another until the probe is refused
    with `wanted`; return the refusal messages seen, or None when no collision happened."""
    stop = threading.Event()
    barrier = threading.Barrier(2)
    printed = []

    def printer():
        barrier.wait(TIMEOUT)
        while not stop.is_set():
            try:
                printed.append(str(q))
            except RuntimeError as e:  # the probe may hold it for a moment
                printed.append(str(e))

    t = threading.Thread(target=printer, daemon=True)
    t.start()
    barrier.wait(TIMEOUT)
    messages = set()
    deadline = time.monotonic() + seconds
    try:
        while time.monotonic() < deadline:
            try:
                probe(q)
            except RuntimeError as e:
                messages.add(str(e))
                if str(e) == wanted:
                    break
            # Give way: with an interpreter lock, a probe that never waits can fall into step
            # with the printer so that each only runs while the other is outside its borrow.
            time.sleep(0.0002)
    finally:
        stop.set()
        t.join(TIMEOUT)
    assert not t.is_alive()
    assert set(printed) <= {"1 [ft5.m5]", SHARED_HELD}
    return messages if wanted in messages else None


@needs_free_threading
@pytest.mark.parametrize("probe", [float, bool, lambda q: q.as_number("m5.ft5"), lambda q: q == q,
                                   lambda q: q.as_base_units(), pickle.dumps, copy.copy,
                                   lambda q: q.unit, lambda q: q.value, lambda q: q.kind,
                                   lambda q: q.to_compact()],
                         ids=["float", "bool", "as_number", "eq", "as_base_units", "pickle",
                              "copy", "unit", "value", "kind", "to_compact"])
def test_shared_access_is_refused_while_another_thread_prints(probe):
    q = slow_to_print()
    messages = race_against_exclusive_holder(q, probe, EXCLUSIVE_HELD)
    if messages is None:
        pytest.skip("no collision with the printing thread within the time bound; there is no "
                    "deterministic way to hold an object exclusively from Python")
    assert messages <= {EXCLUSIVE_HELD}


@needs_free_threading
def test_second_exclusive_access_is_refused_while_another_thread_prints():
    q = slow_to_print()
    messages = race_against_exclusive_holder(q, lambda x: x.simplify_inplace(), SHARED_HELD)
    if messages is None:
        pytest.skip("no collision with the printing thread within the time bound")
    assert messages == {SHARED_HELD}


def exact(result):
    """A result as something compared exactly: the raw value's bits and the printed form."""
    if isinstance(result, (Quarmel, LogQuarmel)):
        raw = float(result) if isinstance(result, Quarmel) else result.as_number()
        return type(result).__name__, raw.hex(), str(result)
    if isinstance(result, float):
        return "float", result.hex()
    return type(result).__name__, result


# Operators and comparisons with the printed quantity on either side. Each must give its
# exact single-threaded result or the refusal, never a TypeError from the interpreter (an
# operand skipped), a result with the roles swapped, or an identity comparison.
OPERAND_PROBES = {
    "x*2": lambda x, y: x * 2,
    "2*x": lambda x, y: 2 * x,
    "x+y": lambda x, y: x + y,
    "y+x": lambda x, y: y + x,
    "y-x": lambda x, y: y - x,
    "y/x": lambda x, y: y / x,
    "x**2": lambda x, y: x ** 2,
    "2**x": lambda x, y: 2 ** (x / x),
    "x==y": lambda x, y: x == y,
    "y==x": lambda x, y: y == x,
    "x!=y": lambda x, y: x != y,
    "y<x": lambda x, y: y < x,
    "log*x": lambda x, y: LogQuarmel.unit("dB") * x,
    "x*log": lambda x, y: x * LogQuarmel.unit("dB"),
}


@needs_free_threading
@pytest.mark.parametrize("probe", OPERAND_PROBES.values(), ids=OPERAND_PROBES.keys())
def test_operator_refuses_an_operand_held_exclusively(probe):
    q = slow_to_print()
    other = Quarmel.unit("m5.m5")
    expected = exact(probe(q, other))

    def check(x):
        # Checked without printing the operand, which would take it exclusively itself.
        assert exact(probe(x, other)) == expected

    if race_against_exclusive_holder(q, check, EXCLUSIVE_HELD) is None:
        pytest.skip("no collision with the printing thread within the time bound")


def test_many_threads_on_shared_objects_give_correct_results_or_refusals():
    a = qty(1500, "m")
    b = qty(2, "km")
    c = slow_to_print()
    n_threads, rounds = 8, 150
    barrier = threading.Barrier(n_threads)
    refusals = {SHARED_HELD, EXCLUSIVE_HELD}

    # name, call and expected result; a held operand may only cause the refusal
    ops = [
        ("a+b", lambda: float(a + b), 3500.0),
        ("b-a", lambda: float(b - a), 0.5),
        ("a*b", lambda: float(a * b), 3000.0),
        ("a/c", lambda: str(a / c), None),
        ("str a", lambda: str(a), "1500 [m]"),
        ("repr b", lambda: repr(b), "2 [km]"),
        ("str c", lambda: str(c), "1 [ft5.m5]"),
        ("latex a", lambda: a.latex(), "1500~\\mathrm{m}"),
        ("inplace a", lambda: a.simplify_inplace(), None),
        ("inplace c", lambda: c.simplify_inplace(), None),
        ("float a", lambda: float(a), 1500.0),
        ("a<b", lambda: a < b, True),
        ("a==b", lambda: a == b, False),
        ("a in km", lambda: a.as_number("km"), 1.5),
        ("a as b", lambda: float(a.as_unit(b)), 1.5),
        ("round a", lambda: float(round(a, -2)), 1500.0),
        ("sfig b", lambda: float(b.round_sfig(1)), 2.0),
        ("simplify c", lambda: float(c.simplify()), 1.0),
    ]
    problems = []
    counts = {"ok": 0, "refused": 0}
    lock = threading.Lock()

    def worker(seed):
        barrier.wait(TIMEOUT)
        for i in range(rounds):
            name, call, expected = ops[(seed * 7 + i) % len(ops)]
            try:
                result = call()
            except RuntimeError as e:
                with lock:
                    if str(e) in refusals:
                        counts["refused"] += 1
                    else:
                        problems.append((name, repr(e)))
                continue
            except Exception as e:  # noqa: BLE001 - every failure is examined
                with lock:
                    problems.append((name, repr(e)))
                continue
            with lock:
                if expected is not None and result != expected:
                    problems.append((name, f"wrong result {result!r}"))
                else:
                    counts["ok"] += 1

    threads = [threading.Thread(target=worker, args=(s,), daemon=True) for s in range(n_threads)]
    for t in threads:
        t.start()
    deadline = time.monotonic() + 120
    for t in threads:
        t.join(max(0.0, deadline - time.monotonic()))
    assert not any(t.is_alive() for t in threads), "threads did not finish in time"
    assert problems == []
    assert sum(counts.values()) == n_threads * rounds
    assert counts["ok"] > 0
    # The objects survive intact.
    assert str(a) == "1500 [m]" and str(b) == "2 [km]" and str(c) == "1 [ft5.m5]"


def stress_operations():
    """Named calls on objects shared by every thread; some take their objects exclusively."""
    a = Quarmel.unit("m5.ft5")  # printing runs the full simplification
    b = Quarmel.unit("m5.m5")
    c = qty(1500, "m")
    d = qty(2, "km")
    la = 3 * LogQuarmel.unit("dB")
    lb = LogQuarmel.unit("B")
    neper = LogQuarmel.unit("Np")
    calls = {
        "a+b": lambda: a + b, "b+a": lambda: b + a, "a-b": lambda: a - b, "b-a": lambda: b - a,
        "a*b": lambda: a * b, "a/b": lambda: a / b, "b/a": lambda: b / a, "a**2": lambda: a ** 2,
        "2*a": lambda: 2 * a, "a*2": lambda: a * 2, "-a": lambda: -a, "abs a": lambda: abs(a),
        "c+d": lambda: c + d, "d-c": lambda: d - c, "c<d": lambda: c < d, "c==d": lambda: c == d,
        "a==a2": lambda: a == a * 1, "c!=d": lambda: c != d, "d>=c": lambda: d >= c,
        "str a": lambda: str(a), "repr c": lambda: repr(c), "latex a": lambda: a.latex(),
        "words d": lambda: d.descriptive(), "inplace a": lambda: a.simplify_inplace(),
        "simplify a": lambda: a.simplify(), "a as b": lambda: a.as_unit(b),
        "c in km": lambda: c.as_number("km"), "round c": lambda: round(c, -2),
        "sfig d": lambda: d.round_sfig(1), "float a": lambda: float(a),
        "la+lb": lambda: la + lb, "lb+la": lambda: lb + la, "la-lb": lambda: la - lb,
        "la*2": lambda: la * 2, "2*la": lambda: 2 * la, "la*lb": lambda: la * lb,
        "a*la": lambda: a * la, "la*a": lambda: la * a, "la==lb": lambda: la == lb,
        "la<lb": lambda: la < lb, "str la": lambda: str(la), "la in Np": lambda: la.as_unit(neper),
        "a.unit": lambda: a.unit, "c.value": lambda: c.value, "d.kind": lambda: d.kind,
        "a dims": lambda: a.dimensionality, "c ok d": lambda: c.is_compatible(d),
        "c==la": lambda: c == la, "a!=c": lambda: a != c, "0+c": lambda: 0 + c,
        "d-0": lambda: d - 0.0, "sum": lambda: sum([c, d]), "compact c": lambda: c.to_compact(),
        "parse": lambda: Quarmel.parse("55 mi/hr"), "N m": lambda: c * "N m",
    }
    return [a, b, c, d, la, lb, neper], calls


def test_stress_every_result_is_exact_or_refused():
    objects, calls = stress_operations()
    for o in objects:
        str(o)  # printing normalises in place once; after that every call is repeatable
    expected = {name: exact(call()) for name, call in calls.items()}
    names = list(calls)
    n_threads = 8
    seconds = 6.0 if not getattr(sys, "_is_gil_enabled", lambda: True)() else 1.0
    barrier = threading.Barrier(n_threads)
    problems, lock = [], threading.Lock()
    counts = [[0, 0] for _ in range(n_threads)]  # [exact, refused] per thread

    def worker(index):
        barrier.wait(TIMEOUT)
        deadline = time.monotonic() + seconds
        i = index
        while time.monotonic() < deadline and not problems:
            name = names[i % len(names)]
            i += 3 + index  # each thread walks the calls in its own order
            try:
                got = exact(calls[name]())
            except RuntimeError as e:
                if str(e) in (SHARED_HELD, EXCLUSIVE_HELD):
                    counts[index][1] += 1
                    continue
                got = repr(e)
            except Exception as e:  # noqa: BLE001 - every failure is a problem here
                got = repr(e)
            if got != expected[name]:
                with lock:
                    problems.append((name, got, expected[name]))
            else:
                counts[index][0] += 1

    threads = [threading.Thread(target=worker, args=(i,), daemon=True) for i in range(n_threads)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(seconds + TIMEOUT)
    assert not any(t.is_alive() for t in threads), "threads did not finish in time"
    assert problems == []
    assert all(done > 0 for done, _ in counts)
    # Nothing changed the shared objects.
    assert {name: exact(call()) for name, call in calls.items()} == expected


def test_instances_cached_by_a_thread_are_freed_when_it_ends():
    """Each thread keeps some released quantities for reuse; its end must free them."""

    def work():
        unit = Quarmel.unit("m")
        made = [unit * i for i in range(100)]
        assert float(made[-1]) == 99.0
        del made  # more releases than one thread's cache keeps

    def run(n_threads):
        for _ in range(n_threads):
            t = threading.Thread(target=work)
            t.start()
            t.join(TIMEOUT)

    run(20)  # warm up whatever the interpreter itself keeps per thread
    gc.collect()
    before = sys.getallocatedblocks()
    run(200)
    gc.collect()
    # Caches left behind would hold about 200 x 32 blocks.
    assert sys.getallocatedblocks() - before < 500


def test_reused_instances_start_fresh():
    """An instance handed out again carries nothing of its previous life."""
    for _ in range(3):
        dead = [Quarmel.custom(f"thing{i}", f"th{i}", Quarmel.unit("m") ** 0.5) for i in range(64)]
        dead += [qty(7, "km/hr") ** 3 for _ in range(64)]
        del dead
        fresh = [2 * Quarmel.unit("s") for _ in range(128)]
        assert {str(q) for q in fresh} == {"2 [s]"}
        assert all(q.simplify_inplace() is None for q in fresh)  # borrow flags all free
        logs = [LogQuarmel.unit("Np") * 2 for _ in range(64)]
        assert {str(q) for q in logs} == {"2 [Np]"}
# A daemon thread inside a search that released the interpreter lock while the main
# thread leaves: the interpreter finalises, and a thread that asks for the lock back then
# is ended by unwinding its stack (or parked, on newer versions). The finaliser that sleeps
# keeps finalisation going long enough for the search to end and ask; before the lock was
# taken back where an unwind can pass, this ended in std::terminate (SIGABRT, status 134).
EXIT_SCRIPT = """
import gc, threading, time
from quarmel import Quarmel

# Three units of fractional length whose large exponents nearly cancel: the sums of their
# dimensions round at the size of the terms, so the search's goal misses its target and
# the search runs out its budget on helper threads, with the interpreter lock released.
m, n = Quarmel.unit("m"), 90000
a, b, c = (Quarmel.custom(f"u{{i}}", f"u{{i}}", m ** f) for i, f in enumerate((0.1, 0.2, 0.3)))
q = a ** n * b ** (n + 1) / c ** n

def spin():
    while True:
        {operation}

class SlowFinalizer:
    def __init__(self):
        self.sleep, self.me = time.sleep, self  # a cycle, collected during finalisation
    def __del__(self):
        self.sleep(0.3)

gc.disable()
SlowFinalizer()
threading.Thread(target=spin, daemon=True).start()
# A refused access proves that the spinning thread is inside the search with the lock
# released: with the lock held it could not be holding the object while this runs.
deadline = time.monotonic() + 20
while time.monotonic() < deadline:
    try:
        {probe}
    except RuntimeError:
        print("left during a search", flush=True)
        break
"""


@pytest.mark.parametrize("operation, probe", [
    ("str(q)", "q.as_number()"),
    ("repr(q)", "q.as_number()"),
    ("q.simplify_inplace()", "q.as_number()"),
    ("q.simplify()", "round(q)"),
], ids=["str", "repr", "simplify_inplace", "simplify"])
def test_interpreter_exit_during_a_search_that_released_the_lock_is_clean(operation, probe):
    script = EXIT_SCRIPT.format(operation=operation, probe=probe)
    for _ in range(2):
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                              timeout=60)
        if "left during a search" not in done.stdout:
            pytest.skip("the search never turned to helper threads (one core?)")
        assert done.returncode == 0, (
            f"exit status {done.returncode}"
            f"{f' (signal {-done.returncode})' if done.returncode < 0 else ''}: {done.stderr}")
        assert "terminate called" not in done.stderr
