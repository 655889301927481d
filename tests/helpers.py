"""Shared helpers of the ecosystem tests: a fixed corpus of quantities and exact observations."""

import math
import pickle
import random
import struct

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
