"""Element against scalar: every element of an array operation is what the same Quarmel
operation gives for that element alone — the value's bits, the unit, the text — and an
operation the scalar refuses raises the same exception, once, for the whole array.

The expected side never touches array code: an element is rebuilt as a Quarmel from the
stored value's bits and the array's unit through the pickle helper, and the operation is
the scalar one. Each test counts every mismatch over a generated corpus and reports the
count with the first few.
"""

import math
import random

import numpy as np
import pytest

from helpers import CORPUS_SEED, bits_of, float_from_bits
from quarmel import Quarmel, QuarmelArray

pytestmark = pytest.mark.filterwarnings("ignore::RuntimeWarning")  # NumPy's, on NaN and inf

# -- the corpus -----------------------------------------------------------------------------------

NAN_PAYLOADS = [
    0x7FF8_0000_0000_0000,  # the default quiet NaN
    0xFFF8_0000_0000_0000,  # negative
    0x7FF8_0000_0000_1234,  # quiet, with a payload
    0xFFF8_0000_0000_ABCD,
    0x7FF0_0000_0000_0001,  # signalling, the smallest payload
    0x7FF4_0000_0000_0000,  # signalling, the top payload bit
    0xFFF0_0000_0000_0BAD,  # signalling, negative
]

SPECIAL_VALUES = [
    0.0, -0.0, math.inf, -math.inf,
    *(float_from_bits(b) for b in NAN_PAYLOADS),
    5e-324, -5e-324,  # the smallest subnormals
    2.225073858507201e-308,  # the largest subnormal
    2.2250738585072014e-308,  # the smallest normal
    1.7976931348623157e308, -1.7976931348623157e308,  # the largest finite
    1e300, -1e-300, 1e-310,
    1.0, -1.0, 0.1, 3.0, 273.15, -40.0, -459.67, 1e16 + 2,
]

LENGTH = 48  # values per corpus array: every special value and random ones


def random_values(rng, n):
    """Finite values of every magnitude, with a few integers among them."""
    out = []
    for _ in range(n):
        kind = rng.randrange(4)
        if kind == 0:
            out.append(float(rng.randrange(-1000, 1000)))
        elif kind == 1:
            out.append(rng.uniform(-500, 500))
        else:
            out.append(rng.choice((-1, 1)) * rng.random() * 10.0 ** rng.randrange(-320, 300))
    return out


def value_sets(seed):
    """Two value lists per seed, the second a shuffle of the first with its own random part,
    so that in element-wise pairs NaNs of different payloads meet each other and numbers."""
    rng = random.Random(seed)
    first = SPECIAL_VALUES + random_values(rng, LENGTH - len(SPECIAL_VALUES))
    second = SPECIAL_VALUES + random_values(rng, LENGTH - len(SPECIAL_VALUES))
    rng.shuffle(second)
    return first, second


def smoot():
    return Quarmel.custom("smoot", "smt", 1.702 * Quarmel.unit("m"))


# The units of the arrays: texts and Quarmel values whose unit is taken (plain and prefixed SI,
# compound, offset temperatures, fractional exponents, a custom unit, the unit of a constant,
# dimensionless and percent).
def array_units():
    return [
        "m", "km", "mm", "ft", "s", "hr", "kg", "km/hr", "m/s", "kg.m2/s2", "J", "N.m", "m2",
        "degC", "degF", "K", "m^0.5", "Hz^(1/2)", "%", "rad",
        smoot(), Quarmel.constant("light speed"), Quarmel.constant("gravitational constant"),
        Quarmel.empty(), 3 * Quarmel.unit("km"),
    ]


# The other operands meeting an array: quantities (offset temperatures, constants, a custom
# unit, special values), unit texts and plain numbers (Python and NumPy).
def other_operands():
    nan_payload = float_from_bits(0x7FF8_0000_0000_4321)
    return [
        2.5 * Quarmel.unit("m"), 0.75 * Quarmel.unit("km"), Quarmel.unit("mm") * -0.0,
        20 * Quarmel.unit("degC"), -40 * Quarmel.unit("degF"), 300 * Quarmel.unit("K"),
        Quarmel.unit("km/hr") * 90, Quarmel.unit("s") * math.inf,
        Quarmel.constant("light speed"), Quarmel.constant("earth gravity"),
        3 * smoot(), Quarmel.empty() * 2, Quarmel.empty() * nan_payload,
        50 * Quarmel.unit("%"), 4 * Quarmel.unit("m^0.5"), 0.5 * Quarmel.unit("Hz^(1/2)"),
        "km", "degF",
        2.0, -0.0, nan_payload, 7, True,
    ]


