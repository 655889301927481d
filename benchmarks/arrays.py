"""The array section of the comparison: QuarmelArray beside raw NumPy, pint, astropy.units, unyt.

Run through compare.py, which owns the options (`python benchmarks/compare.py --arrays`, or
`bash benchmarks/run.sh --arrays` with the pinned peers). This module times the same array
operations in each library at several lengths, measures the peak memory of a mixed-unit add
and compare and the size of pickles, and, on a free-threaded interpreter, how independent
array work scales over threads. Raw NumPy is the baseline: every figure is also given as a
ratio to NumPy doing the same work by hand (the conversion factor written out).

The peak-memory figures come from fresh interpreters started on this file with the hidden
option --memory-child.
"""

import gc
import json
import os
import pickle
import platform
import subprocess
import sys

from bench_threads import throughput_of  # beside this file
from compare import cpu_model, library_version, table  # shared with the scalar section

# Lengths of the timed arrays; `str` is timed at STR_LENGTH only, where NumPy prints every
# element and the text is still short.
SIZES = (1, 100, 10_000, 1_000_000)
QUICK_SIZES = (1, 100)
STR_LENGTH = 10
MEMORY_LENGTH = 1_000_000
QUICK_MEMORY_LENGTH = 10_000

KM_PER_M = 1e-3
M_PER_KM = 1000.0

# Row label, what the work is, and raw NumPy's statement of the same work.
OPERATIONS = (
    ("make 'km'", "an array in km from a float64 ndarray, sharing its memory", "np.asarray(x)"),
    ("a * b", "km * s, element-wise", "x * y"),
    ("a / b", "km / s, element-wise", "x / y"),
    ("a + c (km + m)", "km + m, c converted into km", "x + z * f"),
    ("as_unit('m')", "km converted to the unit given as the text 'm'", "x * g"),
    ("a == c", "km == m, c converted into km; a boolean ndarray", "x == z * f"),
    ("a < c", "km < m, c converted into km; a boolean ndarray", "x < z * f"),
    ("np.sum(a)", "sum of all elements", "np.sum(x)"),
    ("np.sqrt(a * a)", "square, then the root (unit km2, then km)", "np.sqrt(x * x)"),
    ("a[0]", "the first element, as a scalar", "x[0]"),
    ("a[1:]", "all but the first element, as a view", "x[1:]"),
)
STR_LABEL = "str(a)"

# Ratios of quarmel to raw NumPy that the array type is built to meet, by length.
_FAST_CALLS = ("a * b", "a / b", "a + c (km + m)", "as_unit('m')", "a == c", "a < c",
               "np.sum(a)", "np.sqrt(a * a)")
TARGETS = {
    1: {**{label: 0.5 for label in _FAST_CALLS}, "a[0]": 3.0, "make 'km'": 2.0},
    10_000: {label: 1.5 for label in (*_FAST_CALLS, "a[0]", "make 'km'")},
    1_000_000: {"a * b": 1.15, "as_unit('m')": 1.15, "np.sum(a)": 1.15, "np.sqrt(a * a)": 1.15,
                "a + c (km + m)": 1.0, "a == c": 0.8, "a < c": 0.8},
}
# Peak extra bytes per element while computing (the result included), and what the verdict
# allows besides, in all: the result's own objects (headers, shape), not its data.
MEMORY_OPERATIONS = (("a + c (km + m)", 8.0), ("a < c", 1.0))
MEMORY_ALLOWANCE = 1024
PICKLE_OVERHEAD_TARGET = 200  # bytes besides 8 per element


# --- the statements of each library -------------------------------------------------------

def inputs(n):
    """Three float64 arrays of length n: a in km, b in s, c in m. c spans a's range (1 to
    2 km) and beyond, so comparisons come out both ways."""
    import numpy as np
    rng = np.random.default_rng(20261217 + n)
    return rng.uniform(1.0, 2.0, n), rng.uniform(1.0, 2.0, n), rng.uniform(500.0, 3000.0, n)


def numpy_cases(x, y, z):
    import numpy as np
    ns = {"np": np, "x": x, "y": y, "z": z, "f": KM_PER_M, "g": M_PER_KM}
    stmts = {label: stmt for label, _, stmt in OPERATIONS}
    stmts[STR_LABEL] = "str(x)"
    return ns, stmts


