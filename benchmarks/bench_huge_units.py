"""Time and peak memory of the full simplification on very large compound units.

Run: python3 benchmarks/bench_huge_units.py [--check]
Each case runs in a fresh interpreter so that its peak resident memory is its own.
With --check the run fails when a case exceeds its bound (seconds, MiB); the
bounds leave room for a slow, shared machine and are far below what a search
without incremental dimension sums or with unbounded hand-over needs.
"""

import argparse
import json
import subprocess
import sys

PREFIXES = "Ki Mi Gi Ti Pi Ei Zi Yi Q R Y Z E P T G M myria k h da d c m u n p f a z y r q".split()
WORDS = (
    "m g s A K mol cd N Pa J W C V F S Wb T H Hz lm lx Bq Gy Sv kat L eV bar Wh erg cal rad"
).split()
MORE_WORDS = WORDS + "ft mi yd lb oz atm psi ha sr min hr Å ly kn Ci rem gr slug".split()

# name: (setup code building `q`, the operation timed, bound in seconds, bound in MiB)
CASES = {
    "every prefix x 32 words, str": (
        "q = Quarmel.unit('.'.join(p + w for p in PREFIXES for w in WORDS))",
        "str(q)",
        1.0,
        200,
    ),
    "every prefix x 32 words, simplify": (
        "q = Quarmel.unit('.'.join(p + w for p in PREFIXES for w in WORDS))",
        "q.simplify()",
        1.0,
        200,
    ),
    "every prefix x 50 words, str": (
        "q = Quarmel.unit('.'.join(p + w for p in PREFIXES for w in MORE_WORDS))",
        "str(q)",
        1.5,
        200,
    ),
    "every prefix x 50 words, simplify": (
        "q = Quarmel.unit('.'.join(p + w for p in PREFIXES for w in MORE_WORDS))",
        "q.simplify()",
        1.5,
        200,
    ),
    "36 fractional units ^ 7000, str": (
        "m = Quarmel.unit('m')\n"
        "q = Quarmel.empty()\n"
        "for i in range(36):\n"
        "    q = q * Quarmel.custom(f'u{i}', f'u{i}', m ** (0.01 + 0.0137 * i)) ** 7000",
        "str(q)",
        3.0,
        200,
    ),
    "50 fractional units ^ 5200, str": (
        "m = Quarmel.unit('m')\n"
        "q = Quarmel.empty()\n"
        "for i in range(50):\n"
        "    q = q * Quarmel.custom(f'u{i}', f'u{i}', m ** (0.01 + 0.0137 * i)) ** 5200",
        "str(q)",
        3.0,
        200,
    ),
}

CHILD = """
import json, resource, sys, time
from quarmel import Quarmel
PREFIXES, WORDS, MORE_WORDS = {prefixes!r}, {words!r}, {more_words!r}
{setup}
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
t0 = time.perf_counter()
{operation}
elapsed = time.perf_counter() - t0
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({{"seconds": elapsed, "peak_mib": peak / 1024,
                  "growth_mib": (peak - before) / 1024}}))
"""


def run_case(setup, operation):
    code = CHILD.format(prefixes=PREFIXES, words=WORDS, more_words=MORE_WORDS, setup=setup,
                        operation=operation)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true", help="fail when a bound is exceeded")
    args = parser.parse_args()
    failed = []
    print(f"{'case':<36} {'seconds':>8} {'peak MiB':>9} {'growth':>8}   bound")
    for name, (setup, operation, max_s, max_mib) in CASES.items():
        r = run_case(setup, operation)
        over = r["seconds"] > max_s or r["growth_mib"] > max_mib
        if over:
            failed.append(name)
        print(
            f"{name:<36} {r['seconds']:>8.3f} {r['peak_mib']:>9.1f} {r['growth_mib']:>8.1f}"
            f"   {max_s:g} s, {max_mib} MiB{'  EXCEEDED' if over else ''}"
        )
    if args.check and failed:
        sys.exit("over the bound: " + ", ".join(failed))


if __name__ == "__main__":
    main()
