"""Races on the shared unit engine, each run in a fresh interpreter by
tests/test_free_threaded_stress.py (interning is process-wide, and a crash must be reported,
not take the test run down with it).

    python -c 'import stress_scenarios as s; s.main()' SCENARIO SECONDS [ARG...]

prints one JSON document: how many calls gave their exact single-threaded result, how many
were refused with a borrow error, and every other outcome as a problem. Every expected
result is computed on one thread before the threads start, or in another process.

Objects are printed while other threads read them: printing normalises an object in place
(`m/ft` becomes a plain 3.28...), replacing its unit record with a new one, which is freed
with its last reference when it is not interned. A reader that copied the record without a
shared hold sees half of the swap (the old unit with the new value) or a freed unit."""

import hashlib
import json
import os
import random
import sys
import threading
import time

from quarmel import LogQuarmel, Quarmel

TIMEOUT = 60.0  # seconds; every wait is bounded by it
SHARED_HELD = "Already borrowed"  # exclusive access refused
EXCLUSIVE_HELD = "Already mutably borrowed"  # shared access refused
MAX_PROBLEMS = 20  # kept per run: the first ones say what went wrong

# More distinct collections than the interning bound keeps (16,384): every unit made after
# this many is owned (reference-counted, freed with its last handle).
PAST_THE_BOUND = 20_000


def exact(result):
    """A result as JSON data compared exactly: a float's bits, a quantity's value bits and text."""
    if isinstance(result, Quarmel):
        return ["Quarmel", float(result).hex(), str(result)]
    if isinstance(result, LogQuarmel):
        return ["LogQuarmel", result.as_number().hex(), str(result)]
    if isinstance(result, float):
        return ["float", result.hex()]
    if isinstance(result, (bool, int, str)):
        return [type(result).__name__, result]
    return [type(result).__name__, repr(result)]


def outcome(call):
    """The exact result of call(), or what it raised, as compared data."""
    try:
        return exact(call())
    except Exception as error:  # noqa: BLE001 - every outcome is compared
        return ["raised", type(error).__name__, str(error)]


class Tally:
    """One thread's counts; shared problems are appended under the lock."""

    def __init__(self, problems, lock):
        self.exact = 0
        self.refused = 0
        self.problems = problems
        self.lock = lock

    def problem(self, *what):
        with self.lock:
            if len(self.problems) < MAX_PROBLEMS:
                self.problems.append([str(w) for w in what])

    def check(self, name, call, expected, refusals=(EXCLUSIVE_HELD,)):
        """Count call()'s outcome: exactly one of the `expected` list, a refusal in
        `refusals`, or a problem."""
        got = outcome(call)
        if got in expected:
            self.exact += 1
        elif got[0] == "raised" and got[1] == "RuntimeError" and got[2] in refusals:
            self.refused += 1
        else:
            self.problem(name, got, expected)


def run_threads(bodies, seconds):
    """Start one thread per body behind a barrier, let them run for `seconds` at most (a
    body loops until its `stop` event is set or its work is done), and return the counts
    and problems."""
    problems, lock = [], threading.Lock()
    tallies = [Tally(problems, lock) for _ in bodies]
    barrier = threading.Barrier(len(bodies) + 1)
    stop = threading.Event()

    def run(body, tally):
        try:
            barrier.wait(TIMEOUT)
            body(tally, stop)
        except BaseException as error:  # noqa: BLE001 - reported, not lost with the thread
            tally.problem("thread ended with", repr(error))

    threads = [threading.Thread(target=run, args=(b, t), daemon=True)
               for b, t in zip(bodies, tallies, strict=True)]
    for t in threads:
        t.start()
    barrier.wait(TIMEOUT)
    started = time.monotonic()
    for t in threads:  # a body may also end on its own, when its work is done
        t.join(max(0.0, started + seconds - time.monotonic()))
    stop.set()
    for t in threads:
        t.join(TIMEOUT)
    if any(t.is_alive() for t in threads):
        problems.append(["threads still running", str(TIMEOUT), "s after the stop"])
    return {"seconds": round(time.monotonic() - started, 3),
            "exact": [t.exact for t in tallies], "refused": [t.refused for t in tallies],
            "problems": problems}