def quarmel_cases(x, y, z):
    """None while the installed quarmel has no array type: its column then reads n/a."""
    import numpy as np
    import quarmel
    QA = getattr(quarmel, "QuarmelArray", None)
    if QA is None:
        return None
    ns = {"np": np, "QA": QA, "x": x, "a": QA(x, "km"), "b": QA(y, "s"), "c": QA(z, "m")}
    return ns, {**_common_statements(), "make 'km'": 'QA(x, "km")', "as_unit('m')":
                'a.as_unit("m")'}


def pint_cases(x, y, z):
    import numpy as np
    import pint
    Q_ = pint.UnitRegistry().Quantity
    ns = {"np": np, "Q_": Q_, "x": x, "a": Q_(x, "km"), "b": Q_(y, "s"), "c": Q_(z, "m")}
    return ns, {**_common_statements(), "make 'km'": 'Q_(x, "km")', "as_unit('m')": 'a.to("m")'}


def astropy_cases(x, y, z):
    import astropy.units as u
    import numpy as np
    ns = {"np": np, "u": u, "x": x, "a": u.Quantity(x, "km", copy=False),
          "b": u.Quantity(y, "s", copy=False), "c": u.Quantity(z, "m", copy=False)}
    # copy=False: a view of x, as the other libraries make (astropy copies by default).
    return ns, {**_common_statements(), "make 'km'": 'u.Quantity(x, "km", copy=False)',
                "as_unit('m')": 'a.to("m")'}


def unyt_cases(x, y, z):
    import numpy as np
    import unyt
    ua = unyt.unyt_array
    ns = {"np": np, "ua": ua, "x": x, "a": ua(x, "km"), "b": ua(y, "s"), "c": ua(z, "m")}
    return ns, {**_common_statements(), "make 'km'": 'ua(x, "km")', "as_unit('m')": 'a.to("m")'}


def _common_statements():
    return {"a * b": "a * b", "a / b": "a / b", "a + c (km + m)": "a + c", "a == c": "a == c",
            "a < c": "a < c", "np.sum(a)": "np.sum(a)", "np.sqrt(a * a)": "np.sqrt(a * a)",
            "a[0]": "a[0]", "a[1:]": "a[1:]", STR_LABEL: "str(a)"}


CASES = {"numpy": numpy_cases, "quarmel": quarmel_cases, "pint": pint_cases,
         "astropy": astropy_cases, "unyt": unyt_cases}


def numpy_version():
    try:
        import numpy
    except ImportError:
        return None
    return numpy.__version__


def has_array_type():
    import quarmel
    return hasattr(quarmel, "QuarmelArray")


# --- timing -------------------------------------------------------------------------------

FAILED = "fail"  # a statement that raised: its cell reads so, the error goes to the log


def time_library(lib, n, labels, timing, log):
    """Seconds per call of each labelled statement of lib at length n; None where the
    library has no such statement (or no array type), FAILED where it raised."""
    x, y, z = inputs(n)
    cases = CASES[lib](x, y, z)
    if cases is None:
        return {label: None for label in labels}
    ns, stmts = cases
    out = {}
    for label in labels:
        stmt = stmts.get(label)
        if stmt is None:
            out[label] = None
            continue
        try:
            eval(stmt, dict(ns))  # once untimed: a failing statement stops here, not in timeit
        except Exception as e:  # noqa: BLE001 - reported, and the run goes on
            log(f"  {lib:8s} n={n:<8d} {label:16s} raised {type(e).__name__}: {e}")
            out[label] = FAILED
            continue
        out[label] = timing.per_op(stmt, ns)
        log(f"  {lib:8s} n={n:<8d} {label:16s} {out[label] * 1e6:12.3f} us")
    return out


def time_all(libraries, sizes, timing, log):
    labels = [label for label, _, _ in OPERATIONS]
    results = {n: {lib: time_library(lib, n, labels, timing, log) for lib in libraries}
               for n in sizes}
    results["str"] = {lib: time_library(lib, STR_LENGTH, [STR_LABEL], timing, log)
                      for lib in libraries}
    return results


def keep_best(kept, new):
    """Figure by figure, the faster of two rounds (a failure or n/a stays as it is)."""
    if kept is None:
        return new
    if isinstance(new, dict):
        return {k: keep_best(kept.get(k), v) for k, v in new.items()}
    if isinstance(new, float) and isinstance(kept, float):
        return min(kept, new)
    return new


