"""quarmel beside pint, astropy.units, unyt and plain floats: time per operation and memory.

Everything, in one run, on an interpreter that has the pinned peers (see README.md here):

    bash benchmarks/run.sh

A quick check of the harness itself (quarmel and floats only, a few iterations, seconds):

    python benchmarks/compare.py --quick

After the scalar tables comes the array section (benchmarks/arrays.py): QuarmelArray beside
raw NumPy and the peers' arrays. --arrays runs only that section, --scalars only the first.

The output is Markdown: the operation table (nanoseconds per operation, each peer / quarmel,
quarmel / float), bytes per live quantity, cost against the number of distinct units and
against the length of the parsed text, and the targets with their verdicts.

Each library runs the statement that does the same work as quarmel's; the statements are
listed with --show, which also prints each result once. Statements are compiled into a timeit
loop with their operands as local variables; the time of the empty loop is subtracted and the
best of several repeats is kept, so what remains is the cost of the operation itself.
"""

import argparse
import datetime
import gc
import json
import os
import platform
import subprocess
import sys
import time
import random
import timeit

PEERS = ("pint", "astropy", "unyt")
LIBRARIES = ("float", "quarmel") + PEERS

# Row label and a short description of the work; every library fills in its own statement.
OPERATIONS = (
    ("make 'km'", "a quantity of 1 km from the text"),
    ("make 'kg.m2/s2'", "a quantity of 1 kg.m2/s2 from the text"),
    ("a * b", "3 km * 2 s"),
    ("a / b", "3 km / 2 s"),
    ("a + c (km + m)", "3 km + 2 m, converting c into km"),
    ("as_unit('m')", "3 km converted to the unit given as the text 'm'"),
    ("a == c", "3 km == 2 m"),
    ("a < c", "3 km < 2 m"),
    ("str(v)", "text of 90 km/hr"),
    ("latex(v)", "LaTeX text of 90 km/hr"),
    ("a ** 2", "3 km squared"),
    ("round_sfig(3)", "1.23456 km rounded to 3 significant figures, as a quantity"),
    ("log sum", "3 dB + 2 dB, the logarithmic sum (a product of ratios)"),
)

# Units for the distinct-unit series: no two cancel in the quick normalisation (no pair has
# opposite dimensions and all exponents are positive), so a quantity keeps all n of them.
DISTINCT_UNITS = ("m", "kg", "s", "A", "K", "mol", "cd", "USD",
                  "ft", "lb", "hr", "N", "J", "W", "Pa", "V")
DISTINCT_COUNTS = (1, 2, 4, 8, 12, 16)
TEXT_TERMS = (1, 2, 4, 8, 16, 32, 64)

MEMORY_COUNT = 200_000


# --- the statements of each library -------------------------------------------------------

def float_cases():
    from math import floor, log10
    ns = {"x": 3.0, "y": 2.0, "z": 0.002, "w": 90.0, "r": 1.23456,
          "floor": floor, "log10": log10}
    return ns, {
        "a * b": "x * y",
        "a / b": "x / y",
        "a + c (km + m)": "x + z",
        "as_unit('m')": "x * 1000.0",
        "a == c": "x == z",
        "a < c": "x < z",
        "str(v)": "str(w)",
        "a ** 2": "x ** 2",
        "round_sfig(3)": "round(r, 3 - 1 - floor(log10(abs(r))))",
    }


def quarmel_cases():
    from quarmel import LogQuarmel, Quarmel
    Q, L = Quarmel, LogQuarmel
    ns = {
        "Q": Q,
        "a": 3 * Q.unit("km"),
        "b": 2 * Q.unit("s"),
        "c": 2 * Q.unit("m"),
        "v": 90 * Q.unit("km") / Q.unit("hr"),
        "r": 1.23456 * Q.unit("km"),
        "d1": 3 * L.unit("dB"),
        "d2": 2 * L.unit("dB"),
    }
    return ns, {
        "make 'km'": 'Q.unit("km")',
        "make 'kg.m2/s2'": 'Q.unit("kg.m2/s2")',
        "a * b": "a * b",
        "a / b": "a / b",
        "a + c (km + m)": "a + c",
        "as_unit('m')": 'a.as_unit("m")',
        "a == c": "a == c",
        "a < c": "a < c",
        "str(v)": "str(v)",
        "latex(v)": "v.latex()",
        "a ** 2": "a ** 2",
        "round_sfig(3)": "r.round_sfig(3)",
        "log sum": "d1 + d2",
    }


