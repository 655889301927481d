"""pandas Series of quantities beside float64 Series doing the same work by hand.

`python benchmarks/pandas_series.py` (with quarmel and pandas installed) times `a + c` on two
quarmel Series, a in km and c in m (c is converted into km, element by element, by the
engine), against two float64 Series doing `a + c * f` with the factor f written out, at
several lengths. Each figure is the median of the repeats of a timeit loop, in microseconds
per statement; the ratio is quarmel's median over float64's (the best repeats and their ratio
are printed beside them). The target is a ratio of at most 1.2 at 10^6 elements. The last
column, for scale, is NumPy on the bare float64 arrays (`xv + zv * f`), where NumPy adds into
the temporary `zv * f` instead of allocating a second array, as a pandas Series cannot.
"""

import argparse
import platform
import statistics
import sys
import timeit

import numpy as np
import pandas as pd

import quarmel_integrations.pandas  # noqa: F401  (registers the quarmel[<unit>] dtype)

SIZES = (1_000, 10_000, 1_000_000)
TARGET_LENGTH = 1_000_000
TARGET_RATIO = 1.2
KM_PER_M = 1e-3


def operands(length: int, seed: int = 7):
    rng = np.random.default_rng(seed)
    x = rng.uniform(0.0, 100.0, length)
    z = rng.uniform(0.0, 100_000.0, length)
    return {
        "a": pd.Series(x, dtype="quarmel[km]"),
        "c": pd.Series(z, dtype="quarmel[m]"),
        "x": pd.Series(x),
        "z": pd.Series(z),
        "xv": x,
        "zv": z,
        "f": KM_PER_M,
    }


def time_us(statements, names: dict, repeat: int, min_seconds: float) -> list:
    """(median, best) microseconds per run of each statement. The repeats of the statements
    alternate, so that a slow stretch of a shared machine weighs on each of them alike."""
    timers = [timeit.Timer(s, globals=names) for s in statements]
    numbers = []
    for timer in timers:
        number = 1
        while timer.timeit(number) < min_seconds:
            number *= 2
        numbers.append(number)
    runs = [[] for _ in timers]
    for _ in range(repeat):
        for timer, number, times in zip(timers, numbers, runs, strict=True):
            times.append(timer.timeit(number) / number * 1e6)
    return [(statistics.median(times), min(times)) for times in runs]


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=list(SIZES))
    parser.add_argument("--repeat", type=int, default=11)
    parser.add_argument("--min-seconds", type=float, default=0.05)
    parser.add_argument("--quick", action="store_true", help="small lengths, few repeats")
    args = parser.parse_args(argv)
    if args.quick:
        args.sizes, args.repeat, args.min_seconds = [1_000], 3, 0.01

    print(f"pandas {pd.__version__}, numpy {np.__version__}, Python {platform.python_version()}")
    print()
    print(
        "| length | quarmel `a + c` (µs) | float64 `x + z * f` (µs) | ratio "
        "| best quarmel (µs) | best float64 (µs) | ratio of bests | bare NumPy (µs) |"
    )
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    for length in args.sizes:
        names = operands(length)
        # Both do the same work: the sum in km of a km column and an m column.
        expected = (names["x"] + names["z"] * KM_PER_M).to_numpy()
        got = (names["a"] + names["c"]).quarmel.as_number()
        assert got.shape == expected.shape and np.allclose(got.to_numpy(), expected)
        (quantity, best_q), (floats, best_f), (bare, _) = time_us(
            ["a + c", "x + z * f", "xv + zv * f"], names, args.repeat, args.min_seconds
        )
        print(
            f"| {length:,} | {quantity:,.1f} | {floats:,.1f} | {quantity / floats:.2f} "
            f"| {best_q:,.1f} | {best_f:,.1f} | {best_q / best_f:.2f} | {bare:,.1f} |"
        )
    print()
    print(f"target: ratio at most {TARGET_RATIO} at {TARGET_LENGTH:,} elements")
    return 0


if __name__ == "__main__":
    sys.exit(main())
