"""Times common quantity operations in quarmel and, when installed, in pint.

Run: python3 benchmarks/bench_python.py [--number N]
Prints the time per operation of each library and the ratio pint / quarmel.
"""

import argparse
import copy
import pickle
import timeit

import quarmel

try:
    import pint
except ImportError:  # the comparison is optional
    pint = None


def quarmel_cases():
    Q = quarmel.Quarmel
    m, s, km = Q.unit("m"), Q.unit("s"), Q.unit("km")
    a, b = 3 * m, 2 * km
    speed = a / s
    return {
        "construct from text 'km'": lambda: Q.unit("km"),
        "construct compound 'kg.m2/s2'": lambda: Q.unit("kg.m2/s2"),
        "multiply": lambda: a * b,
        "divide": lambda: a / s,
        "add with conversion": lambda: a + b,
        "as_unit('km/hr')": lambda: speed.as_unit("km/hr"),
        "compare": lambda: a < b,
        "str": lambda: str(speed),
        "format '.2f'": lambda: format(speed, ".2f"),
        "pickle round trip": lambda: pickle.loads(pickle.dumps(speed)),
        "copy.copy": lambda: copy.copy(speed),
    }


def pint_cases():
    ureg = pint.UnitRegistry()
    m, s, km = ureg("m"), ureg("s"), ureg("km")
    a, b = 3 * m, 2 * km
    speed = a / s
    return {
        "construct from text 'km'": lambda: ureg("km"),
        "construct compound 'kg.m2/s2'": lambda: ureg("kg*m**2/s**2"),
        "multiply": lambda: a * b,
        "divide": lambda: a / s,
        "add with conversion": lambda: a + b,
        "as_unit('km/hr')": lambda: speed.to("km/hr"),
        "compare": lambda: a < b,
        "str": lambda: str(speed),
        "format '.2f'": lambda: format(speed, ".2f"),
        "pickle round trip": lambda: pickle.loads(pickle.dumps(speed)),
        "copy.copy": lambda: copy.copy(speed),
    }


def per_call(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--number", type=int, default=20000)
    args = parser.parse_args()
    ours = quarmel_cases()
    theirs = pint_cases() if pint else {}
    print(f"{'operation':<32} {'quarmel':>10} {'pint':>10} {'ratio':>8}")
    for name, fn in ours.items():
        q = per_call(fn, args.number)
        line = f"{name:<32} {q * 1e9:>8.0f}ns"
        if name in theirs:
            p = per_call(theirs[name], max(1, args.number // 20))
            line += f" {p * 1e9:>8.0f}ns {p / q:>7.1f}x"
        print(line)


if __name__ == "__main__":
    main()