def pint_cases():
    from math import floor, log10
    import pint
    ureg = pint.UnitRegistry()
    Q_ = ureg.Quantity
    ns = {
        "Q_": Q_,
        "a": Q_(3.0, "km"),
        "b": Q_(2.0, "s"),
        "c": Q_(2.0, "m"),
        "v": Q_(90.0, "km/hr"),
        "r": Q_(1.23456, "km"),
        "d1": Q_(3.0, "dB"),
        "d2": Q_(2.0, "dB"),
        "floor": floor, "log10": log10,
    }
    return ns, {
        "make 'km'": 'Q_(1, "km")',
        "make 'kg.m2/s2'": 'Q_(1, "kg*m**2/s**2")',
        "a * b": "a * b",
        "a / b": "a / b",
        "a + c (km + m)": "a + c",
        "as_unit('m')": 'a.to("m")',
        "a == c": "a == c",
        "a < c": "a < c",
        "str(v)": "str(v)",
        "latex(v)": 'format(v, "L")',
        "a ** 2": "a ** 2",
        "round_sfig(3)": "round(r, 3 - 1 - floor(log10(abs(r.magnitude))))",
        "log sum": "d1 + d2",
    }


def astropy_cases():
    from math import floor, log10
    import astropy.units as u
    ns = {
        "u": u,
        "a": u.Quantity(3.0, u.km),
        "b": u.Quantity(2.0, u.s),
        "c": u.Quantity(2.0, u.m),
        "v": u.Quantity(90.0, u.km / u.hr),
        "r": u.Quantity(1.23456, u.km),
        "d1": u.Decibel(3.0),
        "d2": u.Decibel(2.0),
        "floor": floor, "log10": log10,
    }
    return ns, {
        "make 'km'": 'u.Quantity(1, "km")',
        "make 'kg.m2/s2'": 'u.Quantity(1, "kg m2 / s2")',
        "a * b": "a * b",
        "a / b": "a / b",
        "a + c (km + m)": "a + c",
        "as_unit('m')": 'a.to("m")',
        "a == c": "a == c",
        "a < c": "a < c",
        "str(v)": "str(v)",
        "latex(v)": 'v.to_string(format="latex")',
        "a ** 2": "a ** 2",
        "round_sfig(3)": "r.round(3 - 1 - floor(log10(abs(r.value))))",
        "log sum": "d1 + d2",
    }


def unyt_cases():
    from math import floor, log10
    import numpy as np
    import unyt
    uq = unyt.unyt_quantity
    ns = {
        "uq": uq,
        "a": uq(3.0, "km"),
        "b": uq(2.0, "s"),
        "c": uq(2.0, "m"),
        "v": uq(90.0, "km/hr"),
        "r": uq(1.23456, "km"),
        "d1": uq(3.0, "dB"),
        "d2": uq(2.0, "dB"),
        "around": np.around, "floor": floor, "log10": log10,
    }
    return ns, {
        "make 'km'": 'uq(1, "km")',
        "make 'kg.m2/s2'": 'uq(1, "kg*m**2/s**2")',
        "a * b": "a * b",
        "a / b": "a / b",
        "a + c (km + m)": "a + c",
        "as_unit('m')": 'a.to("m")',
        "a == c": "a == c",
        "a < c": "a < c",
        "str(v)": "str(v)",
        # unyt has no LaTeX text of a quantity (a unit's LaTeX is a stored attribute, so
        # pasting it after the number would not render anything): no entry.
        "a ** 2": "a ** 2",
        "round_sfig(3)": "around(r, 3 - 1 - floor(log10(abs(float(r.value)))))",
        "log sum": "d1 + d2",
    }


CASES = {"float": float_cases, "quarmel": quarmel_cases, "pint": pint_cases,
         "astropy": astropy_cases, "unyt": unyt_cases}


def library_version(lib):
    if lib == "float":
        return "Python " + platform.python_version()
    try:
        if lib == "quarmel":
            from importlib.metadata import version
            return version("quarmel")
        if lib == "astropy":
            import astropy
            return astropy.__version__
        module = __import__(lib)
        return getattr(module, "__version__", "?")
    except ImportError:
        return None


# --- timing -------------------------------------------------------------------------------

