"""Shared helpers of the ecosystem tests: a fixed corpus of quantities and exact observations."""

import json
import math
import os
import pickle
import random
import struct
import subprocess
import sys
import sysconfig

from quarmel import LogQuarmel, Quarmel

CORPUS_SEED = 20261217


def float_from_bits(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def bits_of(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


# Values whose bits a text form would lose: signed zeros, a negative NaN with a payload,
# infinities, the smallest subnormal, a value that repr() shortens.
SPECIAL_VALUES = [
    -0.0, 0.0, float_from_bits(0xFFF8_0000_0000_1234), float("nan"), float("inf"),
    float("-inf"), 5e-324, 1.7976931348623157e308, 0.1, -2.5,
]

# Catalogue words of every kind: names, symbols, aliases, prefixed forms, offset units,
# non-ASCII symbols, symbols with spaces, and expressions.
UNIT_WORDS = [
    "m", "km", "ft", "lb", "degree Celsius", "°F", "mi/hr", "kat", "Ω", "fl oz", "kiloAU",
    "micron", "cc", "mmHg", "Kim", "J/K.mol", "W/m2.K4", "lb.lb.lb", "m/ft", "kg.m2.W/s2.J",
    "''", "¢", "rad", "sr",
]


def quantity_corpus(size=160):
    """A fixed list of quantities covering every way a record gets its content: parsed and
    unnormalised units, products and quotients, fractional, zero and large exponents,
    base-unit expansion, full simplification, custom units (odd names, NaN and infinite
    definitions) and special values."""
    rng = random.Random(CORPUS_SEED)
    customs = [
        Quarmel.custom("smoot", "smt", 1.702 * Quarmel.unit("m")),
        Quarmel.custom("∆ unit\x00with nul", "∆u", -0.0),
        Quarmel.custom("not a number", "nan", float_from_bits(0x7FF8_0000_0000_00AB)),
        Quarmel.custom("endless", "inf", float("inf") * Quarmel.unit("s")),
        Quarmel.custom("meter", "m", 2),  # the catalogue's name and symbol, another scale
    ]
    corpus = [Quarmel.unit(w) for w in UNIT_WORDS] + customs
    # Without units the value passes every conversion bit for bit (a single unit goes
    # through the offset formula, which turns -0.0 into 0.0).
    corpus += [Quarmel.empty() * v for v in SPECIAL_VALUES]
    exponents = [0.5, 1 / 3, 2, -1, 0, 12, -2.5, 3]
    while len(corpus) < size:
        a, b = rng.choice(corpus), rng.choice(corpus)
        step = rng.randrange(7)
        try:
            if step == 0:
                q = a * b
            elif step == 1:
                q = a / b
            elif step == 2:
                q = a ** rng.choice(exponents)
            elif step == 3:
                q = a.as_base_units()
            elif step == 4:
                q = a.simplify()
            elif step == 5:
                q = a * rng.choice(SPECIAL_VALUES)
            else:
                q = a.as_unit(b)  # takes b's unit as it is, unnormalised
        except TypeError:
            continue  # incompatible operands
        except BaseException as error:
            # Fractional exponents can trip the normalisation's self-check; such a
            # combination makes no quantity at all.
            if type(error).__name__ != "InternalFailure":
                raise
            continue
        corpus.append(q)
    return corpus


def log_corpus():
    units = ["B", "dB", "Np", "stn"]
    return [LogQuarmel.unit(u) * v for u in units for v in SPECIAL_VALUES]


def observe(q):
    """What a quantity shows without being changed: its value's bits, its amount in base units
    (through its carried scale and dimensions) and the base-unit expansion in words."""
    if isinstance(q, LogQuarmel):
        return ("log", bits_of(q.as_number()), str(q))
    base = q.as_base_units()
    return ("quantity", bits_of(float(q)), bits_of(q.as_number(base)), base.descriptive())


def state_of(obj):
    """The pickled state tuple, through the object's own __reduce__."""
    helper, args = obj.__reduce__()
    assert helper == Quarmel._reconstruct
    (state,) = args
    return state


def roundtrip(obj, protocol):
    return pickle.loads(pickle.dumps(obj, protocol))


def isnan_bits(bits):
    return math.isnan(float_from_bits(bits))


# -- separate processes ---------------------------------------------------------------------------

TESTS_DIR = os.path.dirname(os.path.abspath(__file__))


def free_threaded():
    return not getattr(sys, "_is_gil_enabled", lambda: True)()


def thread_sanitizer():
    """Whether this interpreter was built with ThreadSanitizer (scripts/check_tsan_python.sh
    runs the thread tests on one)."""
    return "--with-thread-sanitizer" in (sysconfig.get_config_var("CONFIG_ARGS") or "")


def run_python(script, *args, timeout=120):
    """Run `script` in a fresh interpreter that can import these helpers; returns its stdout.
    Interning and the caches are process-wide, so what a test measures of them starts here."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in (TESTS_DIR, env.get("PYTHONPATH")) if p)
    done = subprocess.run([sys.executable, "-c", script, *args], capture_output=True, text=True,
                          timeout=timeout, env=env)
    assert done.returncode == 0, (
        f"exit status {done.returncode}"
        f"{f' (signal {-done.returncode})' if done.returncode < 0 else ''}: {done.stderr}")
    return done.stdout


def run_python_json(script, *args, timeout=120):
    """Run `script` as run_python does; it prints one JSON document, which is returned."""
    return json.loads(run_python(script, *args, timeout=timeout))


def resident_bytes():
    """This process's resident set size, from the kernel's page counts."""
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


# -- exact outcomes -------------------------------------------------------------------------------

def pickled_state(q):
    """Everything a quantity pickles: its value's bits and its unit, exactly."""
    return q.__reduce__()[1]


def assert_same_quantity(result, expected):
    """The same type, the same unit and the same bits (signed zeros and NaNs included): a
    Quarmel by its pickled state, a QuarmelArray by its shape, unit and values' bytes."""
    assert type(result) is type(expected), (type(result), type(expected))
    if isinstance(expected, Quarmel):
        assert pickled_state(result) == pickled_state(expected), (result, expected)
        return
    assert result.shape == expected.shape
    assert pickled_state(result.unit) == pickled_state(expected.unit), (result.unit, expected.unit)
    assert result.value.tobytes() == expected.value.tobytes()


def exact_value(r):
    """A result as plain data compared exactly: every float by its bits, every quantity by its
    value bits, its texts and its pickled bytes (which hold the whole record)."""
    if isinstance(r, Quarmel):
        return ["Quarmel", f"{bits_of(float(r)):016x}", str(r), repr(r), r.latex(),
                r.descriptive(), pickle.dumps(r, 4).hex()]
    if isinstance(r, LogQuarmel):
        return ["LogQuarmel", f"{bits_of(r.as_number()):016x}", str(r), repr(r),
                pickle.dumps(r, 4).hex()]
    if isinstance(r, float):
        return ["float", f"{bits_of(r):016x}"]
    if isinstance(r, (bool, int, str)) or r is None:
        return [type(r).__name__, r]
    if isinstance(r, bytes):
        return ["bytes", r.hex()]
    if isinstance(r, tuple):
        return ["tuple", [exact_value(x) for x in r]]
    return [type(r).__name__, repr(r)]


def exact_outcome(fn):
    """What calling fn gives: its exact value, or the type and message of what it raised."""
    try:
        r = fn()
    except Exception as error:
        return ["raised", type(error).__name__, str(error)]
    return exact_value(r)


# Units for the engine's observations: catalogue words, unnormalised and offset units,
# customs (one reusing a catalogue symbol) and fractional powers.
ENGINE_WORDS = ["m", "km", "ft", "lb", "s", "degree Celsius", "°F", "mi/hr", "J/K.mol",
                "W/m2.K4", "kg.m2.W/s2.J", "m/ft", "Ω", "''", "rad"]
ENGINE_EXPONENTS = [2, -1, 0.5, 1 / 3, -2.5, 0]


def engine_units(reverse=False):
    """ENGINE_WORDS as quantities, then customs and fractional powers, each with a value
    drawn from a fixed seed; built in the reverse order when `reverse` (same list back)."""
    m, s = "m", "s"
    makers = [lambda w=w: Quarmel.unit(w) for w in ENGINE_WORDS] + [
        lambda: Quarmel.custom("smoot", "smt", 1.702 * Quarmel.unit(m)),
        lambda: Quarmel.custom("meter", "m", 2),
        lambda: Quarmel.custom("fathom", "ftm", 1.8288 * Quarmel.unit(m) ** 0.5),
        lambda: Quarmel.unit(m) ** 0.5,
        lambda: Quarmel.unit("ft") ** (1 / 3) * Quarmel.unit(s) ** -1.25,
        lambda: Quarmel.unit("lb") ** 2.75 / Quarmel.unit("km") ** 0.125,
    ]
    values = random.Random(CORPUS_SEED).choices([0.1, -2.5, 3.0, 1e-300, 7e12, -0.0], k=len(makers))
    order = range(len(makers) - 1, -1, -1) if reverse else range(len(makers))
    built = {i: makers[i]() * values[i] for i in order}
    return [built[i] for i in range(len(makers))]


def engine_operations(units):
    """Labelled calls over `units`: every operator and method, on every pair for the binary
    ones, so results go through the products, quotients and powers the engine remembers."""
    ops = []
    for i, a in enumerate(units):
        ops += [
            (f"str {i}", lambda a=a: str(a)),
            (f"latex {i}", lambda a=a: a.latex()),
            (f"descriptive {i}", lambda a=a: a.descriptive()),
            (f"base {i}", lambda a=a: a.as_base_units()),
            (f"simplify {i}", lambda a=a: a.simplify()),
            (f"neg {i}", lambda a=a: -a),
            (f"round {i}", lambda a=a: round(a, 3)),
            (f"sfig {i}", lambda a=a: a.round_sfig(2)),
            (f"format {i}", lambda a=a: format(a, ".4e")),
            (f"float {i}", lambda a=a: float(a)),
            (f"exp {i}", lambda a=a: a.exp()),
            (f"log {i}", lambda a=a: a.log10()),
            (f"pickled {i}", lambda a=a: pickle.loads(pickle.dumps(a))),
            (f"state {i}", lambda a=a: a.__reduce__()[1]),
        ]
        ops += [(f"pow {i} {e}", lambda a=a, e=e: a ** e) for e in ENGINE_EXPONENTS]
        for j, b in enumerate(units):
            ops += [
                (f"mul {i} {j}", lambda a=a, b=b: a * b),
                (f"div {i} {j}", lambda a=a, b=b: a / b),
                (f"add {i} {j}", lambda a=a, b=b: a + b),
                (f"sub {i} {j}", lambda a=a, b=b: a - b),
                (f"lt {i} {j}", lambda a=a, b=b: a < b),
                (f"eq {i} {j}", lambda a=a, b=b: a == b),
                (f"as_unit {i} {j}", lambda a=a, b=b: a.as_unit(b)),
                (f"as_number {i} {j}", lambda a=a, b=b: a.as_number(b)),
            ]
    return ops


def engine_observations(reverse=False):
    """The exact outcome of every engine operation, listed in one fixed order; with `reverse`
    the units are built and the operations run in the opposite order."""
    ops = engine_operations(engine_units(reverse))
    order = range(len(ops) - 1, -1, -1) if reverse else range(len(ops))
    seen = {i: exact_outcome(ops[i][1]) for i in order}
    return [[ops[i][0], seen[i]] for i in range(len(ops))]