def reader_threads():
    """Readers for the machine: the printer and the readers should really run at once."""
    return max(2, min(7, (os.cpu_count() or 2) * 2 - 1))


def references(make, probes):
    """Each probe's results on a fresh object and on a printed (normalised) one: a reader
    may see either, never a mixture. They may differ in the last bit (another route of
    rounding) or in the unit an error message names."""
    expected = {}
    for name, probe in probes.items():
        fresh = outcome(lambda: probe(make()))  # noqa: B023 - called at once
        printed = make()
        str(printed)
        after = outcome(lambda: probe(printed))  # noqa: B023 - called at once
        expected[name] = [fresh] if after == fresh else [fresh, after]
    return expected


def print_and_read(make, probes, seconds, reprint):
    """One thread makes an object, publishes it and prints it (`reprint` times), over and
    over; the others run every probe on whichever object is published."""
    expected = references(make, probes)
    text = str(make())
    slot = [make()]

    def printer(tally, stop):
        while not stop.is_set():
            q = make()
            slot[0] = q
            for _ in range(reprint):
                # Readers hold it shared for a moment: retried until it is printed once.
                while not stop.is_set():
                    got = outcome(lambda: str(q))  # noqa: B023 - called at once
                    if got == ["str", text]:
                        tally.exact += 1
                        break
                    if got != ["raised", "RuntimeError", SHARED_HELD]:
                        tally.problem("str", got, text)
                        break
                    tally.refused += 1

    def reader(tally, stop):
        names = list(probes)
        while not stop.is_set():
            q = slot[0]
            for name in names:
                tally.check(name, lambda: probes[name](q), expected[name])  # noqa: B023

    done = run_threads([printer] + [reader] * reader_threads(), seconds)
    done["expected"] = expected
    return done


# The reads of an object that another thread is printing: operators, comparisons and
# shared-access methods, each giving a new object or a number, never the printed one.
READS = {
    "float(q*1)": lambda q: float(q * 1),
    "q*1": lambda q: q * 1,
    "2*q": lambda q: 2 * q,
    "q/1": lambda q: q / 1,
    "q*q": lambda q: q * q,
    "q**2": lambda q: q ** 2,
    "q+q": lambda q: float(q + q),
    "q==q": lambda q: q == q,
    "q<2q": lambda q: q < q * 2,
    "bool": bool,
    "bool(q-q)": lambda q: bool(q - q),
    "as_unitless": lambda q: q.as_unitless(),
    "simplify": lambda q: q.simplify(),
    "base": lambda q: q.as_base_units(),
}


def interned(seconds):
    """`m/ft`, an interned unit, printed (normalised in place to 3.28...) while read."""
    return print_and_read(lambda: Quarmel.unit("m/ft"), READS, seconds, reprint=1)


def fill_intern_table():
    m, s = Quarmel.unit("m"), Quarmel.unit("s")
    for i in range(PAST_THE_BOUND):
        str(m ** (1 + i / 32768) * s ** 0.5)


def owned(seconds):
    """Units made past the interning bound, so owned: a compound unit that printing
    normalises, printed several times per object (each print may install a new collection
    and free the old one) while other threads multiply, divide and compare it."""
    fill_intern_table()
    b = Quarmel.unit("s") ** -1.25 * Quarmel.unit("lb") ** 0.375

    def make():
        # A text no earlier parse has seen: interchangeable lengths the print cancels.
        return Quarmel.unit("ft3.m2.s/lb.in")

    probes = dict(READS)
    probes.update({
        "q*b": lambda q: q * b, "b*q": lambda q: b * q, "q/b": lambda q: q / b,
        "b/q": lambda q: b / q, "q*b*q": lambda q: q * b * q, "q==b": lambda q: q == b,
        "as_number": lambda q: q.as_number("m4.s/lb"),
    })
    return print_and_read(make, probes, seconds, reprint=4)


