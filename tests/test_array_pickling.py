"""Pickling QuarmelArray: every protocol, out-of-band buffers, sizes, other processes, bad data."""

import base64
import io
import math
import pickle
import struct

import pytest

np = pytest.importorskip("numpy")

from quarmel import Quarmel, QuarmelArray  # noqa: E402

from helpers import (  # noqa: E402
    SPECIAL_VALUES, bits_of, float_from_bits, quantity_corpus, run_python, state_of,
)

PROTOCOLS = list(range(pickle.HIGHEST_PROTOCOL + 1))
VALUES = np.array((SPECIAL_VALUES + [float_from_bits(0x7FF8_0000_0000_00AB), 2.5e-310, 1.0,
                                      -7.25, 1e22, 1 / 3]) * 2)
# "lb.lb.lb" carries a scale that a recomputation from its one entry does not give.
UNITS = ["m", "km/hr", "degree Celsius", "mm/m", "kg.m2.W/s2.J", "lb.lb.lb"] + \
    quantity_corpus(60)[20::8]

LAYOUTS = {
    "1-d": lambda v: v,
    "0-d": lambda v: v[2].copy(),
    "0-d view": lambda v: v.reshape(4, 8)[1, 2, ...],
    "empty": lambda v: v[:0],
    "zero in 3-d": lambda v: v[:0].reshape(2, 0, 3),
    "2-d": lambda v: v.reshape(4, 8),
    "fortran": lambda v: np.asfortranarray(v.reshape(4, 8)),
    "strided": lambda v: v[::3],
    "reversed": lambda v: v[::-1],
    "transposed 3-d": lambda v: v.reshape(2, 4, 4).transpose(1, 2, 0),
    "read-only": lambda v: np.broadcast_to(v[:4], (3, 4)),
}


def array(layout="1-d", unit="km/hr"):
    return QuarmelArray(LAYOUTS[layout](VALUES.copy()), unit)


def assert_same_array(b, a):
    assert type(b) is QuarmelArray
    assert b.shape == a.shape and b.dtype == np.float64
    assert b.value.view("u8").tolist() == a.value.view("u8").tolist()
    assert state_of(b.unit) == state_of(a.unit)
    assert b.value.flags.aligned and b.value.flags.writeable
    if a.ndim > 1 and a.value.flags.f_contiguous and not a.value.flags.c_contiguous:
        assert b.value.flags.f_contiguous


# -- round trips ---------------------------------------------------------------------------------


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("layout", LAYOUTS)
def test_every_protocol_round_trips_every_layout_bit_for_bit(protocol, layout):
    a = array(layout)
    assert_same_array(pickle.loads(pickle.dumps(a, protocol)), a)


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("unit", UNITS, ids=lambda u: u if isinstance(u, str) else "corpus")
def test_every_protocol_round_trips_every_kind_of_unit(protocol, unit):
    a = array("2-d", unit)
    b = pickle.loads(pickle.dumps(a, protocol))
    assert_same_array(b, a)
    assert str(b) == str(a)


def test_the_layouts_cover_what_a_pickler_must_make_contiguous():
    assert not array("strided").value.flags.c_contiguous
    fortran = array("fortran").value.flags
    assert fortran.f_contiguous and not fortran.c_contiguous
    assert not array("read-only").value.flags.writeable
    assert array("0-d").ndim == 0 and array("zero in 3-d").size == 0
    bits = VALUES.view("u8")
    assert (bits == 1 << 63).any() and (bits == 0xFFF8_0000_0000_1234).any()


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_pickle_of_an_array_inside_other_objects_keeps_sharing(protocol):
    a = array()
    box = pickle.loads(pickle.dumps({"x": a, "y": a, "q": Quarmel.unit("m")}, protocol))
    assert box["x"] is box["y"]
    assert_same_array(box["x"], a)


# -- protocol 5 ----------------------------------------------------------------------------------


@pytest.mark.parametrize("layout", ["1-d", "2-d", "fortran", "strided", "0-d", "empty"])
def test_protocol_5_sends_the_values_out_of_band(layout):
    a = array(layout)
    buffers = []
    data = pickle.dumps(a, 5, buffer_callback=buffers.append)
    assert len(buffers) == 1 and isinstance(buffers[0], pickle.PickleBuffer)
    assert buffers[0].raw().nbytes == 8 * a.size
    assert len(data) <= 200  # the values are not in the pickle
    b = pickle.loads(data, buffers=buffers)
    assert_same_array(b, a)
    # Contiguous values travel by reference: loading with the same buffers copies nothing.
    if a.size and (a.value.flags.c_contiguous or a.value.flags.f_contiguous):
        assert np.shares_memory(b.value, a.value)
    with pytest.raises(pickle.UnpicklingError):
        pickle.loads(data)