# --- memory and pickles -------------------------------------------------------------------

def _status_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise OSError(f"no {field} in /proc/self/status")


def _fixed_mmap_threshold():
    """Large blocks straight from mmap, at every size: glibc otherwise raises its threshold
    after the first large free and serves later blocks from memory it already holds, which
    the resident set would not show."""
    try:
        import ctypes
        M_MMAP_THRESHOLD = -3
        return ctypes.CDLL(None).mallopt(M_MMAP_THRESHOLD, 64 * 1024) == 1
    except (OSError, AttributeError):
        return False


def memory_child(lib, label, n):
    """Peak extra bytes per element of one statement, with its operands already made: from
    tracemalloc (NumPy reports its data buffers there) and from the resident set's high-water
    mark (what any allocator took), each while the result is still held."""
    rss_ok = _fixed_mmap_threshold()
    cases = CASES[lib](*inputs(n))
    if cases is None:
        print(json.dumps(None))
        return
    ns, stmts = cases
    code = compile(stmts[label], "<statement>", "eval")
    eval(code, ns)  # first use: caches of units and functions fill outside the measurement
    gc.collect()
    rss = None
    if rss_ok:
        try:
            with open("/proc/self/clear_refs", "w") as f:
                f.write("5")  # the high-water mark restarts from the current resident set
            before = _status_kib("VmRSS")
            result = eval(code, ns)
            rss = (_status_kib("VmHWM") - before) / n
            del result
            gc.collect()
        except OSError:
            rss = None
    import tracemalloc
    tracemalloc.start()
    before = tracemalloc.get_traced_memory()[0]
    result = eval(code, ns)
    traced = (tracemalloc.get_traced_memory()[1] - before) / n
    tracemalloc.stop()
    del result
    print(json.dumps({"traced": traced, "rss": rss}))


def peak_memory(lib, label, n):
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--memory-child", lib, label,
                          str(n)], capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        return FAILED, out.stderr.strip().splitlines()[-1:]
    return json.loads(out.stdout), None


def pickle_sizes(lib, n):
    """Bytes of pickle.dumps at protocol 5, in band; and out of band: the pickle's own bytes
    and the bytes of the buffers handed to buffer_callback."""
    cases = CASES[lib](*inputs(n))
    if cases is None:
        return None
    ns, _ = cases
    value = ns["x"] if lib == "numpy" else ns["a"]
    in_band = len(pickle.dumps(value, protocol=5))
    buffers = []
    data = pickle.dumps(value, protocol=5, buffer_callback=buffers.append)
    return {"in_band": in_band, "oob_pickle": len(data),
            "oob_buffers": sum(b.raw().nbytes for b in buffers)}


# --- free-threaded scaling ----------------------------------------------------------------

SCALING_LENGTHS = (1, 10_000)


def _scaling_work(lib, n):
    """A function doing `count` rounds of independent array work on arrays of its own."""
    import numpy as np
    x, y, z = inputs(n)
    x, y, z = x.copy(), y.copy(), z.copy()  # each thread its own memory
    if lib == "numpy":
        f = KM_PER_M

        def work(count):
            for _ in range(count):
                _ = x * y
                _ = x + z * f
                _ = x < z * f
                _ = np.sum(x)
    else:
        import quarmel
        QA = quarmel.QuarmelArray
        a, b, c = QA(x, "km"), QA(y, "s"), QA(z, "m")

        def work(count):
            for _ in range(count):
                _ = a * b
                _ = a + c
                _ = a < c
                _ = np.sum(a)
    return work


