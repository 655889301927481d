"""Inputs chosen to defeat the engine: pickles at the edge of what operations make, units that
grow past the bound, NaN-scaled units, and long names that the caches would keep for good."""

import copy
import json
import math
import pickle
from pathlib import Path

import pytest

from conftest import Quarmel
from helpers import bits_of, float_from_bits, run_python_json, state_of

MIB = 2**20
MAX_UNITS = 1024
ZERO = bits_of(0.0)


def dims(**components):
    order = ["USD", "A", "cd", "K", "kg", "m", "mol", "s"]
    return tuple(bits_of(float(components.get(name, 0.0))) for name in order)


def entry(name, exponent, scale=1.0, symbol=None, **dimensions):
    return (name, symbol or name, ZERO, bits_of(scale), dims(**dimensions), bits_of(exponent))


def state(units, value=2.0, scale=1.0):
    """A state whose carried dimensions are what its units add up to, summed in their order."""
    total = [0.0] * 8
    for unit in units:
        for k, d in enumerate(unit[4]):
            total[k] += float_from_bits(unit[5]) * float_from_bits(d)
    return (1, "Quarmel", bits_of(value), bits_of(scale), tuple(map(bits_of, total)),
            tuple(units))


BIG = 2.0**53 - 1  # the largest whole exponent or dimension a unit may carry