# NumPy's numbers: on the right of an array they are plain numbers; on the left, NumPy's own
# operators run first (see needs_array_ufuncs).
NUMPY_NUMBERS = [np.float64(3.0), np.int64(-2), np.float32(0.1), np.bool_(True)]


EXPONENTS = [0.5, -1, 1 / 3, 2, 0, 3, -2.5, -0.0, math.nan, math.inf, np.float64(0.25),
             Quarmel.empty() * 2, 50 * Quarmel.unit("%"), Quarmel.unit("m") * 2]


CONVERSION_TARGETS = [
    "m", "km", "ft", "K", "degC", "degF", "m/s", "km/hr", "%", "m^0.5", "mm^0.5", "s",
    Quarmel.empty(), 2 * Quarmel.unit("degF"), Quarmel.constant("light speed"),
    0 * Quarmel.unit("km"), -0.0 * Quarmel.unit("m"), Quarmel.unit("J") * math.nan,
]


def quarmel_array(values, unit):
    return QuarmelArray(np.array(values, dtype=np.float64), unit)


# -- the element-wise comparison ------------------------------------------------------------------

UNIT_STATE = slice(3, None)  # scale, dimensions and single units in a pickled state


def state(q):
    return q.__reduce__()[1][0]


def element(template, value):
    """A Quarmel holding `value`'s bits in the unit of `template` (a pickled state), built
    without arithmetic, so nothing normalises it."""
    return Quarmel._reconstruct(template[:2] + (bits_of(value),) + template[3:])


class NdarrayElement(float):
    """An element of a plain ndarray, as the scalar operation gets it: its float, but not
    Python's plain zero, which adds to a quantity of any dimension where an array of numbers
    (zeros among them) does not."""


class Elements:
    """The elements of one operand broadcast to the result's shape, as scalars: Quarmel
    for a QuarmelArray, float for an ndarray, the object itself for a single operand."""

    def __init__(self, operand, shape):
        if isinstance(operand, QuarmelArray):
            template = state(operand.unit)
            values = np.broadcast_to(operand.value, shape).ravel()
            self.get = lambda k: element(template, float(values[k]))
            self.probe = lambda: element(template, 1.0)
        elif isinstance(operand, np.ndarray):
            values = np.broadcast_to(operand.astype(np.float64), shape).ravel()
            self.get = lambda k: NdarrayElement(values[k])
            self.probe = lambda: NdarrayElement(1.0)
        else:
            self.get = lambda k: operand
            self.probe = lambda: operand


def shape_of(operand):
    return operand.shape if isinstance(operand, (QuarmelArray, np.ndarray)) else ()


def message(error):
    # The classes' own names are the only texts an array's error may differ in.
    return type(error), str(error).replace("QuarmelArray", "Quarmel"), getattr(
        error, "__notes__", None)


def run(f, operands):
    try:
        return f(*operands), None
    except Exception as error:  # noqa: BLE001 - compared with the scalar's
        return None, error


def describe(value):
    if isinstance(value, float):
        return f"{value!r} (0x{bits_of(value):016x})"
    if isinstance(value, Quarmel):
        return f"{state(value)[2]:#018x} {state(value)[5]!r}"
    return repr(value)