def _throughput(lib, n, threads, seconds):
    """Rounds per second of all threads together, each thread on its own arrays."""
    works = [_scaling_work(lib, n) for _ in range(threads)]
    return throughput_of(works, seconds, chunk=max(1, 20_000 // n))


def gil_enabled():
    return getattr(sys, "_is_gil_enabled", lambda: True)()


def thread_scaling(libraries, threads, seconds, repeat, log):
    """Throughput on `threads` threads over one thread, best of `repeat`, per length."""
    rows = []
    for n in SCALING_LENGTHS:
        for lib in libraries:
            log(f"  scaling {lib} n={n}")
            one = max(_throughput(lib, n, 1, seconds) for _ in range(repeat))
            many = max(_throughput(lib, n, threads, seconds) for _ in range(repeat))
            rows.append({"n": n, "lib": lib, "one": one, "many": many})
    return rows


# --- output -------------------------------------------------------------------------------

def us_text(seconds):
    if seconds is None:
        return "n/a"
    if seconds == FAILED:
        return FAILED
    us = seconds * 1e6
    if us >= 1000:
        return f"{us:,.0f}"
    if us >= 100:
        return f"{us:.0f}"
    if us >= 10:
        return f"{us:.1f}"
    if us >= 1:
        return f"{us:.2f}"
    return f"{us:.3f}"


def ratio(num, den):
    if not isinstance(num, float) or not isinstance(den, float) or den <= 0:
        return None
    return num / den


def ratio_text(r):
    if r is None:
        return "n/a"
    if r >= 100:
        return f"{r:,.0f}x"
    if r >= 10:
        return f"{r:.1f}x"
    return f"{r:.2f}x"


def verdict(value, limit):
    if limit is None:
        return "-"
    if value is None:
        return "n/a"
    return "holds" if value <= limit else "missed"


def length_text(n):
    return f"{n:,}"


def report(args, libraries, peers, results, memory, pickles, scaling, loads):
    out = []
    versions = [f"numpy {numpy_version()}"]
    versions.append(f"quarmel {library_version('quarmel')}"
                    + ("" if has_array_type() else " (no QuarmelArray: its column reads n/a)"))
    versions += [f"{p} {library_version(p)}" for p in peers]
    out.append("## Arrays")
    out.append("")
    out.append(f"Python {platform.python_version()}"
               f"{'' if gil_enabled() else ' (free-threaded, GIL disabled)'}; "
               f"{platform.machine()} {cpu_model()}, {os.cpu_count()} cores; "
               f"{', '.join(versions)}.")
    out.append(f"Load average (1 min) {loads[0]:.2f} at the start, {loads[1]:.2f} at the end; "
               f"{'quick mode, ' if args.quick else ''}best of {args.repeat} repeats"
               f"{'' if args.quick else f' of at least {args.min_seconds} s'} of "
               f"{'wall-clock' if args.wall_clock else 'process CPU'} time, "
               f"empty-loop time subtracted; each figure the best of {args.passes} rounds.")
    out.append("")
    others = [lib for lib in libraries if lib != "numpy"]
    header = (["operation"] + [f"{lib} us" for lib in libraries]
              + [f"{lib} / numpy" for lib in others] + ["quarmel target", "verdict"])
    for n in args.sizes:
        out.append(f"### Arrays: microseconds per call, n = {length_text(n)}")
        out.append("")
        rows = []
        for label, _, _ in OPERATIONS:
            res = results[n]
            base = res["numpy"][label]
            limit = TARGETS.get(n, {}).get(label)
            row = [label] + [us_text(res[lib][label]) for lib in libraries]
            row += [ratio_text(ratio(res[lib][label], base)) for lib in others]
            row += [f"<= {limit:g}x" if limit is not None else "-",
                    verdict(ratio(res["quarmel"][label], base), limit)]
            rows.append(row)
        out.append(table(header, rows))
        out.append("")
    out.append(f"### Arrays: microseconds per call of `str`, n = {STR_LENGTH}")
    out.append("")
    res = results["str"]
    base = res["numpy"][STR_LABEL]
    out.append(table(header[:-2], [[STR_LABEL] + [us_text(res[lib][STR_LABEL]) for lib in libraries]
                                   + [ratio_text(ratio(res[lib][STR_LABEL], base))
                                      for lib in others]]))
    out.append("")
    out.append("Raw NumPy does the same work by hand on float64 ndarrays: `x + z * f` for km + m "
               "(f = 1e-3), `x * g` for the conversion (g = 1000), `x < z * f` for the "
               "comparisons (a scaled temporary, then the compare), `np.asarray(x)` for making "
               "an array; the other rows run the same statement on ndarrays. `--show` prints "
               "every statement.")
    out.append("")

    out.append(f"### Arrays: peak extra bytes per element, n = {length_text(args.memory_length)}")
    out.append("")
    mem_header = ["library"]
    for label, _ in MEMORY_OPERATIONS:
        mem_header += [f"{label}, tracemalloc", f"{label}, resident peak"]
    rows = []
    for lib in libraries:
        row = [lib]
        for label, _ in MEMORY_OPERATIONS:
            m = memory[lib][label]
            if m == FAILED:
                row += [FAILED, FAILED]
            elif m is None:
                row += ["n/a", "n/a"]
            else:
                row += [f"{m['traced']:.1f}", "n/a" if m["rss"] is None else f"{m['rss']:.1f}"]
        rows.append(row)
    out.append(table(mem_header, rows))
    out.append("")
    out.append("Bytes allocated while computing the result, divided by the length, with the "
               "result still held: tracemalloc counts what goes through Python's allocators "
               "(NumPy's data buffers included); the resident peak is the growth of the "
               "process's high-water mark (any allocator). Operands are made beforehand, each "
               "library in a fresh interpreter.")
    out.append("")

    out.append("### Arrays: pickle size in bytes (protocol 5)")
    out.append("")
    rows = []
    for lib in libraries:
        row = [lib]
        for n in args.pickle_lengths:
            p = pickles[lib][n]
            if p is None or p == FAILED:
                row += [us_text(p)] * 3
            else:
                row += [f"{p['in_band']:,}", f"{p['in_band'] - 8 * n:,}",
                        f"{p['oob_pickle']:,} + {p['oob_buffers']:,}"]
        rows.append(row)
    pk_header = ["library"]
    for n in args.pickle_lengths:
        pk_header += [f"n = {length_text(n)}", "besides 8 per element",
                      "out of band: pickle + buffers"]
    out.append(table(pk_header, rows))
    out.append("")

    out.append("### Arrays: free-threaded scaling")
    out.append("")
    if scaling is None:
        out.append("Skipped: the GIL is enabled in this interpreter (run the harness with a "
                   "free-threaded build such as python3.13t to measure it).")
    else:
        rows = []
        by = {(r["n"], r["lib"]): r for r in scaling}
        for n in SCALING_LENGTHS:
            for lib in scaling_libraries(libraries):
                r = by[(n, lib)]
                rows.append([f"{lib}, n = {length_text(n)}", f"{r['one']:,.0f}",
                             f"{r['many']:,.0f}", f"{r['many'] / r['one']:.2f}"])
        out.append(table(["work", "rounds/s, 1 thread", f"rounds/s, {args.threads} threads",
                          "scaling"], rows))
        out.append("")
        out.append("One round: `a * b`, `a + c` (km + m), `a < c`, `np.sum(a)` for quarmel; "
                   "`x * y`, `x + z * f`, `x < z * f`, `np.sum(x)` for NumPy; each thread on "
                   f"arrays of its own; wall-clock time, best of {args.scaling_repeat} runs of "
                   f"{args.scaling_seconds} s.")
    out.append("")

    out.append("### Arrays: targets (quarmel)")
    out.append("")
    out += target_lines(args, results, memory, pickles, scaling)
    return "\n".join(out)


def scaling_libraries(libraries):
    return [lib for lib in ("numpy", "quarmel") if lib in libraries
            and (lib == "numpy" or has_array_type())]


def target_lines(args, results, memory, pickles, scaling):
    lines = []
    for n in args.sizes:
        limits = TARGETS.get(n)
        if not limits:
            continue
        res = results[n]
        parts, missed = [], 0
        for label, limit in limits.items():
            r = ratio(res["quarmel"][label], res["numpy"][label])
            parts.append(f"{label} {ratio_text(r)}")
            missed += r is None or r > limit
        state = ("n/a (no QuarmelArray)" if not has_array_type()
                 else "holds" if not missed else f"missed for {missed}")
        lines.append(f"- n = {length_text(n)}, ratio to NumPy ({limits_text(limits)}): "
                     f"{', '.join(parts)}; {state}")
    for label, limit in MEMORY_OPERATIONS:
        m = memory["quarmel"][label]
        value = m["traced"] if isinstance(m, dict) else None
        allowed = limit + MEMORY_ALLOWANCE / args.memory_length
        lines.append(f"- peak extra bytes per element of {label} at most {limit:g} "
                     f"(tracemalloc, {MEMORY_ALLOWANCE:,} bytes in all allowed for the "
                     f"result's objects): " + ("n/a" if value is None else
                                               f"{value:.2f}, {verdict(value, allowed)}"))
    big = max(args.pickle_lengths)
    p = pickles["quarmel"][big]
    over = p["in_band"] - 8 * big if isinstance(p, dict) else None
    lines.append(f"- pickle at most {PICKLE_OVERHEAD_TARGET} bytes besides 8 per element "
                 f"(n = {length_text(big)}): "
                 + ("n/a" if over is None
                    else f"{over:,}, {verdict(over, PICKLE_OVERHEAD_TARGET)}"))
    if scaling is not None:
        by = {(r["n"], r["lib"]): r["many"] / r["one"] for r in scaling}
        parts = []
        worse = 0
        for n in SCALING_LENGTHS:
            if (n, "quarmel") in by:
                parts.append(f"n = {length_text(n)}: {by[(n, 'quarmel')]:.2f} against "
                             f"{by[(n, 'numpy')]:.2f}")
                worse += by[(n, "quarmel")] < by[(n, "numpy")]
        lines.append(f"- on {args.threads} threads scales at least as well as NumPy: "
                     + ("n/a (no QuarmelArray)" if not parts else
                        f"{'; '.join(parts)}; {'holds' if not worse else 'missed'}"))
    return lines


def limits_text(limits):
    groups = {}
    for label, limit in limits.items():
        groups.setdefault(limit, []).append(label)
    return "; ".join(f"{', '.join(labels)} <= {limit:g}x" for limit, labels in groups.items())


def show(libraries, n=3):
    """Each library's statements at length n and what they give, for checking the work."""
    import numpy as np
    x, y, z = inputs(n)
    print("## the array operations")
    for label, what, _ in OPERATIONS:
        print(f"  {label:16s} {what}")
    for lib in libraries:
        cases = CASES[lib](x, y, z)
        print(f"## {lib} (arrays, n = {n})")
        if cases is None:
            print("  no QuarmelArray in this quarmel")
            continue
        ns, stmts = cases
        for label in [label for label, _, _ in OPERATIONS] + [STR_LABEL]:
            stmt = stmts.get(label)
            value = None
            try:
                value = eval(stmt, dict(ns))
                text = repr(value).replace("\n", " ")
            except Exception as e:  # noqa: BLE001
                text = f"raised {type(e).__name__}: {e}"
            print(f"  {label:16s} {stmt:32s} -> {text}")
            if label == "make 'km'" and value is not None:
                # pint keeps the ndarray as .magnitude, quarmel as .value; the others are one
                held = (value if isinstance(value, np.ndarray)
                        else getattr(value, "magnitude", None) if hasattr(value, "magnitude")
                        else value.value)
                print(f"  {'':16s} shares memory with x: {np.shares_memory(held, x)}")


# --- the whole section --------------------------------------------------------------------

def run(args, peers, timing, log):
    """The section's Markdown text, or a note when NumPy is missing."""
    if numpy_version() is None:
        return "## Arrays\n\nSkipped: numpy is not installed in this interpreter."
    libraries = ("numpy", "quarmel") + tuple(peers)
    if args.show:
        show(libraries)
        return ""
    loads = [os.getloadavg()[0]]
    results = None
    for round_number in range(args.passes):
        log(f"arrays: timing, round {round_number + 1} of {args.passes}")
        results = keep_best(results, time_all(libraries, args.sizes, timing, log))
    log("arrays: peak memory")
    memory = {}
    for lib in libraries:
        memory[lib] = {}
        for label, _ in MEMORY_OPERATIONS:
            value, error = peak_memory(lib, label, args.memory_length)
            if error:
                log(f"  {lib} {label}: {error}")
            memory[lib][label] = value
    log("arrays: pickles")
    pickles = {}
    for lib in libraries:
        pickles[lib] = {}
        for n in args.pickle_lengths:
            try:
                pickles[lib][n] = pickle_sizes(lib, n)
            except Exception as e:  # noqa: BLE001
                log(f"  {lib} pickle n={n} raised {type(e).__name__}: {e}")
                pickles[lib][n] = FAILED
    scaling = None
    if not gil_enabled():
        log("arrays: free-threaded scaling")
        scaling = thread_scaling(scaling_libraries(libraries), args.threads,
                                 args.scaling_seconds, args.scaling_repeat, log)
    loads.append(os.getloadavg()[0])
    return report(args, libraries, peers, results, memory, pickles, scaling, loads)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--memory-child":
        memory_child(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        print("run the array section through compare.py: python benchmarks/compare.py --arrays",
              file=sys.stderr)
        sys.exit(2)
