"""Scaling of independent work across threads: quarmel against a pure-Python quantity.

Each thread works on its own objects (no sharing), creating new quantities with
unary operators and arithmetic. The figure of merit is the scaling ratio:
throughput with N threads divided by throughput with one thread. On a
free-threaded interpreter with N cores, perfect scaling is N; the pure-Python
class shows what the interpreter itself allows on this machine.

    python benchmarks/bench_threads.py [--threads 2] [--seconds 2] [--repeat 3]
"""

import argparse
import sys
import threading
import time

from quarmel import Quarmel


class PyQuantity:
    """The smallest pure-Python stand-in: a value and a shared unit object."""

    __slots__ = ("value", "unit")

    def __init__(self, value, unit):
        self.value = value
        self.unit = unit

    def __neg__(self):
        return PyQuantity(-self.value, self.unit)

    def __pos__(self):
        return PyQuantity(self.value, self.unit)

    def __abs__(self):
        return PyQuantity(abs(self.value), self.unit)

    def __mul__(self, other):
        return PyQuantity(self.value * other.value, self.unit)


def quarmel_work(n):
    a = 3 * Quarmel.unit("km/hr")
    b = 2 * Quarmel.unit("m")
    for _ in range(n):
        _ = -a
        _ = +a
        _ = abs(a)
        _ = a * b


def python_work(n):
    a = PyQuantity(3.0, "km/hr")
    b = PyQuantity(2.0, "m")
    for _ in range(n):
        _ = -a
        _ = +a
        _ = abs(a)
        _ = a * b


def throughput_of(works, seconds, chunk):
    """Loop iterations per second of all threads together: one thread per work function
    (called with a count of iterations), each run once, then started behind a barrier."""
    barrier = threading.Barrier(len(works) + 1)
    stop = threading.Event()
    counts = [0] * len(works)

    def run(i):
        works[i](chunk)
        barrier.wait()
        while not stop.is_set():
            works[i](chunk)
            counts[i] += chunk

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(works))]
    for t in threads:
        t.start()
    barrier.wait()
    start = time.perf_counter()
    time.sleep(seconds)
    stop.set()
    for t in threads:
        t.join()
    return sum(counts) / (time.perf_counter() - start)


def throughput(work, n_threads, seconds):
    """Loop iterations per second, all threads together, each running `work`."""
    return throughput_of([work] * n_threads, seconds, chunk=2000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    gil = getattr(sys, "_is_gil_enabled", lambda: True)()
    print(f"Python {sys.version.split()[0]}, GIL {'enabled' if gil else 'disabled'}, "
          f"{args.threads} threads, best of {args.repeat} x {args.seconds} s")
    ratios = {}
    for name, work in (("quarmel", quarmel_work), ("pure Python", python_work)):
        work(1000)  # warm up
        one = max(throughput(work, 1, args.seconds) for _ in range(args.repeat))
        many = max(throughput(work, args.threads, args.seconds) for _ in range(args.repeat))
        ratios[name] = many / one
        print(f"{name:12s} 1 thread {one:12,.0f} it/s   {args.threads} threads {many:12,.0f} it/s"
              f"   scaling {ratios[name]:.2f}")
    print(f"quarmel scaling / pure-Python scaling: {ratios['quarmel'] / ratios['pure Python']:.2f}")


if __name__ == "__main__":
    main()
