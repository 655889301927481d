"""Pickling and copying of Quarmel and LogQuarmel: exact round trips, other processes, bad data."""

import ast
import copy
import inspect
import io
import math
import pickle
import pickletools
import random
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

from conftest import FOOT, CELSIUS_OFFSET, LogQuarmel, Quarmel, assert_same_float
from helpers import (
    bits_of, float_from_bits, isnan_bits, log_corpus, observe, quantity_corpus, roundtrip,
    state_of,
)

PROTOCOLS = list(range(pickle.HIGHEST_PROTOCOL + 1))
CORPUS = quantity_corpus()
LOG_CORPUS = log_corpus()
ONE = bits_of(1.0)
ZERO = bits_of(0.0)
METER_DIMS = (ZERO,) * 5 + (ONE,) + (ZERO,) * 2
LONG_NAME = "n" * 2048  # one text object, which a pickle's memo names again in two bytes


def meter_entry(exponent=1.0, **changes):
    entry = dict(name="meter", symbol="m", offset=ZERO, scale=ONE, dims=METER_DIMS,
                 exponent=bits_of(exponent))
    entry.update(changes)
    return (entry["name"], entry["symbol"], entry["offset"], entry["scale"], entry["dims"],
            entry["exponent"])


def meter_state(**changes):
    state = dict(version=1, kind="Quarmel", value=bits_of(2.0), scale=ONE, dims=METER_DIMS,
                 units=(meter_entry(),))
    state.update(changes)
    return (state["version"], state["kind"], state["value"], state["scale"], state["dims"],
            state["units"])


# -- the corpus is worth round-tripping ------------------------------------------------------

def test_corpus_covers_the_states_a_text_form_would_lose():
    states = [state_of(q) for q in CORPUS]
    values = [s[2] for s in states]
    exponents = [float_from_bits(u[5]) for s in states for u in s[5]]
    names = {u[0] for s in states for u in s[5]}
    assert bits_of(-0.0) in values and bits_of(0.0) in values
    assert any(isnan_bits(v) and v >> 63 for v in values), "a negative NaN"
    assert any(isnan_bits(v) and v & 0xFFFF for v in values), "a NaN with a payload"
    assert 0.0 in exponents and any(e != int(e) for e in exponents if math.isfinite(e))
    assert {"smoot", "not a number", "∆ unit\x00with nul", "degree Celsius"} <= names
    # Some collection carries a scale that a recomputation from its entries would not give.
    assert any(len(s[5]) == 1 and float_from_bits(s[3]) != float_from_bits(s[5][0][3]) **
               float_from_bits(s[5][0][5]) for s in states)


# -- exact round trips -----------------------------------------------------------------------

@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_pickle_round_trip_keeps_every_bit_of_every_quantity(protocol):
    for q in CORPUS:
        before_state, before_view = state_of(q), observe(q)
        back = roundtrip(q, protocol)
        assert type(back) is Quarmel and back is not q
        assert state_of(back) == before_state
        assert observe(back) == before_view
        assert state_of(q) == before_state, "pickling changed the original"


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_pickle_round_trip_keeps_every_log_quantity(protocol):
    for x in LOG_CORPUS:
        back = roundtrip(x, protocol)
        assert type(back) is LogQuarmel
        assert bits_of(back.as_number()) == bits_of(x.as_number())
        assert str(back) == str(x)
        assert state_of(back) == state_of(x)


@pytest.mark.parametrize("make_copy", [copy.copy, copy.deepcopy, lambda q: roundtrip(q, 0)],
                         ids=["copy", "deepcopy", "pickle-0"])
def test_copies_are_new_objects_with_the_same_state(make_copy):
    for obj in CORPUS + LOG_CORPUS:
        twin = make_copy(obj)
        assert type(twin) is type(obj) and twin is not obj
        assert state_of(twin) == state_of(obj)
        assert observe(twin) == observe(obj)


def test_a_copy_is_independent_of_the_original():
    q = Quarmel.unit("m/ft")  # printing normalises it in place
    twin = copy.copy(q)
    assert str(twin) == "3.280839895013123 []"
    assert len(state_of(q)[5]) == 2, "the original kept its two units"
    assert_same_float(float(q), 1.0)


def test_deepcopy_keeps_shared_references_shared():
    q = 3 * Quarmel.unit("km")
    a, b = copy.deepcopy([q, q])
    assert a is b and a is not q