class Differential:
    """Runs operations on arrays and on their elements and keeps every disagreement."""

    def __init__(self):
        self.mismatches = []
        self.elements_checked = 0

    def miss(self, name, operands, k, what):
        self.mismatches.append(f"{name} element {k} of {[describe_operand(o) for o in operands]}: "
                               f"{what}")

    def check(self, name, f, *operands):
        result, raised = run(f, operands)
        shape = np.broadcast_shapes(*(shape_of(o) for o in operands))
        elements = [Elements(o, shape) for o in operands]
        n = math.prod(shape)
        if n == 0:
            # No element: the scalar on a probe element still decides the error and the unit.
            self.compare(name, operands, result, raised, None, f,
                         [e.probe() for e in elements], shape)
            return
        for k in range(n):
            if not self.compare(name, operands, result, raised, k, f,
                                [e.get(k) for e in elements], shape):
                return  # one disagreement of the whole call is reported once

    def compare(self, name, operands, result, raised, k, f, scalars, shape):
        self.elements_checked += 1
        expected, expected_error = run(f, scalars)
        if expected_error is not None or raised is not None:
            if expected_error is None or raised is None:
                self.miss(name, operands, k, f"array raised {raised!r}, scalar raised "
                          f"{expected_error!r} for {[describe(s) for s in scalars]}")
                return False
            if message(raised) != message(expected_error):
                self.miss(name, operands, k, f"array raised {message(raised)}, scalar "
                          f"{message(expected_error)}")
                return False
            return True
        if isinstance(expected, (np.ndarray, np.generic)) and np.ndim(expected) == 0:
            # A NumPy number on the left of a Quarmel: NumPy's operator hands both to the
            # ufunc protocol as 0-d arrays, and the 0-d answer holds the scalar's result.
            expected = expected.item()
        if isinstance(expected, Quarmel):
            return self.compare_quantity(name, operands, result, k, expected, scalars, shape)
        if not isinstance(result, np.ndarray) or result.shape != shape:
            self.miss(name, operands, k, f"gave {type(result).__name__} of shape "
                      f"{getattr(result, 'shape', None)}, expected an ndarray of {shape}")
            return False
        if k is None:
            return True
        got = result.ravel()[k]
        if isinstance(expected, bool):
            if result.dtype != np.bool_ or bool(got) is not expected:
                self.miss(name, operands, k, f"{got!r} ({result.dtype}), scalar {expected!r} "
                          f"for {[describe(s) for s in scalars]}")
                return False
            return True
        if result.dtype != np.float64 or bits_of(float(got)) != bits_of(expected):
            self.miss(name, operands, k, f"{describe(float(got))}, scalar {describe(expected)} "
                      f"for {[describe(s) for s in scalars]}")
            return False
        return True

    def compare_quantity(self, name, operands, result, k, expected, scalars, shape):
        if not isinstance(result, QuarmelArray) or result.shape != shape:
            self.miss(name, operands, k, f"gave {type(result).__name__} of shape "
                      f"{getattr(result, 'shape', None)}, expected a QuarmelArray of {shape}")
            return False
        wanted = state(expected)
        if state(result.unit)[UNIT_STATE] != wanted[UNIT_STATE]:
            self.miss(name, operands, k, f"unit {state(result.unit)[UNIT_STATE]}, scalar "
                      f"{wanted[UNIT_STATE]}")
            return False
        if k is None:
            return True
        got = float(result.value.ravel()[k])
        if bits_of(got) != wanted[2]:
            self.miss(name, operands, k, f"{describe(got)}, scalar "
                      f"{describe(float_from_bits(wanted[2]))} for "
                      f"{[describe(s) for s in scalars]}")
            return False
        index = tuple(int(i) for i in np.unravel_index(k, shape))
        text, expected_text = str(result[index]), str(expected)
        if text != expected_text:
            self.miss(name, operands, k, f"text {text!r}, scalar {expected_text!r}")
            return False
        return True

    def assert_clean(self):
        assert self.elements_checked > 0
        if self.mismatches:
            pytest.fail(f"{len(self.mismatches)} mismatches in {self.elements_checked} elements:\n"
                        + "\n".join(self.mismatches[:12]), pytrace=False)


def describe_operand(o):
    if isinstance(o, QuarmelArray):
        return f"QuarmelArray{o.shape} strides {o.value.strides} in {str(o.unit)!r}"
    if isinstance(o, np.ndarray):
        return f"ndarray{o.shape} {o.dtype} strides {o.strides}"
    return describe(o)


# -- the operations -------------------------------------------------------------------------------

def _cmp(name):
    return {
        "<": lambda x, y: x < y, "<=": lambda x, y: x <= y, "==": lambda x, y: x == y,
        "!=": lambda x, y: x != y, ">": lambda x, y: x > y, ">=": lambda x, y: x >= y,
    }[name]


COMPARISONS = ["<", "<=", "==", "!=", ">", ">="]

# Binary operations written with the array on the left (a op c) and on the right (c op a).
BINARY = {
    "a + c": lambda a, c: a + c,
    "a - c": lambda a, c: a - c,
    "c - a": lambda a, c: c - a,
    "c + a": lambda a, c: c + a,
    "a * c": lambda a, c: a * c,
    "c * a": lambda a, c: c * a,
    "a / c": lambda a, c: a / c,
    "c / a": lambda a, c: c / a,
    **{f"a {op} c": _cmp(op) for op in COMPARISONS},
    **{f"c {op} a": (lambda f: lambda a, c: f(c, a))(_cmp(op)) for op in COMPARISONS},
}