class Timing:
    """Best-of-repeat timing of a statement with its operands as locals of the timed loop."""

    def __init__(self, quick, min_seconds, repeat, clock):
        self.quick = quick
        self.clock = clock
        self.min_seconds = min_seconds
        self.repeat = repeat
        self.overhead = None

    def _timer(self, stmt, ns):
        setup = "\n".join(f"{name} = _ns[{name!r}]" for name in ns)
        return timeit.Timer(stmt, setup=setup, timer=self.clock, globals={"_ns": ns})

    def _number(self, timer):
        if self.quick:
            return 200
        number = 1
        while True:
            elapsed = timer.timeit(number)
            if elapsed >= self.min_seconds / 4:
                return max(1, int(number * self.min_seconds / elapsed))
            number *= 4

    def raw(self, stmt, ns):
        timer = self._timer(stmt, ns)
        number = self._number(timer)
        return min(timer.repeat(repeat=self.repeat, number=number)) / number

    def per_op(self, stmt, ns):
        """Seconds per execution of stmt, less the cost of an empty loop iteration."""
        if self.overhead is None:
            self.overhead = self.raw("pass", {})
        return max(self.raw(stmt, ns) - self.overhead, 0.0)


def time_operations(libraries, timing, log):
    results = {}
    for lib in libraries:
        ns, stmts = CASES[lib]()
        results[lib] = {}
        for label, _ in OPERATIONS:
            stmt = stmts.get(label)
            if stmt is None:
                continue
            eval(stmt, dict(ns))  # runs once untimed: a failing statement stops here, not in timeit
            results[lib][label] = timing.per_op(stmt, ns)
            log(f"  {lib:8s} {label:18s} {results[lib][label] * 1e9:10.1f} ns")
    return results


def best_of(kept, new):
    """The smaller figure of each pair, through nested dicts and lists of rows."""
    if kept is None:
        return new
    if isinstance(new, dict):
        return {k: best_of(kept.get(k), v) for k, v in new.items()}
    if isinstance(new, list):
        return [best_of(a, b) for a, b in zip(kept, new, strict=True)]
    if isinstance(new, float):
        return min(kept, new)
    return new


def distinct_unit_series(timing):
    from quarmel import Quarmel as Q
    rows = []
    for n in DISTINCT_COUNTS:
        text = ".".join(DISTINCT_UNITS[:n])
        ns = {"Q": Q, "q": 3 * Q.unit(text), "r": 2 * Q.unit(text), "target": Q.unit(text),
              "text": text}
        row = {"n": n, "text": text}
        for label, stmt in (("q * r", "q * r"), ("q / r", "q / r"), ("q + r", "q + r"),
                            ("q == r", "q == r"), ("as_unit(text)", "q.as_unit(text)"),
                            ("as_unit(quantity)", "q.as_unit(target)"), ("str(q)", "str(q)"),
                            ("Q.unit(text)", "Q.unit(text)")):
            eval(stmt, dict(ns))
            row[label] = timing.per_op(stmt, ns)
        rows.append(row)
    return rows


# Two-letter lengths that the parser reads the same way as "km" (a prefix and the metre):
# texts of one length made from them are all different, so none was seen before.
FRESH_TERMS = ("km", "cm", "mm", "dm", "hm", "Mm", "Gm", "nm", "pm", "Tm")


def fresh_texts(terms, count, rng):
    return [".".join(rng.choice(FRESH_TERMS) for _ in range(terms)) for _ in range(count)]


def first_sight_seconds(timing, terms, rng):
    """Seconds per Quarmel.unit of a text never seen before: the parser's own cost, plus
    the miss in the table of remembered texts and the making of the unit."""
    from quarmel import Quarmel as Q
    count = 200 if timing.quick else 4000
    best = None
    for _ in range(timing.repeat):
        texts = fresh_texts(terms, count, rng)
        start = timing.clock()
        for t in texts:
            Q.unit(t)
        middle = timing.clock()
        for _t in texts:
            pass
        loop = timing.clock() - middle
        seconds = max(middle - start - loop, 0.0) / count
        best = seconds if best is None else min(best, seconds)
    return best


def text_length_series(timing):
    from quarmel import Quarmel as Q
    rng = random.Random(20261217)
    rows = []
    for k in TEXT_TERMS:
        text = ".".join(["km"] * k)
        ns = {"Q": Q, "text": text}
        eval("Q.unit(text)", dict(ns))
        rows.append({"terms": k, "chars": len(text), "seconds": timing.per_op("Q.unit(text)", ns)})
    # Afterwards: the fresh texts fill the bounded table of parsed texts, and a text first
    # seen past that bound is parsed on every call.
    for row in rows:
        row["fresh"] = first_sight_seconds(timing, row["terms"], rng)
    return rows