# -- what the state says, checked against values computed here -------------------------------

def test_state_carries_a_custom_unit_with_all_its_fields():
    smoot = 2.5 * Quarmel.custom("smoot", "smt", 1.702 * Quarmel.unit("m"))
    version, kind, value, scale, dims, units = state_of(smoot)
    assert (version, kind) == (1, "Quarmel")
    assert float_from_bits(value) == 2.5 and float_from_bits(scale) == 1.702
    assert units == (("smoot", "smt", ZERO, bits_of(1.702), METER_DIMS, ONE),)
    back = roundtrip(smoot, 2)
    assert_same_float(back.as_number("m"), 2.5 * 1.702)


def test_offset_units_keep_their_offset_through_a_pickle():
    back = roundtrip(20 * Quarmel.unit("degree Celsius"), 0)
    assert_same_float(back.as_number("K"), (0.0 + (20.0 * 1.0 - CELSIUS_OFFSET)) / 1.0)


def test_carried_scale_travels_unchanged():
    q = Quarmel.unit("lb.lb.lb")  # three products: not pow(0.45359237, 3) in the last bit
    carried = 0.45359237 * 0.45359237 * 0.45359237
    assert carried != math.pow(0.45359237, 3)
    back = roundtrip(q, pickle.HIGHEST_PROTOCOL)
    assert_same_float(back.as_number("kg3"), carried)
    assert_same_float(q.as_number("kg3"), carried)


def test_catalogue_units_come_back_equal_to_the_catalogue_units():
    back = roundtrip(Quarmel.unit("m") * Quarmel.unit("ft"), 4)
    assert back / Quarmel.unit("m") == Quarmel.unit("ft")  # m cancels: the same unit again
    assert str(back.as_unit("m2")) == f"{FOOT!r} [m2]"


def test_log_quantity_state_names_its_unit():
    assert state_of(3 * LogQuarmel.unit("dB")) == (1, "LogQuarmel", bits_of(3.0), "decibel")


# -- other processes -------------------------------------------------------------------------

CHILD = textwrap.dedent("""
    import pickle, sys
    sys.path.insert(0, {tests!r})
    from helpers import log_corpus, observe, quantity_corpus, state_of
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "dump":
        with open(path, "wb") as f:
            pickle.dump(quantity_corpus() + log_corpus(), f, protocol=0)
    else:
        with open(path, "rb") as f:
            loaded = pickle.load(f)
        print(repr([(state_of(x), observe(x)) for x in loaded]))
""")


