"""The time to refuse a unit text that names no unit, the note of nearest words included.

Run: python3 benchmarks/bench_refusal.py [--repeat 7] [--min-seconds 0.05]

Each row raises the LookupError of Quarmel.unit on one text and reads its note, as a program
that shows the error would; the times are the best of --repeat repeats of a timeit loop in
process CPU time (as benchmarks/compare.py does), minus the same loop around `pass`. The
refusal of an unknown constant, with its note, and a successful read of "km" are timed beside
them for scale. The target is 20 µs for each refusal.
"""

import argparse

from bench_owned_units import best_time  # the same timing as the other benchmarks

from quarmel import Quarmel

TEXTS = [
    ("short misspelling", "metr"),
    ("long misspelling", "kilometres per hourr"),
    ("prefix and misspelt unit", "kmeter"),
    ("case only", "KM"),
    ("nothing near", "qwertzuiop"),
    ("misspelt factor in an expression", "kg.m2/sekond2"),
    ("micro sign", "\u00b5metr"),
    ("64 letters", "z" * 64),
]

REFUSE = """\
try:
    Q.unit(text)
except LookupError as error:
    error.__notes__
"""

REFUSE_CONSTANT = """\
try:
    Q.constant(text)
except LookupError as error:
    error.__notes__
"""


def shown(seconds):
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.2f} ms"
    if seconds >= 1e-6:
        return f"{seconds * 1e6:.1f} µs"
    return f"{seconds * 1e9:.0f} ns"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--min-seconds", type=float, default=0.05)
    args = parser.parse_args()

    print("| text | | time |")
    print("|---|---|---:|")
    for label, text in TEXTS:
        names = {"Q": Quarmel, "text": text}
        # A text that does read would make the row time something else.
        try:
            Quarmel.unit(text)
        except LookupError:
            pass
        else:
            raise SystemExit(f"{text!r} reads as a unit")
        t = best_time(REFUSE, names, args.repeat, args.min_seconds)
        print(f"| {label} | `{text}` | {shown(t)} |", flush=True)
    t = best_time(REFUSE_CONSTANT, {"Q": Quarmel, "text": "hbra"}, args.repeat,
                  args.min_seconds)
    print(f"| unknown constant | `hbra` | {shown(t)} |", flush=True)
    t = best_time("Q.unit(text)", {"Q": Quarmel, "text": "km"}, args.repeat, args.min_seconds)
    print(f"| read, for scale | `km` | {shown(t)} |", flush=True)


if __name__ == "__main__":
    main()
