"""Operations on units made after the intern table is full, against the same operations on
interned units.

Run: python3 benchmarks/bench_owned_units.py [--repeat 7] [--min-seconds 0.05]

One process makes its interned operands first, then fills the intern table with distinct
units (16,384 of them), then makes owned operands of the same shape: custom units with
other names, so that every collection derived from them is new as well. Each operation is
timed on both pairs, as the best of --repeat repeats of a timeit loop in process CPU time
(as benchmarks/compare.py does), minus the same loop around `pass`. The last column is
owned over interned: the cliff past the interning bound.

The search row is `str` of a quantity whose unit sends the full simplification through the
whole mapping search (three units of fractional length whose large exponents nearly
cancel): tens of milliseconds for each search, so a unit that forgot its simplest form would
show it at once.
"""

import argparse
import sys
import time
import timeit

from quarmel import Quarmel

OPERATIONS = [
    ("a * b", "a * b"),
    ("a / b", "a / b"),
    ("a ** 2", "a ** 2"),
    ("a ** 0.5", "a ** 0.5"),
    ("a + a", "a + a"),
    ("a == a", "a == a"),
    ("str(a)", "str(a)"),
    ("a.latex()", "a.latex()"),
    ("a.descriptive()", "a.descriptive()"),
    ("a.simplify()", "a.simplify()"),
    ("a.as_unit(b / b * a)", "a.as_unit(c)"),
    ("+a", "+a"),
]
SEARCH = ("str(q), q needs the mapping search", "str(q)")


def operands(tag):
    m, s = Quarmel.unit("m"), Quarmel.unit("s")
    a = 3 * Quarmel.custom(f"alpha{tag}", f"al{tag}", 2.5 * m ** 0.5) * s ** -1
    b = 2 * Quarmel.custom(f"beta{tag}", f"be{tag}", 0.25 * s) * m
    c = b / b * a
    n = 90000
    u, v, w = (Quarmel.custom(f"u{i}{tag}", f"u{i}{tag}", m ** f)
               for i, f in enumerate((0.1, 0.2, 0.3)))
    q = u ** n * v ** (n + 1) / w ** n
    return {"a": a, "b": b, "c": c, "q": q}


def fill_intern_table():
    m = Quarmel.unit("m")
    for i in range(17000):
        m ** (1 + i * 1e-6)


def best_time(statement, names, repeat, min_seconds):
    timer = timeit.Timer(statement, globals=names, timer=time.process_time)
    empty = timeit.Timer("pass", globals=names, timer=time.process_time)
    timer.timeit(1)
    loops = 1
    while timer.timeit(loops) < min_seconds and loops < 10**7:
        loops *= 2
    best = min(timer.timeit(loops) for _ in range(repeat)) / loops
    base = min(empty.timeit(loops) for _ in range(repeat)) / loops
    return max(best - base, 0.0)


def shown(seconds):
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.2f} ms"
    return f"{seconds * 1e9:.0f} ns"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--min-seconds", type=float, default=0.05)
    args = parser.parse_args()

    interned = operands("i")
    for _, statement in OPERATIONS + [SEARCH]:
        eval(statement, dict(interned))  # noqa: S307 - the derived forms of interned units
    print("filling the intern table", file=sys.stderr)
    fill_intern_table()
    owned = operands("o")

    print("| operation | interned | owned | owned / interned |")
    print("|---|---:|---:|---:|")
    for label, statement in OPERATIONS + [SEARCH]:
        t_interned = best_time(statement, interned, args.repeat, args.min_seconds)
        t_owned = best_time(statement, owned, args.repeat, args.min_seconds)
        ratio = t_owned / t_interned if t_interned > 0 else float("inf")
        print(f"| `{label}` | {shown(t_interned)} | {shown(t_owned)} | {ratio:.2f} |", flush=True)


if __name__ == "__main__":
    main()