def run_child(mode, path):
    script = CHILD.format(tests=str(Path(__file__).resolve().parent))
    done = subprocess.run([sys.executable, "-c", script, mode, str(path)], capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_another_interpreter_reads_what_this_one_pickled(tmp_path):
    path = tmp_path / "corpus.pickle"
    objects = CORPUS + LOG_CORPUS
    expected = [(state_of(x), observe(x)) for x in objects]
    path.write_bytes(pickle.dumps(objects, protocol=pickle.HIGHEST_PROTOCOL))
    assert_same_states(ast.literal_eval(run_child("load", path)), expected)


def test_this_interpreter_reads_what_another_one_pickled(tmp_path):
    path = tmp_path / "corpus.pickle"
    run_child("dump", path)
    loaded = pickle.loads(path.read_bytes())
    objects = CORPUS + LOG_CORPUS
    assert [state_of(x) for x in loaded] == [state_of(x) for x in objects]


def assert_same_states(actual, expected):
    # NaN observations compare by bits: literal_eval gives back the same ints and texts.
    assert len(actual) == len(expected)
    for got, want in zip(actual, expected, strict=True):
        assert got == want


# -- bad data --------------------------------------------------------------------------------

BAD_STATES = [
    ("not a tuple", [1, "Quarmel"], TypeError, "state must be a tuple, not 'list'"),
    ("empty", (), ValueError, "state must begin with a version and a kind"),
    ("version as text", ("1", "Quarmel"), TypeError, "version must be an int, not 'str'"),
    ("version as bool", (True, "Quarmel"), TypeError, "version must be an int, not 'bool'"),
    ("future version", (2, "Quarmel"), ValueError,
     "version 2 is not supported (this build reads version 1)"),
    ("huge version", (2**80, "Quarmel"), ValueError,
     f"version {2**80} is not supported (this build reads version 1)"),
    ("kind as bytes", (1, b"Quarmel"), TypeError, "kind must be a str, not 'bytes'"),
    ("unknown kind", (1, "Quantity"), ValueError, "unknown kind 'Quantity'"),
    ("short Quarmel", meter_state()[:5], ValueError, "a Quarmel state must hold 6 items, not 5"),
    ("long Quarmel", meter_state() + (0,), ValueError, "a Quarmel state must hold 6 items, not 7"),
    ("value as float", meter_state(value=2.0), TypeError,
     "value must be an int (a 64-bit pattern), not 'float'"),
    ("value as bool", meter_state(value=True), TypeError,
     "value must be an int (a 64-bit pattern), not 'bool'"),
    ("negative value bits", meter_state(value=-1), ValueError,
     "value must be a 64-bit pattern in 0 .. 2**64-1"),
    ("value bits too wide", meter_state(value=2**64), ValueError,
     "value must be a 64-bit pattern in 0 .. 2**64-1"),
    ("scale as None", meter_state(scale=None), TypeError,
     "scale must be an int (a 64-bit pattern), not 'NoneType'"),
    ("dimensions as list", meter_state(dims=list(METER_DIMS)), TypeError,
     "dimensions must be a tuple, not 'list'"),
    ("seven dimensions", meter_state(dims=METER_DIMS[:7]), ValueError,
     "dimensions must hold 8 items, not 7"),
    ("nine dimensions", meter_state(dims=METER_DIMS + (0,)), ValueError,
     "dimensions must hold 8 items, not 9"),
    ("dimension as text", meter_state(dims=("0",) + METER_DIMS[1:]), TypeError,
     "dimensions[0] must be an int (a 64-bit pattern), not 'str'"),
    ("units as list", meter_state(units=[meter_entry()]), TypeError,
     "units must be a tuple, not 'list'"),
    ("short unit", meter_state(units=(meter_entry()[:5],)), ValueError,
     "units[0] must hold 6 items, not 5"),
    ("unit name as bytes", meter_state(units=(meter_entry(name=b"meter"),)), TypeError,
     "units[0].name must be a str, not 'bytes'"),
    ("unit symbol missing", meter_state(units=(meter_entry(symbol=None),)), TypeError,
     "units[0].symbol must be a str, not 'NoneType'"),
    ("lone surrogate in a unit name", meter_state(units=(meter_entry(name="met\ud800er"),)),
     ValueError, "units[0].name must be text without lone surrogates"),
    ("lone surrogate in a symbol", meter_state(units=(meter_entry(symbol="\udfff"),)),
     ValueError, "units[0].symbol must be text without lone surrogates"),
    ("lone surrogate in the kind", (1, "Quar\ud800mel"), ValueError,
     "kind must be text without lone surrogates"),
    ("lone surrogate in a log unit", (1, "LogQuarmel", bits_of(1.0), "bel\udc80"), ValueError,
     "log unit name must be text without lone surrogates"),
    ("unit dimensions short", meter_state(units=(meter_entry(dims=METER_DIMS[:3]),)), ValueError,
     "units[0].dimensions must hold 8 items, not 3"),
    ("exponent as float", meter_state(units=(meter_entry()[:5] + (1.0,),)), TypeError,
     "units[0].exponent must be an int (a 64-bit pattern), not 'float'"),
    ("infinite offset", meter_state(units=(meter_entry(offset=bits_of(math.inf)),)), ValueError,
     "units[0].offset must be finite"),
    ("NaN offset", meter_state(units=(meter_entry(offset=bits_of(math.nan)),)), ValueError,
     "units[0].offset must be finite"),
    ("one unit twice", meter_state(units=(meter_entry(0.5), meter_entry(0.5))), ValueError,
     "unit 'meter' appears twice in units"),
    ("one unit twice, zeros of both signs",
     meter_state(units=(meter_entry(0.5), meter_entry(0.5, offset=bits_of(-0.0)))), ValueError,
     "unit 'meter' appears twice in units"),
    ("one NaN-scaled unit twice",
     meter_state(units=(meter_entry(0.5, scale=bits_of(math.nan)),
                        meter_entry(0.5, scale=0xFFF8_0000_0000_0001))), ValueError,
     "unit 'meter' appears twice in units"),
    ("infinite dimension", meter_state(dims=(ZERO,) * 5 + (bits_of(math.inf),) + (ZERO,) * 2),
     ValueError, "dimensions[5] must be finite and below 2**53 in magnitude"),
    ("NaN dimension", meter_state(dims=(bits_of(math.nan),) + METER_DIMS[1:]), ValueError,
     "dimensions[0] must be finite and below 2**53 in magnitude"),
    ("dimension of 2**53", meter_state(dims=(ZERO,) * 5 + (bits_of(2.0**53),) + (ZERO,) * 2),
     ValueError, "dimensions[5] must be finite and below 2**53 in magnitude"),
    ("exponent of -2**53",
     meter_state(units=(meter_entry(-(2.0**53)),)), ValueError,
     "units[0].exponent must be finite and below 2**53 in magnitude"),
    ("infinite exponent", meter_state(units=(meter_entry(math.inf),)), ValueError,
     "units[0].exponent must be finite and below 2**53 in magnitude"),
    ("NaN exponent", meter_state(units=(meter_entry(math.nan),)), ValueError,
     "units[0].exponent must be finite and below 2**53 in magnitude"),
    ("infinite unit dimension",
     meter_state(units=(meter_entry(dims=(ZERO,) * 5 + (bits_of(-math.inf),) + (ZERO,) * 2),)),
     ValueError, "units[0].dimensions[5] must be finite and below 2**53 in magnitude"),
    ("unit dimension of 2**60",
     meter_state(units=(meter_entry(dims=(bits_of(2.0**60),) + METER_DIMS[1:]),)),
     ValueError, "units[0].dimensions[0] must be finite and below 2**53 in magnitude"),
    ("more units than a unit holds",
     meter_state(units=tuple(meter_entry(scale=bits_of(1.0 + i)) for i in range(1025))),
     ValueError, "units must hold at most 1024 items, not 1025"),
    ("one long text named by many units",  # each unit would copy it: 2 MiB from 2 KiB
     meter_state(units=tuple(meter_entry(0.0, name=LONG_NAME, scale=bits_of(1.0 + i))
                             for i in range(1000))), ValueError,
     "units repeat more than 1048576 bytes of name and symbol texts"),
    ("dimensions of another unit", meter_state(dims=(ZERO,) * 7 + (ONE,)), ValueError,
     "dimensions do not match the units and their exponents"),
    ("dimensions without units", meter_state(units=()), ValueError,
     "dimensions do not match the units and their exponents"),
    ("short LogQuarmel", (1, "LogQuarmel", bits_of(1.0)), ValueError,
     "a LogQuarmel state must hold 4 items, not 3"),
    ("log unit by symbol", (1, "LogQuarmel", bits_of(1.0), "dB"), ValueError,
     "unknown logarithmic unit 'dB'"),
    ("log unit as int", (1, "LogQuarmel", bits_of(1.0), 10), TypeError,
     "log unit name must be a str, not 'int'"),
    ("log value as float", (1, "LogQuarmel", 1.0, "bel"), TypeError,
     "value must be an int (a 64-bit pattern), not 'float'"),
]


@pytest.mark.parametrize("name, state, error, detail", BAD_STATES, ids=[c[0] for c in BAD_STATES])
def test_reconstruction_rejects_bad_state_with_a_clear_error(name, state, error, detail):
    with pytest.raises(error) as info:
        Quarmel._reconstruct(state)
    assert type(info.value) is error
    assert str(info.value) == "invalid quarmel pickle data: " + detail




def test_reconstruction_accepts_a_well_formed_state_it_did_not_write():
    q = Quarmel._reconstruct(meter_state(units=(meter_entry(2.0),),
                                         dims=(ZERO,) * 5 + (bits_of(2.0),) + (ZERO,) * 2))
    assert str(q) == "2 [m2]"


def test_a_nan_scaled_unit_is_one_entry_of_a_product_and_round_trips():
    odd = Quarmel.custom("odd", "odd", math.nan)
    square = odd * odd
    assert len(state_of(square)[5]) == 1
    assert str(square) == str(odd ** 2) == "NaN [odd2]"
    assert state_of(roundtrip(square, 3)) == state_of(square)


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_truncated_pickles_raise_an_ordinary_exception(protocol):
    data = pickle.dumps([Quarmel.custom("smoot", "smt", 1.702) * Quarmel.unit("ft/s"),
                         LogQuarmel.unit("Np")], protocol)
    for end in range(len(data)):
        with pytest.raises((pickle.UnpicklingError, EOFError)):
            pickle.loads(data[:end])


class QuarmelOnlyUnpickler(pickle.Unpickler):
    """Loads nothing but quarmel objects (the recipe in docs/pickling.md)."""

    ALLOWED = {("builtins", "getattr"), ("quarmel", "Quarmel"), ("quarmel", "LogQuarmel")}

    def find_class(self, module, name):
        if (module, name) not in self.ALLOWED:
            raise pickle.UnpicklingError(f"{module}.{name} is not allowed")
        return super().find_class(module, name)


# Where the data of each argument-carrying opcode sits: the last `size(op, pos, next)` bytes.
PAYLOAD_SIZES = {
    "BININT1": lambda pos, nxt: 1, "BININT2": lambda pos, nxt: 2, "BININT": lambda pos, nxt: 4,
    "LONG1": lambda pos, nxt: nxt - pos - 2, "SHORT_BINUNICODE": lambda pos, nxt: nxt - pos - 2,
    "BINUNICODE": lambda pos, nxt: nxt - pos - 5,
}


def payload_positions(data):
    """Byte positions inside the numbers and texts of a binary pickle (never an opcode or a
    length: damaging those tests the pickle machine, whose memo index alone can ask for
    gigabytes, not this module)."""
    ops = list(pickletools.genops(data))
    positions = []
    for (op, _, pos), (_, _, nxt) in zip(ops, ops[1:], strict=False):
        if op.name in PAYLOAD_SIZES:
            size = PAYLOAD_SIZES[op.name](pos, nxt)
            positions.extend(range(nxt - size, nxt))
    return positions


def test_damaged_numbers_and_texts_raise_or_give_whole_objects():
    rng = random.Random(20261217)
    objects = CORPUS[:60] + LOG_CORPUS[:10]
    sources = [pickle.dumps(obj, rng.choice(PROTOCOLS[2:])) for obj in objects]
    sources = [(data, payload_positions(data)) for data in sources]
    loaded = rejected = 0
    for _ in range(3000):
        data, positions = rng.choice(sources)
        data = bytearray(data)
        for _ in range(rng.randrange(1, 4)):
            data[rng.choice(positions)] = rng.randrange(256)
        try:
            obj = QuarmelOnlyUnpickler(io.BytesIO(bytes(data))).load()
        except (ValueError, TypeError, AttributeError, pickle.UnpicklingError) as error:
            rejected += str(error).startswith("invalid quarmel pickle data: ")
            continue
        assert isinstance(obj, (Quarmel, LogQuarmel))
        loaded += 1
        # Whatever came back is a whole object: it pickles again exactly, and prints.
        assert state_of(roundtrip(obj, 2)) == state_of(obj)
        str(obj)
    assert loaded > 100 and rejected > 100


# -- surface ---------------------------------------------------------------------------------

PROTOCOL_METHODS = [
    (Quarmel, "__reduce__", "($self)"),
    (Quarmel, "__copy__", "($self)"),
    (Quarmel, "__deepcopy__", "($self, memo)"),
    (Quarmel, "_reconstruct", "($cls, state)"),
    (LogQuarmel, "__reduce__", "($self)"),
    (LogQuarmel, "__copy__", "($self)"),
    (LogQuarmel, "__deepcopy__", "($self, memo)"),
]


@pytest.mark.parametrize("cls, name, signature", PROTOCOL_METHODS,
                         ids=[f"{c.__name__}.{n}" for c, n, _ in PROTOCOL_METHODS])
def test_protocol_methods_carry_their_text_signature_and_a_description(cls, name, signature):
    method = getattr(cls, name)
    assert method.__text_signature__ == signature
    assert "pickl" in method.__doc__ or "copy" in method.__doc__
    assert inspect.signature(method) is not None


def test_the_reconstruction_helper_is_the_only_new_class_attribute():
    assert not hasattr(LogQuarmel, "_reconstruct")
    private = sorted(k for k in vars(Quarmel) if k.startswith("_") and not k.startswith("__"))
    assert private == ["_reconstruct"]


def test_reconstruction_helper_requires_its_argument():
    with pytest.raises(TypeError) as info:
        Quarmel._reconstruct()
    assert str(info.value) == (
        "Quarmel._reconstruct() missing 1 required positional argument: 'state'")
