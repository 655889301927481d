"""A dask sum of 10**7 quantities in QuarmelArray chunks beside the same dask sum on plain
float64 chunks.

    python benchmarks/dask_sum.py [--repeat N] [--length N] [--chunks 100000 1000000]

Both sides cut an in-memory array into the same chunks (dask.array.from_array, done once:
its cost is hashing the values, the same for both) and time .sum().compute() on the same local
scheduler: building the sum's graph, one NumPy sum per chunk, and the tree of partial sums.
The table gives the median of the repeats, the time per chunk and the ratio quarmel / float64
(the target is at most 1.1). The sums are checked to be the same bits before anything is
timed.
"""

import argparse
import functools
import statistics
import sys
import time

import dask
import dask.array as da
import numpy as np

from quarmel import QuarmelArray

import quarmel_integrations.dask  # noqa: F401  (registers QuarmelArray with dask)


def compute_sum(collection, scheduler):
    return collection.sum().compute(scheduler=scheduler)


def median_seconds(work, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=15)
    parser.add_argument("--length", type=int, default=10**7)
    parser.add_argument("--chunks", type=int, nargs="+", default=[10**5, 10**6])
    parser.add_argument("--schedulers", nargs="+", default=["sync", "threads"])
    args = parser.parse_args(argv)

    values = np.random.default_rng(20261217).standard_normal(args.length) * 1e3
    quantities = QuarmelArray(values, "km")

    print(f"dask {dask.__version__}, numpy {np.__version__}, Python {sys.version.split()[0]}; "
          f"{args.length:,} elements, median of {args.repeat}")
    print()
    print("| scheduler | chunk | chunks | float64 (ms) | QuarmelArray (ms) | per chunk, "
          "float64 (µs) | per chunk, QuarmelArray (µs) | ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    worst = 0.0
    for scheduler in args.schedulers:
        for chunk in args.chunks:
            plain = da.from_array(values, chunks=chunk)
            quarmel = da.from_array(quantities, chunks=chunk)

            plain_sum = functools.partial(compute_sum, plain, scheduler)
            quarmel_sum = functools.partial(compute_sum, quarmel, scheduler)

            q, p = quarmel_sum(), plain_sum()
            if np.float64(q.as_number("km")).tobytes() != np.float64(p).tobytes():
                raise SystemExit(f"the sums differ: {q!r} and {p!r}")
            # Interleaved, so that a slow stretch of a shared machine hits both sides.
            t_plain, t_quarmel = [], []
            for _ in range(3):
                t_plain.append(median_seconds(plain_sum, max(1, args.repeat // 3)))
                t_quarmel.append(median_seconds(quarmel_sum, max(1, args.repeat // 3)))
            tp, tq = statistics.median(t_plain), statistics.median(t_quarmel)
            n = -(-args.length // chunk)
            ratio = tq / tp
            worst = max(worst, ratio)
            print(f"| {scheduler} | {chunk:,} | {n} | {tp * 1e3:.2f} | {tq * 1e3:.2f} | "
                  f"{tp / n * 1e6:.1f} | {tq / n * 1e6:.1f} | {ratio:.3f} |")
    print()
    print(f"worst ratio {worst:.3f} (target 1.1)")


if __name__ == "__main__":
    main()
