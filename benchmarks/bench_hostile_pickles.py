"""Worst-case pickles of at most 1 MB: how long loading takes, and then the slowest answer of
every method on the loaded object. The promise: each loads and then answers any method within
1 s, or is refused on loading.

    python benchmarks/bench_hostile_pickles.py [--repeat N]

Each case is built as a pickle of `Quarmel._reconstruct(state)` (what any quarmel pickle is),
so the pickle's memo shares repeated objects the way an attacker's would."""

import argparse
import copy
import pickle
import struct
import sys
import time

from quarmel import Quarmel

LIMIT_BYTES = 1_000_000
MAX_UNITS = 1024
ORDER = ["USD", "A", "cd", "K", "kg", "m", "mol", "s"]


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


ZERO = bits(0.0)


def dims(**components):
    return tuple(bits(float(components.get(n, 0.0))) for n in ORDER)


def entry(name, exponent, scale=1.0, symbol=None, **dimensions):
    return (name, symbol if symbol is not None else name, ZERO, bits(scale), dims(**dimensions),
            bits(exponent))


def state_of_entries(entries, value=1.0, scale=1.0):
    total = [0.0] * 8
    for e in entries:
        exponent = struct.unpack("<d", struct.pack("<Q", e[5]))[0]
        for k, d in enumerate(e[4]):
            total[k] += exponent * struct.unpack("<d", struct.pack("<Q", d))[0]
    return (1, "Quarmel", bits(value), bits(scale), tuple(bits(t) for t in total), tuple(entries))


class Payload:
    """Pickles as the call quarmel's own pickles make."""

    def __init__(self, state):
        self.state = state

    def __reduce__(self):
        return (Quarmel._reconstruct, (self.state,))


def cases():
    third = (0.1 + 0.2) + 0.3  # 0.6000000000000001: the same dimension as 0.6, not equal
    yield "most units, distinct dimensions", state_of_entries(
        [entry(f"u{i}", 1.0, 1.0 + i, m=1, s=i) for i in range(MAX_UNITS)])
    yield "most units, one dimension, one sign", state_of_entries(
        [entry(f"u{i}", 1.0, 1.0 + i, m=1) for i in range(MAX_UNITS)])
    yield "most units, cancelling in a cascade", state_of_entries(
        [entry(f"u{i}", float((i % 7) - 3) or 1.0, 1.0 + i, m=1 + (i % 3), s=-(i % 3))
         for i in range(MAX_UNITS)])
    yield "most units, dimensions equal only up to rounding", state_of_entries(
        [entry(f"u{i}", 1.0 if i % 3 else -2.0, 1.0 + i, m=0.6 if i % 2 else third)
         for i in range(MAX_UNITS)])
    yield "most units, fractional exponents", state_of_entries(
        [entry(f"u{i}", (i % 9 - 4) / 3 or 0.5, 1.0 + i, m=0.5 * (1 + i % 4))
         for i in range(MAX_UNITS)])
    yield "mapping search over many carriers", state_of_entries(
        [entry(f"w{i}", 3.0, 1.0 + i, kg=1, m=2, s=-3) for i in range(300)]
        + [entry(f"j{i}", -2.0, 1.0 + i, kg=1, m=2, s=-2) for i in range(300)]
        + [entry(f"v{i}", 1.0, 1.0 + i, m=1, s=-1) for i in range(300)]
        + [entry("second", 7.0, symbol="s", s=1)])
    # The simplification search over many carriers of one dimension, none required: every
    # combination in reach is a whole number of hundredths (its budget bounds it).
    hundredths = (0.64, 0.76, 0.13)
    yield "mapping search, most units carrying one dimension", state_of_entries(
        [entry(f"p{i}", 2.0 + i % 5, 1.0 + i, m=hundredths[i % 3]) for i in range(MAX_UNITS)])
    yield "most units, rounding-equal dimensions, no pair (pair scan)", state_of_entries(
        [entry(f"u{i}", 1.0, 1.0 + i, m=0.6 if i % 2 else third, s=i) for i in range(MAX_UNITS)])
    long_name = "n" * 900
    yield "long distinct names", state_of_entries(
        [entry(long_name[:-6] + f"{i:06d}", 1.0, 1.0 + i, m=1, s=i) for i in range(MAX_UNITS)])
    shared = "s" * 1000
    yield "one long name shared up to the repeat bound", state_of_entries(
        [entry(shared, 1.0, 1.0 + i, symbol="s", m=1, s=i) for i in range(MAX_UNITS)])
    big = 2.0**53 - 1
    yield "largest exponents", state_of_entries(
        [entry("meter", big, symbol="m", m=1), entry("second", -big, symbol="s", s=1)])
    yield "more units than a unit holds", state_of_entries(
        [entry(f"u{i}", 1.0, 1.0 + i, m=1) for i in range(MAX_UNITS + 1)])
    copied = "x" * 8000
    yield "one long name copied into every unit", state_of_entries(
        [entry(copied, 1.0, 1.0 + i, m=1, s=i) for i in range(MAX_UNITS)])


