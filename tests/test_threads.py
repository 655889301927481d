"""The per-object borrow flag under threads: refusals never wait, results are never torn."""

import math
import subprocess
import sys
import threading
import time

import pytest

from conftest import Quarmel, notes_of, qty, snapshot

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
]

SHARED_CALLS = [
    ("float", float, 1.0),
    ("int", int, 1),
    ("as_number", lambda q: q.as_number(), 1.0),
    ("as_unitless", lambda q: q.as_unitless(), 1 / 0.3048),
    ("as_unit self", lambda q: float(q.as_unit(q)), 1.0),
    ("eq self", lambda q: q == q, True),
    ("add self", lambda q: float(q + q), 2 / 0.3048),
    ("simplify", lambda q: float(q.simplify()), 1 / 0.3048),
    ("log", lambda q: q.log(), math.log(1 / 0.3048)),
]


def test_exclusive_access_is_refused_while_another_thread_holds_shared_access():
    q = Quarmel.unit("m/ft")
    before = snapshot(q)
    blocker = BlockingOperand()
    holder, outcome = start(q.as_unit, blocker)
    try:
        assert blocker.entered.wait(TIMEOUT), "the holding method never reached the operand"
        for _, call in EXCLUSIVE_CALLS:
            expect_refusal(lambda: call(q), SHARED_HELD)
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
@pytest.mark.parametrize("probe", [float, lambda q: q.as_number("m5.ft5"), lambda q: q == q,
                                   lambda q: q.as_base_units()],
                         ids=["float", "as_number", "eq", "as_base_units"])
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


@needs_free_threading
def test_operator_skips_an_operand_held_exclusively():
    q = slow_to_print()
    outcomes = set()

    def probe(x):
        try:
            r = x * 2
        except TypeError as e:
            assert "unsupported operand" in str(e)
            outcomes.add("skipped")
            raise RuntimeError(EXCLUSIVE_HELD) from None
        # Checked without printing, which would take the object exclusively itself.
        assert float(r) == 2.0 and r.as_number("m5.ft5") == 2.0

    if race_against_exclusive_holder(q, probe, EXCLUSIVE_HELD) is None:
        pytest.skip("no collision with the printing thread within the time bound")
    assert outcomes == {"skipped"}


def test_many_threads_on_shared_objects_give_correct_results_or_refusals():
    a = qty(1500, "m")
    b = qty(2, "km")
    c = slow_to_print()
    n_threads, rounds = 8, 150
    barrier = threading.Barrier(n_threads)
    refusals = {SHARED_HELD, EXCLUSIVE_HELD}

    def unsupported(e):
        return isinstance(e, TypeError) and "unsupported operand" in str(e)

    # name, call, expected result, and which failures a held operand may cause
    ops = [
        ("a+b", lambda: float(a + b), 3500.0, unsupported),
        ("b-a", lambda: float(b - a), 0.5, unsupported),
        ("a*b", lambda: float(a * b), 3000.0, unsupported),
        ("a/c", lambda: str(a / c), None, unsupported),
        ("str a", lambda: str(a), "1500 [m]", None),
        ("repr b", lambda: repr(b), "2 [km]", None),
        ("str c", lambda: str(c), "1 [ft5.m5]", None),
        ("latex a", lambda: a.latex(), "1500~\\mathrm{m}", None),
        ("inplace a", lambda: a.simplify_inplace(), None, None),
        ("inplace c", lambda: c.simplify_inplace(), None, None),
        ("float a", lambda: float(a), 1500.0, None),
        ("a<b", lambda: a < b, True, None),
        ("a==b", lambda: a == b, False, None),
        ("a in km", lambda: a.as_number("km"), 1.5, None),
        ("a as b", lambda: float(a.as_unit(b)), 1.5, None),
        ("round a", lambda: float(round(a, -2)), 1500.0, None),
        ("sfig b", lambda: float(b.round_sfig(1)), 2.0, None),
        ("simplify c", lambda: float(c.simplify()), 1.0, None),
    ]
    problems = []
    counts = {"ok": 0, "refused": 0, "skipped": 0}
    lock = threading.Lock()

    def worker(seed):
        barrier.wait(TIMEOUT)
        for i in range(rounds):
            name, call, expected, allowed = ops[(seed * 7 + i) % len(ops)]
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
                    if allowed is not None and allowed(e):
                        counts["skipped"] += 1
                    else:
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


# A daemon thread inside a search that released the interpreter lock while the main
# thread leaves: the interpreter finalises, and a thread that asks for the lock back then
# is ended by unwinding its stack (or parked, on newer versions). The finaliser that sleeps
# keeps finalisation going long enough for the search to end and ask; before the lock was
# taken back where an unwind can pass, this ended in std::terminate (SIGABRT, status 134).
EXIT_SCRIPT = """
import gc, threading, time
from quarmel import Quarmel

m, q = Quarmel.unit("m"), Quarmel.empty()
for i, f in enumerate((0.1, 0.2, 0.3, 0.7, 0.11, 0.13, 0.17, 0.19, 0.23, 0.29, 0.31, 0.37)):
    q = q * Quarmel.custom(f"u{{i}}", f"u{{i}}", m ** f) ** 9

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
            f"{' (signal %d)' % -done.returncode if done.returncode < 0 else ''}: {done.stderr}")
        assert "terminate called" not in done.stderr