UNARY = {
    "-a": lambda a: -a,
    "+a": lambda a: +a,
    "abs(a)": abs,
}


@pytest.fixture(scope="module")
def corpus():
    """(array, its twin of other values in the same unit) for every array unit."""
    out = []
    for i, unit in enumerate(array_units()):
        first, second = value_sets(CORPUS_SEED + i)
        out.append((quarmel_array(first, unit), quarmel_array(second, unit)))
    return out


REFLECTED_COMPARISONS = [f"c {op} a" for op in COMPARISONS]


@pytest.mark.parametrize("name", list(BINARY))
def test_array_with_single_operand_matches_scalar(corpus, name):
    d = Differential()
    operands = other_operands()
    if name.startswith("a "):
        operands += NUMPY_NUMBERS
    if name in REFLECTED_COMPARISONS:
        operands = [c for c in operands if not isinstance(c, Quarmel)]
    for a, _ in corpus:
        for c in operands:
            d.check(name, BINARY[name], a, c)
    d.assert_clean()


@pytest.mark.parametrize("name", list(BINARY))
def test_array_with_array_matches_scalar(corpus, name):
    d = Differential()
    rng = random.Random(CORPUS_SEED)
    pairs = [(a, b) for a, _ in corpus for _, b in corpus]
    temperatures = [(a, b) for a, _ in corpus for _, b in corpus
                    if {"degC", "degF", "K"} & {_symbol(a), _symbol(b)}]
    for a, b in rng.sample(pairs, 90) + temperatures:
        d.check(name, BINARY[name], a, b)
    d.assert_clean()


def _symbol(a):
    units = state(a.unit)[5]
    return units[0][1] if len(units) == 1 else None


@pytest.mark.parametrize("name", list(UNARY))
def test_unary_matches_scalar(corpus, name):
    d = Differential()
    for a, b in corpus:
        d.check(name, UNARY[name], a)
        d.check(name, UNARY[name], b)
    d.assert_clean()


def test_power_matches_scalar(corpus):
    d = Differential()
    for a, _ in corpus:
        for p in EXPONENTS:
            d.check("a ** p", lambda x, y: x**y, a, p)
    d.assert_clean()


def test_dimensionless_power_of_arrays_matches_scalar(corpus):
    # A number or a unitless array raised to an array of exponents: each element its own power.
    # (A base with a unit refuses an array of exponents outright: each element would need a
    # unit of its own, which one array cannot hold.)
    d = Differential()
    bases = [a for a, _ in corpus if state(a.unit)[5] == ()]
    exponents = [b for _, b in corpus if state(b.unit)[4] == (0,) * 8]
    for base in bases + [2.0, -0.0, 7, Quarmel.empty() * 3]:
        for p in exponents:
            d.check("base ** array", lambda x, y: x**y, base, p)
    d.assert_clean()


@pytest.mark.parametrize("scale", [None, False, True])
def test_conversions_match_scalar(corpus, scale):
    d = Differential()
    for a, _ in corpus:
        for target in CONVERSION_TARGETS:
            if scale is None:
                d.check("as_unit", lambda x, t: x.as_unit(t), a, target)
            else:
                d.check(f"as_number(scale={scale})", lambda x, t: x.as_number(t, scale=scale),
                        a, target)
    d.assert_clean()


# -- layouts: every path of the element-wise evaluation -------------------------------------------