def fill_item(i):
    """Units no other item makes, of the kinds the engine keeps something for: integer and
    fractional powers, custom units, parsed texts, products of customs."""
    m, s = Quarmel.unit("m"), Quarmel.unit("s")
    kind = i % 4
    if kind == 0:
        q = m ** (1 + i / 4096) * s ** (-i / 8192 - 0.5)
    elif kind == 1:
        q = Quarmel.custom(f"c{i}", f"c{i}", 1.0 + i) * 3
    elif kind == 2:
        q = Quarmel.unit("m") ** (i / 1024 + 0.5) / Quarmel.unit("ft") ** 0.5
    else:
        q = Quarmel.custom(f"d{i}", f"d{i}", m ** 0.5) / s * Quarmel.custom("e", "e", 2.5)
    results = [exact(q * m), exact(q / s), exact(q ** 2)]
    results.append(exact(q))  # printing normalises and publishes texts
    return json.dumps(results)


def digest(text):
    return hashlib.blake2b(text.encode(), digest_size=8).hexdigest()


def fill_reference(count):
    """Each fill item's digest, made on one thread (in a process of its own)."""
    return [digest(fill_item(i)) for i in range(count)]


def fill_from_threads(count, reference_file):
    """Threads fill the intern table together: every block of items is claimed by two
    threads, which race to intern the same new collections, past the bound."""
    with open(reference_file) as f:
        reference = json.load(f)
    assert len(reference) == count
    block = 64
    claims = [0]
    claim_lock = threading.Lock()

    def worker(tally, stop):
        while True:
            with claim_lock:
                claim = claims[0]
                claims[0] += 1
            first = (claim // 2) * block
            if first >= count or stop.is_set():
                return
            for i in range(first, min(first + block, count)):
                got = fill_item(i)
                if digest(got) == reference[i]:
                    tally.exact += 1
                else:
                    tally.problem(f"item {i}", got)

    n = reader_threads() + 1
    done = run_threads([worker] * n, TIMEOUT * 10)
    done["items"] = count
    return done


# Distinct unit texts, fewer than the table of parsed texts keeps (4,096), so every one is
# remembered, and many times the 256 slots of recent texts in front of it, so the threads
# keep replacing one another's texts in the slots. Short texts (up to 8 bytes, compared as
# one word) and long ones, and texts that name no unit (remembered as such).
TEXT_SYMBOLS = ["m", "s", "kg", "g", "ft", "in", "lb", "mi", "hr", "min", "K", "A", "mol",
                "cd", "J", "W", "N", "Pa", "V", "Hz", "L", "km", "cm", "mm"]
TEXT_COUNT = 3_500


def distinct_texts(count=TEXT_COUNT):
    rng = random.Random(20261218)
    texts, seen = [], set()
    while len(texts) < count:
        a, b, c, d = (rng.choice(TEXT_SYMBOLS) for _ in range(4))
        e, f = rng.randint(1, 3), rng.randint(1, 4)
        kind = rng.random()
        if kind < 0.1:
            text = f"zz{len(texts)}"  # no unit
        elif kind < 0.5:
            text = f"{a}{e}.{b}"  # at most 8 bytes
        else:
            text = f"{a}{e}.{b}{f}/{c}.{d}{e}"
        if text not in seen:
            seen.add(text)
            texts.append(text)
    return texts


def unit_state(q):
    """A quantity's exact record: its value, scale and dimension bits and its unit's terms."""
    return repr(q.__reduce__()[1])


# Each call parses the text through another route into the engine, so that a race on the
# slots shows with the stacks of every route.
ONE = Quarmel.empty()
METRES = Quarmel.unit("m") * 2
TEXT_CALLS = [
    lambda t: unit_state(Quarmel.unit(t)),
    lambda t: unit_state(ONE * t),
    lambda t: unit_state(ONE / t),
    lambda t: METRES.as_number(t),
]


def text_outcome(text, k):
    try:
        return digest(repr(TEXT_CALLS[k](text)))
    except Exception as error:  # noqa: BLE001 - every outcome is compared
        return digest(repr(["raised", type(error).__name__, str(error)]))


def texts_reference():
    """Every text's outcome through every route, made on one thread (in a process of its
    own, so that the threads below find the table of parsed texts empty)."""
    return [[text_outcome(t, k) for k in range(len(TEXT_CALLS))] for t in distinct_texts()]


def texts_from_threads(seconds, reference_file):
    """Threads parse every distinct text, each from another place in the list and through
    the routes in turn: the first pass fills the table of parsed texts together, and every
    lookup replaces the text in one of the 256 recent slots that the other threads read."""
    with open(reference_file) as f:
        reference = json.load(f)
    texts = distinct_texts()
    assert len(reference) == len(texts)
    n = reader_threads() + 1
    started = [0]
    start_lock = threading.Lock()

    def worker(tally, stop):
        with start_lock:
            k = started[0]
            started[0] += 1
        offset = k * len(texts) // n
        rounds = 0
        # One whole pass at least, whatever the time: every text goes through the slots.
        while rounds == 0 or not stop.is_set():
            for j in range(len(texts)):
                i = (offset + j) % len(texts)
                route = (i + rounds + k) % len(TEXT_CALLS)
                if text_outcome(texts[i], route) == reference[i][route]:
                    tally.exact += 1
                else:
                    tally.problem(texts[i], route, "not the single-threaded outcome")
            rounds += 1

    done = run_threads([worker] * n, seconds)
    done["texts"] = len(texts)
    return done


def short_lived(seconds):
    """Waves of threads that each do a few operations and end, handing their results (made
    from their per-thread caches) to the main thread, which checks and uses them after the
    threads have gone."""
    m, ft = Quarmel.unit("m"), Quarmel.unit("ft")
    shared = [m * 3, ft ** 0.5 * 2, Quarmel.unit("mi/hr") * 60, LogQuarmel.unit("dB") * 3]
    ops = {
        "a*b": lambda: shared[0] * shared[1],
        "b/a": lambda: shared[1] / shared[0],
        "c+c": lambda: shared[2] + shared[2],
        "log": lambda: shared[3] * 2,
        "new": lambda: Quarmel.unit("kg.m/s2") * 7,
        "custom": lambda: Quarmel.custom("fathom", "ftm", 1.8288 * m) * 2,
        "pow": lambda: (shared[1] ** 3).simplify(),
    }
    expected = {name: exact(op()) for name, op in ops.items()}
    reused = {name: exact(op() * 1) for name, op in ops.items()}
    names = list(ops)
    problems, lock = [], threading.Lock()
    tally = Tally(problems, lock)
    wave = reader_threads() + 1
    waves = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not problems:
        barrier = threading.Barrier(wave)
        handed = [[] for _ in range(wave)]

        def work(k, barrier=barrier, handed=handed, waves=waves):
            barrier.wait(TIMEOUT)
            for j in range(3):
                name = names[(k + j + waves) % len(names)]
                handed[k].append((name, ops[name]()))

        threads = [threading.Thread(target=work, args=(k,)) for k in range(wave)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(TIMEOUT)
        # Checked after their threads ended, and used once more: their records and the
        # instances that held them came from those threads.
        for name, result in (r for h in handed for r in h):
            tally.check(name, lambda: result, [expected[name]], ())  # noqa: B023
            tally.check(name + " reused", lambda: result * 1, [reused[name]], ())  # noqa: B023
        if any(t.is_alive() for t in threads):
            tally.problem("a short-lived thread did not end")
        waves += 1
    return {"waves": waves, "threads": waves * wave, "exact": [tally.exact],
            "refused": [tally.refused], "problems": problems}


SCENARIOS = {
    "interned": interned,
    "owned": owned,
    "short_lived": short_lived,
}


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    name = argv[0]
    if name == "fill_reference":
        result = fill_reference(int(argv[1]))
    elif name == "fill_from_threads":
        result = fill_from_threads(int(argv[1]), argv[2])
    elif name == "texts_reference":
        result = texts_reference()
    elif name == "texts_from_threads":
        result = texts_from_threads(float(argv[1]), argv[2])
    else:
        result = SCENARIOS[name](float(argv[1]))
    json.dump(result, sys.stdout)