# --- memory -------------------------------------------------------------------------------

def make_km_per_hr(lib):
    """A function of a float that builds that many km/hr, the way each library's users do."""
    if lib == "float":
        return lambda x: x
    if lib == "quarmel":
        from quarmel import Quarmel
        unit = Quarmel.unit("km/hr")
    elif lib == "pint":
        import pint
        unit = pint.UnitRegistry().Quantity(1.0, "km/hr")
    elif lib == "astropy":
        import astropy.units as u
        unit = u.km / u.hr
    else:
        import unyt
        unit = unyt.unyt_quantity(1.0, "km/hr")
    return lambda x: x * unit


def resident_bytes():
    try:
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
    except OSError:
        import resource  # peak resident size: it only grows here, so differences still hold
        scale = 1 if sys.platform == "darwin" else 1024
        return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * scale


def memory_child(lib, count, method):
    """Bytes per object of `count` live km/hr quantities held in a list (run in a fresh process).

    The list is allocated before the baseline, so its 8-byte slots are not counted: what is
    left is the object itself with everything it owns, allocator overhead included.
    """
    make = make_km_per_hr(lib)
    make(0.5)
    items = [None] * count
    gc.collect()
    if method == "tracemalloc":
        import tracemalloc
        tracemalloc.start()
        before = tracemalloc.get_traced_memory()[0]
    else:
        before = resident_bytes()
    for i in range(count):
        items[i] = make(i + 0.5)  # distinct values: no object is shared
    gc.collect()
    if method == "tracemalloc":
        after = tracemalloc.get_traced_memory()[0]
    else:
        after = resident_bytes()
    print(json.dumps({"bytes": (after - before) / count}))