def layouts():
    """(name, a function of a value list giving an ndarray) of every shape and memory order."""
    return {
        "contiguous": lambda v: np.array(v, dtype=np.float64),
        "every other": lambda v: np.array(v + v, dtype=np.float64)[::2],
        "reversed": lambda v: np.array(v, dtype=np.float64)[::-1],
        "zero-d": lambda v: np.array(v[5], dtype=np.float64),
        "empty": lambda v: np.array([], dtype=np.float64),
        "empty 2-D": lambda v: np.zeros((0, 3)),
        "Fortran 2-D": lambda v: np.asfortranarray(
            np.array(v[:48], dtype=np.float64).reshape(6, 8)),
        "transposed": lambda v: np.array(v[:48], dtype=np.float64).reshape(8, 6).T,
        "column view": lambda v: np.array(v[:48], dtype=np.float64).reshape(6, 8)[:, 1::3],
        "column (3, 1)": lambda v: np.array(v[:3], dtype=np.float64).reshape(3, 1),
        "row (4,)": lambda v: np.array(v[3:7], dtype=np.float64),
        "broadcast view": lambda v: np.broadcast_to(np.array(v[:4], dtype=np.float64), (3, 4)),
        "large": lambda v: np.tile(np.array(v, dtype=np.float64), (1 << 15) // len(v) + 3),
        "large strided": lambda v: np.tile(np.array(v, dtype=np.float64),
                                           (1 << 16) // len(v) + 5)[::2],
    }


LAYOUT_PAIRS = [
    ("contiguous", "contiguous"), ("every other", "contiguous"), ("contiguous", "reversed"),
    ("zero-d", "contiguous"), ("contiguous", "zero-d"), ("zero-d", "zero-d"),
    ("empty", "empty"), ("empty", "zero-d"), ("empty 2-D", "zero-d"),
    ("Fortran 2-D", "Fortran 2-D"), ("Fortran 2-D", "transposed"), ("transposed", "zero-d"),
    ("column view", "column view"), ("column (3, 1)", "row (4,)"), ("row (4,)", "column (3, 1)"),
    ("broadcast view", "row (4,)"), ("large", "large"), ("large", "zero-d"),
    ("large strided", "large strided"),
]

LAYOUT_UNITS = [("km", "m"), ("degC", "degF"), ("degF", "degF"), ("km/hr", "m/s"),
                ("m^0.5", "Hz^(1/2)"), ("%", None)]

LAYOUT_BINARY = ["a + c", "c - a", "a * c", "a / c", "c / a", "a < c", "c >= a", "a == c"]


@pytest.mark.parametrize(("left", "right"), LAYOUT_PAIRS)
def test_layouts_of_two_arrays_match_scalar(left, right):
    d = Differential()
    first, second = value_sets(CORPUS_SEED - 1)
    build = layouts()
    large = "large" in left or "large" in right
    # The long runs check the loops once, not every unit again.
    for u, v in LAYOUT_UNITS[1:2] if large else LAYOUT_UNITS:
        a = QuarmelArray(build[left](first), u)
        b = QuarmelArray(build[right](second), v)
        for name in ["a + c", "a * c", "c / a", "a < c"] if large else LAYOUT_BINARY:
            d.check(name, BINARY[name], a, b)
        d.check("array ** number", lambda x, y: x**y, a, 0.5)
        # The array keeps the layout it was given: its values are the very ndarray.
        assert a.value.strides == build[left](first).strides
    d.assert_clean()


@pytest.mark.parametrize("layout", list(layouts()))
def test_layouts_of_one_array_match_scalar(layout):
    d = Differential()
    first, _ = value_sets(CORPUS_SEED - 2)
    large = layout.startswith("large")
    # The long runs check the loops once, not every unit again.
    for unit in ["degF"] if large else ["km", "degF", "Hz^(1/2)", None]:
        a = QuarmelArray(layouts()[layout](first), unit)
        for name, f in UNARY.items():
            d.check(name, f, a)
        for c in [20 * Quarmel.unit("degC")] if large else [
                20 * Quarmel.unit("degC"), 2.0, "m", Quarmel.unit("mi")]:
            for name in ["a + c", "c / a", "a <= c"] if large else [
                    "a + c", "c - a", "a * c", "c / a", "a <= c", "a != c"]:
                d.check(name, BINARY[name], a, c)
        d.check("as_unit", lambda x: x.as_unit("K"), a)
        d.check("as_number", lambda x: x.as_number("ft"), a)
        d.check("as_number scaled", lambda x: x.as_number(3 * Quarmel.unit("m"), scale=True), a)
        d.check("** 1/3", lambda x: x ** (1 / 3), a)
    d.assert_clean()


def test_large_arrays_cover_every_element():
    # Longer than the run the evaluation does with the interpreter attached: the whole result is
    # compared, including the elements past the first vector block and the tail.
    first, second = value_sets(CORPUS_SEED - 3)
    n = (1 << 15) + 7
    a = QuarmelArray(np.resize(np.array(first), n), "km")
    b = QuarmelArray(np.resize(np.array(second), n)[::-1].copy(), "m")
    d = Differential()
    d.check("a + c", BINARY["a + c"], a, b)
    d.check("a * c", BINARY["a * c"], a, b)
    d.check("a > c", BINARY["a > c"], a, b)
    d.assert_clean()


# -- arrays meeting plain ndarrays and Quarmel meeting ndarrays -----------------------------------

# NumPy asks an operand's __array_ufunc__ before the number slots of its right operand run, and
# a Quarmel takes part in the ufunc protocol only once it defines one: until then
# `ndarray * Quarmel` is an object array and `ndarray * QuarmelArray` drops the unit.
needs_quarmel_ufuncs = pytest.mark.xfail(
    not hasattr(Quarmel, "__array_ufunc__"), strict=True,
    reason="Quarmel takes part in NumPy's ufunc protocol")
needs_array_ufuncs = pytest.mark.xfail(
    not hasattr(QuarmelArray, "__array_ufunc__"), strict=True,
    reason="QuarmelArray takes part in NumPy's ufunc protocol")

ND_BINARY = ["a + c", "c + a", "a - c", "c - a", "a * c", "c * a", "a / c", "c / a", "a < c",
             "c < a", "a == c", "c >= a"]


def plain_ndarrays():
    """Plain values of every dtype an array takes, in shapes that broadcast with the corpus."""
    first, second = value_sets(CORPUS_SEED - 4)
    return [
        np.array(first), np.array(second + first)[::2], np.array(first[:3]).reshape(3, 1),
        np.arange(-20, LENGTH - 20, dtype=np.int64), np.arange(LENGTH) % 3 == 0,
        np.array(second, dtype=np.float32), np.array(2.5), np.array(first)[::-1],
    ]


@pytest.mark.parametrize("name", ["a + c", "a - c", "a * c", "a / c", "a < c", "a == c"])
def test_quarmel_array_with_ndarray_on_the_right_matches_scalar(corpus, name):
    d = Differential()
    for a, _ in corpus[::3]:
        for nd in plain_ndarrays():
            d.check(name, BINARY[name], a, nd)
    d.assert_clean()


@needs_array_ufuncs
@pytest.mark.parametrize("name", ["c + a", "c - a", "c * a", "c / a", "c < a", "c >= a"])
def test_numpy_number_on_the_left_of_quarmel_array_matches_scalar(corpus, name):
    d = Differential()
    for a, _ in corpus:
        for c in NUMPY_NUMBERS:
            d.check(name, BINARY[name], a, c)
            if state(a.unit)[5] == ():
                d.check("c ** a", lambda x, y: y**x, a, c)
    d.assert_clean()


@needs_array_ufuncs
@pytest.mark.parametrize("name", ["c + a", "c - a", "c * a", "c / a", "c < a", "c >= a"])
def test_ndarray_on_the_left_of_quarmel_array_matches_scalar(corpus, name):
    d = Differential()
    for a, _ in corpus[::3]:
        for nd in plain_ndarrays():
            d.check(name, BINARY[name], a, nd)
    d.assert_clean()


@needs_quarmel_ufuncs
@pytest.mark.parametrize("name", REFLECTED_COMPARISONS)
def test_quarmel_compared_with_array_on_its_right_matches_scalar(corpus, name):
    # `q < a` reaches the array as `a > q` unless Quarmel's own comparison hands the array
    # operation q as self: the scalar converts the element into q's unit, not q into a's.
    d = Differential()
    for a, _ in corpus:
        for c in other_operands():
            if isinstance(c, Quarmel):
                d.check(name, BINARY[name], a, c)
    d.assert_clean()


@needs_quarmel_ufuncs
@pytest.mark.parametrize("name", ND_BINARY)
def test_quarmel_with_ndarray_matches_scalar(name):
    # q * ndarray, ndarray * q, ndarray / q, q / ndarray...: a QuarmelArray, each element the
    # scalar product of the element (a plain number) and q.
    d = Differential()
    for c in other_operands()[:16]:
        for nd in plain_ndarrays() + [np.array([]), np.zeros((2, 0))]:
            d.check(name, lambda x, y: BINARY[name](y, x), c, nd)
    d.assert_clean()


@pytest.mark.xfail(strict=True, reason=(
    "a unit whose scale is a NaN: the conversion multiplies two NaNs, and which payload the "
    "product carries depends on the operand order the compiler picked in each loop"))
def test_units_with_a_nan_scale_match_scalar():
    nan_unit = Quarmel.custom("not a number", "nan", float_from_bits(0x7FF8_0000_0000_00AB))
    d = Differential()
    first, second = value_sets(CORPUS_SEED - 5)
    for unit in [nan_unit, nan_unit * Quarmel.unit("m")]:
        a, b = quarmel_array(first, unit), quarmel_array(second, unit)
        for name in ["a + c", "a - c", "c - a", "a * c", "a / c"]:
            for c in [b, 2.0, Quarmel.empty() * 3]:
                d.check(name, BINARY[name], a, c)
        for name, f in UNARY.items():
            d.check(name, f, a)
    d.assert_clean()