# States that operations can make, at the edges of what the loader accepts.
EDGE_STATES = {
    "largest exponent": state([entry("meter", BIG, symbol="m", m=1)]),
    "largest negative exponent": state([entry("meter", -BIG, symbol="m", m=1)]),
    "largest unit dimension": state([entry("big", -1.0, m=BIG)]),
    "huge terms that cancel": state([entry("a", 2.0**40, m=2.0**12),
                                     entry("b", -(2.0**40), m=2.0**12)]),
    "fractional dimensions": state([entry("root", 3.0, m=0.5),
                                    entry("meter", -1.0, symbol="m", m=1)]),
    "NaN, infinite and zero scales": state(
        [entry("nan", 2.0, math.nan, s=1), entry("inf", -1.0, math.inf, s=1),
         entry("zero", 1.0, 0.0, m=1)], scale=math.nan),
    "zero and negative-zero exponents": state(
        [entry("a", 0.0, 2.0, m=1), entry("b", -0.0, 3.0, m=1), entry("c", 1.0, 5.0, kg=1)]),
    "NaN value": state([entry("x", 1.0, 2.0, m=1)], value=math.nan),
    "infinite value": state([entry("x", 1.0, 2.0, m=1)], value=-math.inf),
    "the most units, half of them cancelling": state(
        [entry(f"u{i}", 1.0 if i % 2 else -1.0, 1.0 + i, m=1 + i // 4) for i in range(MAX_UNITS)]),
    "the most units, none cancelling": state(
        [entry(f"u{i}", 1.0, 1.0 + i, m=1, s=i) for i in range(MAX_UNITS)]),
    "a mapping search over many units": state(
        [entry(f"w{i}", 2.0, 1.0 + i, kg=1, m=2, s=-3) for i in range(40)]
        + [entry(f"j{i}", -1.0, 1.0 + i, kg=1, m=2, s=-2) for i in range(40)]
        + [entry("second", 40.0, symbol="s", s=1)]),
}

# Every method and operator a loaded object answers, each on its own fresh copy.
METHODS = {
    "str": str, "repr": repr, "latex": lambda q: q.latex(),
    "descriptive": lambda q: q.descriptive(), "format": lambda q: format(q, ".3f"),
    "simplify": lambda q: q.simplify(), "simplify_inplace": lambda q: q.simplify_inplace(),
    "as_base_units": lambda q: q.as_base_units(), "as_unitless": lambda q: q.as_unitless(),
    "float": float, "int": int, "round": round, "round 2": lambda q: round(q, 2),
    "round_sfig": lambda q: q.round_sfig(3),
    "product": lambda q: q * q, "quotient": lambda q: q / q, "sum": lambda q: q + q,
    "difference": lambda q: q - q, "power": lambda q: q ** 2, "root": lambda q: q ** 0.5,
    "negative": lambda q: -q, "absolute": abs, "equal": lambda q: q == q,
    "less": lambda q: q < q, "times meter": lambda q: q * Quarmel.unit("m"),
    "pickle": lambda q: pickle.loads(pickle.dumps(q)), "copy": copy.copy,
}


@pytest.mark.parametrize("name", EDGE_STATES)
def test_a_loaded_object_at_the_edge_survives_every_method(name):
    loaded = Quarmel._reconstruct(EDGE_STATES[name])
    assert Quarmel._reconstruct(state_of(loaded)) is not loaded
    for method, call in METHODS.items():
        q = copy.copy(loaded)
        try:
            result = call(q)
        except (ValueError, TypeError, OverflowError) as error:
            # Ordinary errors only (an exponent doubled past 2**53, int() of NaN); an
            # internal failure derives from BaseException and fails the test.
            assert "Error" not in str(error), (method, error)
            continue
        # Whatever a method gives back is itself a whole object: it prints and loads again.
        for r in (result, q):
            if isinstance(r, Quarmel):
                str(r)
                assert state_of(Quarmel._reconstruct(state_of(r))) == state_of(r), method


def test_a_product_of_more_units_than_a_unit_holds_is_refused():
    customs = [Quarmel.custom(f"c{i}", f"c{i}", 1.0 + i / 4096) for i in range(MAX_UNITS + 1)]
    q = Quarmel.empty()
    for c in customs[:MAX_UNITS]:
        q = q * c
    assert len(state_of(q)[5]) == MAX_UNITS
    message = ("a unit of 1025 single units cannot be represented: "
               f"a unit holds at most {MAX_UNITS}")
    for grow in (lambda: q * customs[-1], lambda: q / customs[-1], lambda: customs[-1] * q):
        with pytest.raises(ValueError) as info:
            grow()
        assert str(info.value) == message
    # Within the bound everything goes on as before.
    assert len(state_of(q * q)[5]) == MAX_UNITS
    assert str(q / q) == "1 []"


def test_a_unit_text_naming_more_units_than_a_unit_holds_is_refused():
    catalogue = json.loads((Path(__file__).parent.parent / "docs" / "catalogue.json").read_text())
    prefixes = [""] + [p["symbol"] for p in catalogue["prefixes"]]
    words = []
    seen = set()
    for u in catalogue["base_units"] + catalogue["units"]:
        symbol = u["symbol"]
        if any(c in symbol for c in "./0123456789"):
            continue
        for p in prefixes:
            try:
                q = Quarmel.unit(p + symbol)
            except LookupError:
                continue
            key = state_of(q)[5]
            if len(key) == 1 and key not in seen:
                seen.add(key)
                words.append(p + symbol)
    if len(words) <= MAX_UNITS:
        pytest.skip(f"only {len(words)} distinct words found")
    within = Quarmel.unit(".".join(words[:MAX_UNITS]))
    assert len(state_of(within)[5]) == MAX_UNITS
    with pytest.raises(ValueError, match="a unit holds at most 1024$"):
        Quarmel.unit(".".join(words[:MAX_UNITS + 1]))


@pytest.mark.parametrize("definition", [math.nan, -math.nan, math.inf, -math.inf, 0.0, -0.0])
def test_a_product_chain_of_one_unit_raises_its_exponent_as_a_power_does(definition):
    x = Quarmel.custom("x", "x", definition)
    q = x
    for n in range(2, 40):
        q = q * x
        assert len(state_of(q)[5]) == 1
        assert str(q).split(" ")[-1] == str(x ** n).split(" ")[-1] == f"[x{n}]"
    assert str(q / q).endswith(" []")


# Custom units with 64 KiB names, each printed (which publishes texts) and then dropped.
# Everything the caches keep for them, their names included, counts against the budget.
LONG_NAMES_SCRIPT = """
import gc, json
from helpers import resident_bytes
from quarmel import Quarmel

def fill(start, count):
    for i in range(start, start + count):
        q = Quarmel.custom("n" * 65536 + str(i), "s" * 100 + str(i), 2.0)
        str(q)
        q.latex()

fill(0, 16)
gc.collect()
before = resident_bytes()
fill(1000, 2048)
gc.collect()
json.dump({"growth": resident_bytes() - before}, __import__("sys").stdout)
"""


@pytest.mark.no_asan("resident-set growth measures the sanitizer's quarantine")
def test_long_names_of_dropped_custom_units_are_not_kept_past_the_budget():
    # 2,048 names of 64 KiB are 128 MiB; the budget is 16 MiB, and its charges cover the
    # names an interned collection keeps.
    growth = run_python_json(LONG_NAMES_SCRIPT)["growth"]
    assert growth < 32 * MIB, growth / MIB


# Loaded quantities of the most units a unit holds, short-named customs each, all distinct and
# dropped at once: what the caches keep of them is charged, their units included.
MANY_UNITS_SCRIPT = """
import gc, json, struct, sys
from helpers import resident_bytes
from quarmel import Quarmel

def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]

ZERO = bits(0.0)
LENGTH = (ZERO,) * 5 + (bits(1.0),) + (ZERO,) * 2

def load(batch):
    units = tuple((f"u{i}", f"u{i}", ZERO, bits(1.0 + batch + i / 4096), LENGTH, bits(1.0))
                  for i in range(1024))
    dims = (ZERO,) * 5 + (bits(1024.0),) + (ZERO,) * 2
    str(Quarmel._reconstruct((1, "Quarmel", bits(1.0), bits(1.0), dims, units)))

for batch in range(4):
    load(batch)
gc.collect()
before = resident_bytes()
for batch in range(4, 404):
    load(batch)
gc.collect()
json.dump({"growth": resident_bytes() - before}, sys.stdout)
"""


@pytest.mark.no_asan("resident-set growth measures the sanitizer's quarantine")
def test_loaded_units_of_dropped_quantities_are_not_kept_past_the_budget():
    # 400 x 1,024 units are some 100 MiB of units; the budget is 16 MiB.
    growth = run_python_json(MANY_UNITS_SCRIPT)["growth"]
    assert growth < 32 * MIB, growth / MIB