def memory_of(lib, count, method):
    out = subprocess.run(
        [sys.executable, os.path.abspath(__file__), "--memory-child", lib, str(count), method],
        capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        raise RuntimeError(f"memory run of {lib} failed:\n{out.stderr}")
    return json.loads(out.stdout)["bytes"]


# --- output -------------------------------------------------------------------------------

def ns_text(seconds):
    if seconds is None:
        return "n/a"
    ns = seconds * 1e9
    return f"{ns:,.0f}" if ns >= 100 else f"{ns:.1f}"


def ratio_text(num, den):
    if num is None or den is None or den <= 0:
        return "n/a"
    r = num / den
    return f"{r:,.0f}x" if r >= 100 else f"{r:.1f}x"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join("---" if i == 0 else "---:" for i in range(len(header))) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def best_peer(results, label, peers):
    times = [results[p][label] for p in peers if label in results.get(p, {})]
    return min(times) if times else None


def report(args, libraries, peers, results, memory, distinct, lengths, loads):
    out = []
    when = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    versions = ", ".join(f"{lib} {library_version(lib)}" for lib in libraries)
    out.append(f"Run {when}; {platform.machine()} {cpu_model()}, {os.cpu_count()} cores; "
               f"{versions}.")
    out.append(f"Load average (1 min) {loads[0]:.2f} at the start, {loads[1]:.2f} at the end; "
               f"{'quick mode, ' if args.quick else ''}best of {args.repeat} repeats"
               f"{'' if args.quick else f' of at least {args.min_seconds} s'} of "
               f"{'wall-clock' if args.wall_clock else 'process CPU'} time, "
               f"empty-loop time subtracted.")
    out.append("")
    out.append("### Nanoseconds per operation")
    out.append("")
    header = ["operation"] + [lib for lib in libraries]
    header += [f"{p} / quarmel" for p in peers]
    if peers:
        header.append("fastest peer / quarmel")
    header.append("quarmel / float")
    rows = []
    for label, _ in OPERATIONS:
        q = results["quarmel"].get(label)
        row = [label] + [ns_text(results[lib].get(label)) for lib in libraries]
        row += [ratio_text(results[p].get(label), q) for p in peers]
        if peers:
            row.append(ratio_text(best_peer(results, label, peers), q))
        row.append(ratio_text(q, results["float"].get(label)))
        rows.append(row)
    out.append(table(header, rows))
    out.append("")

    out.append(f"### Bytes per live quantity ({args.memory_count:,} km/hr quantities in a list)")
    out.append("")
    rows = []
    for lib in libraries:
        rss, traced = memory[lib]
        rows.append([lib, f"{rss:,.1f}", f"{traced:,.1f}", ratio_text(rss, memory["float"][0])])
    out.append(table(["library", "resident memory growth", "tracemalloc (Python allocator only)",
                      "/ float"], rows))
    out.append("")

    out.append("### quarmel: cost against the number of distinct units (ns per operation)")
    out.append("")
    labels = [k for k in distinct[0] if k not in ("n", "text")]
    rows = [[str(r["n"])] + [ns_text(r[k]) for k in labels] for r in distinct]
    rows.append([f"{distinct[-1]['n']} / {distinct[0]['n']}"]
                + [ratio_text(distinct[-1][k], distinct[0][k]) for k in labels])
    out.append(table(["distinct units"] + labels, rows))
    out.append("")
    out.append(f"The quantity with n units is built from the first n of "
               f"{'.'.join(DISTINCT_UNITS)}.")
    out.append("")

    out.append("### quarmel: cost of `Quarmel.unit(text)` against the length of the text")
    out.append("")
    rows = [[f'"km" x {r["terms"]}', str(r["chars"]), ns_text(r["seconds"]),
             ns_text(r["fresh"]), f"{r['fresh'] * 1e9 / r['chars']:.1f}"] for r in lengths]
    out.append(table(["text (terms joined by '.')", "characters", "ns, seen before",
                      "ns, first sight", "first sight: ns per character"], rows))
    out.append("")
    out.append("Seen before: the same text again, answered from the table of parsed texts (texts "
               "of up to 128 bytes). First sight: each call a different text of the same length, "
               f"terms drawn from {', '.join(FRESH_TERMS)}: the parser's own cost.")
    out.append("")

    out.append("### Targets")
    out.append("")
    out += targets(results, peers, memory, distinct, lengths)
    return "\n".join(out)


def targets(results, peers, memory, distinct, lengths):
    lines = []
    q = results["quarmel"]
    if peers:
        missed = []
        for label, _ in OPERATIONS:
            best = best_peer(results, label, peers)
            if best is None:
                continue
            need = 40 if label == "str(v)" else 50
            if best / q[label] < need:
                missed.append(f"{label} {best / q[label]:.1f}x (needs {need}x)")
        lines.append("- at least 50x (str 40x) faster than the fastest peer: "
                     + ("holds for every operation" if not missed
                        else "missed for " + "; ".join(missed)))
    mul = q["a * b"] / results["float"]["a * b"]
    lines.append(f"- a * b within 3x a float: {mul:.1f}x, {'holds' if mul <= 3 else 'missed'}")
    rss = memory["quarmel"][0]
    lines.append(f"- at most 64 bytes per live quantity: {rss:.1f}, "
                 f"{'holds' if rss <= 64 else 'missed'}")
    flat = []
    for label in ("q * r", "q / r", "q + r", "q == r", "as_unit(text)", "as_unit(quantity)",
                  "str(q)"):
        flat.append(f"{label} {distinct[-1][label] / distinct[0][label]:.1f}x")
    worst = max(distinct[-1][k] / distinct[0][k]
                for k in ("q * r", "q / r", "q + r", "q == r", "as_unit(text)"))
    lines.append(f"- the same cost for 1 and {distinct[-1]['n']} distinct units (taken as within "
                 f"1.25x): {', '.join(flat)}; {'holds' if worst <= 1.25 else 'missed'}")
    per_char = [r["fresh"] / r["chars"] for r in lengths]
    growth = per_char[-1] / per_char[len(per_char) // 2]
    lines.append(f"- parsing linear in the text: ns per character at {lengths[-1]['chars']} "
                 f"characters / at {lengths[len(lengths) // 2]['chars']}: {growth:.2f}, "
                 f"{'holds' if growth <= 1.25 else 'missed'} (taken as at most 1.25)")
    return lines


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown processor"


def show(libraries):
    for lib in libraries:
        ns, stmts = CASES[lib]()
        print(f"## {lib}")
        for label, _ in OPERATIONS:
            stmt = stmts.get(label)
            if stmt is None:
                print(f"  {label:18s} n/a")
            else:
                print(f"  {label:18s} {stmt:60s} -> {eval(stmt, dict(ns))!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true",
                        help="quarmel and floats only, a few iterations (checks the harness runs)")
    parser.add_argument("--repeat", type=int, default=None, help="repeats; the best is kept")
    parser.add_argument("--passes", type=int, default=None,
                        help="rounds of the operation table and the series; each figure keeps "
                             "its best round (default 3, 1 with --quick)")
    parser.add_argument("--min-seconds", type=float, default=0.05,
                        help="minimum duration of one repeat")
    parser.add_argument("--wall-clock", action="store_true",
                        help="time with the wall clock instead of the process's CPU time")
    parser.add_argument("--memory-count", type=int, default=None,
                        help=f"quantities held for the memory figure (default {MEMORY_COUNT:,})")
    parser.add_argument("--only", nargs="*", choices=PEERS, default=None,
                        help="peers to include (default: all three; "
                             "none given: quarmel and floats only)")
    parser.add_argument("--show", action="store_true",
                        help="print each library's statements and their results, then stop")
    section = parser.add_mutually_exclusive_group()
    section.add_argument("--arrays", action="store_true",
                         help="only the array section (QuarmelArray, NumPy and the peers' arrays)")
    section.add_argument("--scalars", action="store_true", help="only the scalar section")
    parser.add_argument("--sizes", nargs="+", type=int, default=None,
                        help="array lengths timed in the array section (default 1 100 10000 "
                             "1000000; 1 100 with --quick)")
    parser.add_argument("--memory-length", type=int, default=None,
                        help="array length for the peak-memory figures and the larger pickle "
                             "(default 1,000,000; 10,000 with --quick)")
    parser.add_argument("--threads", type=int, default=2,
                        help="threads of the free-threaded array scaling (measured only where "
                             "the GIL is disabled)")
    parser.add_argument("--scaling-seconds", type=float, default=None,
                        help="length of one scaling run (default 1 s, 0.1 s with --quick)")
    parser.add_argument("--scaling-repeat", type=int, default=None,
                        help="scaling runs; the best is kept (default 3, 1 with --quick)")
    parser.add_argument("--memory-child", nargs=3, metavar=("LIB", "COUNT", "METHOD"),
                        help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.memory_child:
        lib, count, method = args.memory_child
        memory_child(lib, int(count), method)
        return 0

    peers = () if args.quick else tuple(args.only if args.only is not None else PEERS)
    missing = [p for p in peers if library_version(p) is None]
    if missing:
        print(f"not installed: {', '.join(missing)}; 'bash benchmarks/run.sh' sets up an "
              f"environment with the pinned versions", file=sys.stderr)
        return 2
    libraries = ("float", "quarmel") + peers
    if args.repeat is None:
        args.repeat = 3 if args.quick else 7
    if args.passes is None:
        args.passes = 1 if args.quick else 3
    if args.memory_count is None:
        args.memory_count = 5_000 if args.quick else MEMORY_COUNT
    import arrays  # beside this file
    if args.sizes is None:
        args.sizes = arrays.QUICK_SIZES if args.quick else arrays.SIZES
    if args.memory_length is None:
        args.memory_length = arrays.QUICK_MEMORY_LENGTH if args.quick else arrays.MEMORY_LENGTH
    args.pickle_lengths = (1, args.memory_length)
    if args.scaling_seconds is None:
        args.scaling_seconds = 0.1 if args.quick else 1.0
    if args.scaling_repeat is None:
        args.scaling_repeat = 1 if args.quick else 3

    def log(text):
        print(text, file=sys.stderr, flush=True)

    clock = time.perf_counter if args.wall_clock else time.process_time
    timing = Timing(args.quick, args.min_seconds, args.repeat, clock)
    if args.show:
        if not args.arrays:
            show(libraries)
        if not args.scalars:
            arrays.run(args, peers, timing, log)
        return 0
    if not args.arrays:
        print(scalar_section(args, libraries, peers, timing, log))
    if not args.scalars:
        if not args.arrays:
            print()
        print(arrays.run(args, peers, timing, log))
    return 0


def scalar_section(args, libraries, peers, timing, log):
    loads = [os.getloadavg()[0]]
    # A shared machine slows whole stretches of a run: each figure keeps its best round.
    results, distinct = None, None
    for round_number in range(args.passes):
        log(f"timing operations, round {round_number + 1} of {args.passes}")
        results = best_of(results, time_operations(libraries, timing, log))
        log("distinct-unit series")
        distinct = best_of(distinct, distinct_unit_series(timing))
    log("memory per quantity")
    memory = {lib: (memory_of(lib, args.memory_count, "rss"),
                    memory_of(lib, args.memory_count, "tracemalloc")) for lib in libraries}
    log("text-length series")
    lengths = text_length_series(timing)
    loads.append(os.getloadavg()[0])
    return report(args, libraries, peers, results, memory, distinct, lengths, loads)


if __name__ == "__main__":
    sys.exit(main())