METHODS = {
    "str": str, "repr": repr, "latex": lambda q: q.latex(),
    "descriptive": lambda q: q.descriptive(),
    "simplify": lambda q: q.simplify(), "simplify_inplace": lambda q: q.simplify_inplace(),
    "as_base_units": lambda q: q.as_base_units(), "round": lambda q: round(q, 2),
    "round_sfig": lambda q: q.round_sfig(3), "float": float,
    "q * q": lambda q: q * q, "q / q": lambda q: q / q, "q + q": lambda q: q + q,
    "q ** 2": lambda q: q ** 2, "q ** 0.5": lambda q: q ** 0.5, "-q": lambda q: -q,
    "q == q": lambda q: q == q, "pickle": lambda q: pickle.loads(pickle.dumps(q)),
}


def product_chain():
    """Times each step of q = q * y, one new custom unit per step, up to the bound; each
    step is also printed (normalised), as a user's loop would."""
    customs = [Quarmel.custom(f"y{i}", f"y{i}", 1.0 + i / 4096) for i in range(MAX_UNITS)]
    q = Quarmel.empty()
    steps = []
    begin = time.perf_counter()
    for y in customs:
        start = time.perf_counter()
        q = q * y
        str(q)
        steps.append(time.perf_counter() - start)
    return steps, time.perf_counter() - begin


def timed(call, *args):
    start = time.perf_counter()
    try:
        call(*args)
        outcome = "ok"
    except (ValueError, TypeError, OverflowError) as error:
        outcome = type(error).__name__
    return time.perf_counter() - start, outcome


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=1, help="runs of each method (slowest kept)")
    args = parser.parse_args()
    worst = 0.0
    print(f"{'case':60} {'bytes':>9} {'load s':>8} {'slowest method':>20} {'s':>8}")
    for name, state in cases():
        data = pickle.dumps(Payload(state), protocol=4)
        assert len(data) <= LIMIT_BYTES, (name, len(data))
        load_time, outcome = timed(pickle.loads, data)
        if outcome != "ok":
            print(f"{name:60} {len(data):9} {load_time:8.4f} {'refused: ' + outcome:>20}")
            worst = max(worst, load_time)
            continue
        loaded = pickle.loads(data)
        slowest = ("", 0.0)
        for method, call in METHODS.items():
            for _ in range(args.repeat):
                seconds, _ = timed(call, copy.copy(loaded))
                if seconds > slowest[1]:
                    slowest = (method, seconds)
        worst = max(worst, load_time, slowest[1])
        print(f"{name:60} {len(data):9} {load_time:8.4f} {slowest[0]:>20} {slowest[1]:8.4f}")
    print(f"worst single call: {worst:.4f} s (promise: 1 s)")
    chain_steps, chain_total = product_chain()
    last = max(chain_steps[-100:]) * 1e3
    first = sorted(chain_steps[:100])[50] * 1e3
    print(f"product chain q = q * y over {MAX_UNITS} distinct custom units: total "
          f"{chain_total:.3f} s, slowest of the last 100 steps {last:.3f} ms, "
          f"median of the first 100 {first:.3f} ms")
    return 0 if worst < 1.0 else 1


if __name__ == "__main__":
    sys.exit(main())
