"""Time of `import quarmel` in fresh interpreters, and which heavy libraries it loads.

Usage: python benchmarks/import_time.py [--runs N] [--module NAME ...]
Each run starts a new interpreter with -X importtime and reads the module's cumulative time
(microseconds) from its report; the table gives the median and the quartiles over the runs.
"""

import argparse
import statistics
import subprocess
import sys

WATCHED = ["numpy", "matplotlib", "pandas", "xarray", "dask", "distributed"]


def one_run(module):
    code = (f"import sys, {module}\n"
            f"print(','.join(sorted({{m.split('.')[0] for m in sys.modules}} & set({WATCHED!r}))))")
    done = subprocess.run([sys.executable, "-X", "importtime", "-c", code],
                          capture_output=True, text=True, check=True)
    cumulative = None
    for line in done.stderr.splitlines():
        # "import time:      self |  cumulative | name", the name indented by depth.
        parts = line.split("|")
        if len(parts) == 3 and parts[2].strip() == module:
            cumulative = int(parts[1])
    return cumulative, done.stdout.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=41)
    parser.add_argument("--module", nargs="+", default=["quarmel", "quarmel_integrations"])
    args = parser.parse_args()
    print(f"{'module':<24} {'median µs':>10} {'q1':>8} {'q3':>8}  libraries loaded")
    for module in args.module:
        times, loaded = [], set()
        for _ in range(args.runs):
            t, libs = one_run(module)
            times.append(t)
            loaded.add(libs or "none")
        q1, median, q3 = statistics.quantiles(times, n=4)
        print(f"{module:<24} {median:>10.0f} {q1:>8.0f} {q3:>8.0f}  {' / '.join(sorted(loaded))}")


if __name__ == "__main__":
    main()