@pytest.mark.parametrize("wrap", [bytes, bytearray, memoryview, lambda b: memoryview(bytes(b))])
def test_out_of_band_buffers_of_any_kind_load(wrap):
    a = array("2-d")
    buffers = []
    data = pickle.dumps(a, 5, buffer_callback=buffers.append)
    given = wrap(buffers[0].raw().tobytes())
    b = pickle.loads(data, buffers=[given])
    assert_same_array(b, a)
    b.value[0, 0] = 7.0  # read-only buffers are copied; writable ones are used in place
    assert a.value[0, 0] != 7.0


def test_a_misaligned_buffer_is_copied_into_an_aligned_array():
    a = array()
    buffers = []
    data = pickle.dumps(a, 5, buffer_callback=buffers.append)
    raw = bytearray(b"\0" + buffers[0].raw().tobytes())
    b = pickle.loads(data, buffers=[memoryview(raw)[1:]])
    assert_same_array(b, a)


def test_in_band_protocol_5_loads_without_buffers():
    a = array("fortran")
    data = pickle.dumps(a, 5)
    assert_same_array(pickle.loads(data), a)


# -- sizes ---------------------------------------------------------------------------------------


def payload_limit(protocol, n):
    """At most 200 bytes besides the values, 8 bytes per element. Protocols 0 and 1 have no
    binary bytes or ints: the values go as base64 text (4 characters per 3 bytes), and every
    int of the state as decimal text, which costs a few dozen bytes more."""
    if protocol >= 2:
        return 200 + 8 * n
    return 250 + (8 * n + 2) // 3 * 4


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("n", [0, 1, 10, 10**6])
def test_pickles_are_compact(protocol, n):
    values = np.random.default_rng(n).standard_normal(n)
    values[: n // 2] = 0.0  # zeros cost several bytes each in text forms of bytes
    a = QuarmelArray(values, "km/hr")
    size = len(pickle.dumps(a, protocol))
    assert size <= payload_limit(protocol, n)


# -- other processes -----------------------------------------------------------------------------

MAKE_ARRAYS = """
import numpy as np
from quarmel import Quarmel, QuarmelArray
from helpers import SPECIAL_VALUES, float_from_bits
values = np.array((SPECIAL_VALUES + [float_from_bits(0x7FF8_0000_0000_00AB), 2.5e-310, -0.0]) * 3)
smoot = Quarmel.custom("smoot", "smt", 1.702 * Quarmel.unit("m"))
arrays = [
    QuarmelArray(values, "km/hr"),
    QuarmelArray(values.reshape(3, 13)[:, ::2], "degree Celsius"),
    QuarmelArray(np.asfortranarray(values.reshape(3, 13)), smoot),
    QuarmelArray(np.array(-0.0), "kg.m2.W/s2.J"),
    QuarmelArray(np.zeros((0, 4)), "mm/m"),
]
"""


def test_another_process_writes_the_same_bytes_for_the_same_array():
    script = MAKE_ARRAYS + """
import pickle, sys
print(repr([[pickle.dumps(a, p) for p in range(pickle.HIGHEST_PROTOCOL + 1)] for a in arrays]))
"""
    theirs = eval(run_python(script))  # noqa: S307 - our own subprocess's repr of bytes
    namespace = {}
    exec(MAKE_ARRAYS, namespace)  # noqa: S102 - the same construction here
    ours = [[pickle.dumps(a, p) for p in PROTOCOLS] for a in namespace["arrays"]]
    assert theirs == ours
    # and twice in one process
    assert ours == [[pickle.dumps(a, p) for p in PROTOCOLS] for a in namespace["arrays"]]


def test_another_process_reads_what_this_one_wrote(tmp_path):
    namespace = {}
    exec(MAKE_ARRAYS, namespace)  # noqa: S102
    path = tmp_path / "arrays.pickle"
    path.write_bytes(pickle.dumps([[pickle.dumps(a, p) for p in PROTOCOLS]
                                   for a in namespace["arrays"]]))
    script = MAKE_ARRAYS + """
import pickle, sys
stored = pickle.loads(open(sys.argv[1], "rb").read())
for a, pickles in zip(arrays, stored):
    for data in pickles:
        b = pickle.loads(data)
        assert b.value.view("u8").tolist() == a.value.view("u8").tolist(), data
        assert b.shape == a.shape and b.__reduce__() == a.__reduce__()
print("ok")
"""
    assert run_python(script, str(path)).strip() == "ok"


# -- the state and its checks --------------------------------------------------------------------


def good_state(protocol=4, layout="2-d"):
    helper, (state,) = array(layout).__reduce_ex__(protocol)
    assert helper == QuarmelArray._reconstruct
    return state


def test_the_state_says_what_it_holds():
    version, shape, order, dtype, values, unit = good_state(4)
    assert (version, shape, order, dtype) == (1, (4, 8), "C", "<f8")
    assert values == VALUES.astype("<f8").tobytes()
    units = state_of(Quarmel.unit("km/hr"))[5]  # the scalar's units
    # catalogue units travel by name, every other field coming from the catalogue, and
    # dimensions and scale that the entries give are left to the loader to derive
    assert unit == (tuple((u[0], u[5]) for u in units),)
    assert good_state(4, "fortran")[2] == "F"
    assert good_state(2)[4] == int.from_bytes(VALUES.astype("<f8").tobytes() + b"\1", "little")
    assert base64.b64decode(good_state(0)[4]) == VALUES.astype("<f8").tobytes()
    assert isinstance(good_state(5)[4], pickle.PickleBuffer)
    assert array().__reduce__() == array().__reduce_ex__(4)


@pytest.mark.parametrize("unit", UNITS + ["m", "degree Celsius"],
                         ids=lambda u: u if isinstance(u, str) else "corpus")
def test_the_unit_travels_as_the_scalar_writes_it_or_abbreviated(unit):
    a = QuarmelArray([1.0], unit)
    unit_state = a.__reduce_ex__(4)[1][0][5]
    scalar = state_of(a.unit)
    units = unit_state[-1]
    if len(unit_state) == 3:  # carried dimensions and scale, as the scalar carries them
        assert unit_state[:2] == scalar[3:5]
    assert len(unit_state) in (1, 3) and len(units) == len(scalar[5])
    for entry, full in zip(units, scalar[5], strict=True):
        assert entry == full or entry == (full[0], full[5])
        if len(entry) == 2:  # only a unit equal in every field to the catalogue's
            catalogue = state_of(Quarmel.unit(full[0]))[5]
            assert catalogue == (full[:5] + (catalogue[0][5],),)
    assert state_of(pickle.loads(pickle.dumps(a, 4)).unit) == scalar


def test_the_units_cover_both_forms_of_the_unit_state():
    forms = {len(QuarmelArray([1.0], u).__reduce_ex__(4)[1][0][5]) for u in UNITS}
    entries = {len(e) for u in UNITS for e in QuarmelArray([1.0], u).__reduce_ex__(4)[1][0][5][-1]}
    assert forms == {1, 3} and entries == {2, 6}


def replaced(state, index, value):
    return state[:index] + (value,) + state[index + 1:]


S = good_state()
ENTRIES = S[5][0]
CARRIED = state_of(Quarmel.unit("km/hr"))[3:5] + (ENTRIES,)  # the long form of the unit


def unit_replaced(state, index, value):
    return replaced(state, 5, replaced(CARRIED, index, value))


SIZE_BYTES = 8 * 32
SMOOT = QuarmelArray([1.0], Quarmel.custom("smoot", "smt", 1.702 * Quarmel.unit("m")))
FULL_ENTRY = SMOOT.__reduce_ex__(4)[1][0][5][-1][0]
DAMAGED = {
    # name: (state, exception, words of the message)
    "not a tuple": (list(S), TypeError, "state must be a tuple"),
    "too short": (S[:5], ValueError, "must hold 6 items, not 5"),
    "too long": (S + (None,), ValueError, "must hold 6 items, not 7"),
    "version text": (replaced(S, 0, "1"), TypeError, "version must be an int"),
    "version 2": (replaced(S, 0, 2), ValueError, "version 2 is not supported"),
    "huge version": (replaced(S, 0, 2**80), ValueError, "is not supported"),
    "shape list": (replaced(S, 1, [4, 8]), TypeError, "shape must be a tuple"),
    "shape float": (replaced(S, 1, (4.0, 8)), TypeError, "shape[0] must be an int"),
    "shape bool": (replaced(S, 1, (True, 8 * 4)), TypeError, "shape[0] must be an int"),
    "negative dim": (replaced(S, 1, (-4, -8)), ValueError, "shape[0] must not be negative"),
    "hugely negative dim": (replaced(S, 1, (-(2**70), 8)), ValueError, "must not be negative"),
    "huge dim": (replaced(S, 1, (2**63,)), ValueError, "shape is too large"),
    "product overflows": (replaced(S, 1, (2**31, 2**31)), ValueError, "shape is too large"),
    "overflow beside a zero": (replaced(S, 1, (0, 2**40, 2**40)), ValueError, "too large"),
    "too many dims": (replaced(S, 1, (1,) * 65), ValueError, "at most 64 dimensions"),
    "shape too big for bytes": (
        replaced(S, 1, (10**12,)), ValueError,
        f"values hold {SIZE_BYTES} bytes where the shape needs 8000000000000"),
    "shape too small": (replaced(S, 1, (4, 7)), ValueError, f"values hold {SIZE_BYTES} bytes"),
    "order": (replaced(S, 2, "K"), ValueError, "order must be 'C' or 'F', not 'K'"),
    "order not text": (replaced(S, 2, None), TypeError, "order must be a str"),
    "big-endian": (replaced(S, 3, ">f8"), ValueError, "dtype must be '<f8', not '>f8'"),
    "float32": (replaced(S, 3, "<f4"), ValueError, "dtype must be '<f8'"),
    "dtype object": (replaced(S, 3, np.dtype("<f8")), TypeError, "dtype must be a str"),
    "values None": (replaced(S, 4, None), TypeError, "values must be a bytes-like object"),
    "values float": (replaced(S, 4, 1.5), TypeError, "values must be a bytes-like object"),
    "values bool": (replaced(S, 4, True), TypeError, "values must be a bytes-like object"),
    "values short": (replaced(S, 4, S[4][:-1]), ValueError, f"hold {SIZE_BYTES - 1} bytes"),
    "values long": (replaced(S, 4, S[4] + b"\0" * 8), ValueError, f"hold {SIZE_BYTES + 8} bytes"),
    "values strided": (replaced(S, 4, memoryview(S[4] * 2)[::2]), ValueError, "contiguous buffer"),
    "int negative": (replaced(S, 4, -int.from_bytes(S[4] + b"\1", "little")), ValueError,
                     "must not be negative"),
    "int without top byte": (replaced(S, 4, int.from_bytes(S[4], "little")), ValueError,
                             "values int"),
    "int short": (replaced(S, 4, int.from_bytes(S[4][8:] + b"\1", "little")), ValueError,
                  f"bytes hold {SIZE_BYTES - 8} bytes"),
    "int zero": (replaced(S, 4, 0), ValueError, "below a top byte 1"),
    # 8 x 2**61 bytes wraps to 0 bits in 64-bit arithmetic: the int 1 must not pass for it
    "int for a shape that wraps": (replaced(replaced(S, 1, (2**58,)), 4, 1), ValueError,
                                   "bytes hold 0 bytes where the shape needs 2305843009213693952"),
    "text for a huge shape": (replaced(replaced(S, 1, (2**58,)), 4, ""), ValueError,
                              "values text holds 0 characters"),
    "bytes for a huge shape": (replaced(replaced(S, 1, (2**57, 2)), 4, b""), ValueError,
                               "values hold 0 bytes"),
    "text length": (replaced(S, 4, base64.b64encode(S[4]).decode()[:-4]), ValueError,
                    "characters where the shape needs 344"),
    "text not base64": (replaced(S, 4, "*" * 344), ValueError, "values text must be base64"),
    "text short padding": (replaced(S, 4, base64.b64encode(S[4][:-1]).decode() + "A"), ValueError,
                           "values text"),
    "text not ascii": (replaced(S, 4, "é" * 344), ValueError, "values text must be base64"),
    "unit not a tuple": (replaced(S, 5, None), TypeError, "unit must be a tuple"),
    "unit items": (replaced(S, 5, CARRIED[:2]), ValueError, "unit must hold 3 items, not 2"),
    "unit empty": (replaced(S, 5, ()), ValueError, "unit must hold 3 items, not 0"),
    "unit entries not a tuple": (replaced(S, 5, (list(ENTRIES),)), TypeError,
                                 "units must be a tuple"),
    "unit scale": (unit_replaced(S, 0, 1.0), TypeError, "scale must be an int"),
    "unit scale bits": (unit_replaced(S, 0, 2**64), ValueError, "scale must be a 64-bit pattern"),
    "unit dimensions": (unit_replaced(S, 1, CARRIED[1][:7]), ValueError,
                        "dimensions must hold 8 items"),
    "unit dimension mismatch": (unit_replaced(S, 1, (bits_of(1.0),) * 8), ValueError,
                                "dimensions do not match"),
    "unit entry": (unit_replaced(S, 2, (("meter",),)), ValueError, "units[0] must hold 6 items"),
    "unit twice": (replaced(S, 5, (ENTRIES[:1] * 2,)), ValueError, "appears twice"),
    "unit twice carried": (unit_replaced(S, 2, ENTRIES[:1] * 2), ValueError, "appears twice"),
    "unit name": (replaced(S, 5, (((5,) + ENTRIES[0][1:],) + ENTRIES[1:],)), TypeError,
                  "units[0].name must be a str"),
    "unknown unit": (replaced(S, 5, ((("kilosmoot", ENTRIES[0][1]),) + ENTRIES[1:],)),
                     ValueError, "units[0].name 'kilosmoot' names no catalogue unit"),
    "symbol for a name": (replaced(S, 5, ((("km", ENTRIES[0][1]),) + ENTRIES[1:],)),
                          ValueError, "'km' names no catalogue unit"),
    "reference exponent": (replaced(S, 5, ((("kilometer", 1.0),) + ENTRIES[1:],)),
                           TypeError, "units[0].exponent must be an int"),
    "reference exponent inf": (replaced(S, 5, ((("kilometer", bits_of(math.inf)),)
                                               + ENTRIES[1:],)),
                               ValueError, "units[0].exponent must be finite"),
    "reference too long": (replaced(S, 5, ((ENTRIES[0] + (0,),) + ENTRIES[1:],)),
                           ValueError, "units[0] must hold 6 items, not 3"),
    "custom entry offset": (replaced(S, 5, ((FULL_ENTRY[:2] + (bits_of(math.nan),)
                                             + FULL_ENTRY[3:],),)),
                            ValueError, "units[0].offset must be finite"),
}


@pytest.mark.parametrize("name", DAMAGED)
def test_the_loader_refuses_damaged_state_with_a_clear_error(name):
    state, error, words = DAMAGED[name]
    with pytest.raises(error) as raised:
        QuarmelArray._reconstruct(state)
    assert str(raised.value).startswith("invalid quarmel pickle data: "), str(raised.value)
    assert words in str(raised.value)


def test_the_damage_table_starts_from_a_state_that_loads():
    b = QuarmelArray._reconstruct(S)
    assert_same_array(b, array("2-d"))
    assert_same_array(QuarmelArray._reconstruct(replaced(S, 5, CARRIED)), array("2-d"))
    assert state_of(QuarmelArray._reconstruct(replaced(S, 5, (FULL_ENTRY,) and
                                                       ((FULL_ENTRY,),))).unit) == \
        state_of(SMOOT.unit)
    for protocol in PROTOCOLS:
        assert_same_array(QuarmelArray._reconstruct(good_state(protocol)), array("2-d"))


def test_a_pickle_claiming_a_huge_shape_allocates_nothing_for_it():
    # A few bytes of pickle must not make the loader reserve the memory its shape names.
    data = pickle.dumps(array(), 4)
    huge = replaced(good_state(4), 1, (2**60 // 8,))
    forged = pickle.dumps(huge, 4)
    with pytest.raises(ValueError, match="where the shape needs"):
        QuarmelArray._reconstruct(pickle.loads(forged))
    assert pickle.loads(data).size == 32


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_truncated_pickles_raise_an_ordinary_exception(protocol):
    data = pickle.dumps(array(), protocol)
    for cut in sorted({1, 2, len(data) // 3, len(data) // 2, len(data) - 2, len(data) - 1}):
        with pytest.raises(Exception):  # noqa: B017 - whatever pickle raises, not a crash
            pickle.loads(data[:cut])


def test_reconstruction_helper_requires_its_argument_and_reads_as_documented():
    with pytest.raises(TypeError):
        QuarmelArray._reconstruct()
    helper, (state,) = QuarmelArray([1.0, 2.0], "m").__reduce_ex__(4)
    assert str(helper(state)) == "[1. 2.] [m]"
    with pytest.raises(TypeError, match="protocol"):
        QuarmelArray([1.0], "m").__reduce_ex__("4")


def test_the_values_are_little_endian_float64_in_every_form():
    a = QuarmelArray([1.0, -0.0], "m")
    raw = struct.pack("<2d", 1.0, -0.0)
    assert a.__reduce_ex__(3)[1][0][4] == raw
    assert a.__reduce_ex__(5)[1][0][4].raw().tobytes() == raw
    assert int.to_bytes(a.__reduce_ex__(2)[1][0][4], 17, "little") == raw + b"\1"
    assert base64.b64decode(a.__reduce_ex__(1)[1][0][4]) == raw
    assert math.copysign(1.0, pickle.loads(pickle.dumps(a, 0)).value[1]) == -1.0


def test_pickling_writes_through_a_stream_as_well():
    a = array("fortran")
    stream = io.BytesIO()
    pickle.Pickler(stream, protocol=5).dump(a)
    stream.seek(0)
    assert_same_array(pickle.Unpickler(stream).load(), a)
