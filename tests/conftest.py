"""Shared helpers for the quarmel Python tests: builders, exact float checks and reference
models."""

import ctypes
import math
import os
import struct
import sys
from decimal import ROUND_HALF_UP, Decimal
from fractions import Fraction

import pytest

from quarmel import LogQuarmel, Quarmel

# Catalogue figures the expectations below are computed from.
DECIBEL_BASE = 1.2589254117941673
FOOT = 0.3048
FAHRENHEIT_SCALE = 0.5555555555555556
# Absolute zero is -459.67 °F, so 0 °F is 459.67 x 5/9 K: the offset is minus that,
# to the nearest double.
FAHRENHEIT_OFFSET = float(Fraction("-459.67") * Fraction(5, 9))
CELSIUS_OFFSET = -273.15
DEGREE_ANGLE = 0.017453292519943295

def qty(value, unit):
    """`value` of the unit expression `unit`, built the way users do: a product, so normalised."""
    return Quarmel.unit(unit) * value


def dimless(value):
    """A dimensionless quantity with the empty unit."""
    return Quarmel.empty() * value


def float_bits(x):
    return struct.pack("<d", x)


def same_float(a, b):
    """Exact float identity: both NaN, or the same 64 bits (so -0.0 differs from 0.0)."""
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    return float_bits(a) == float_bits(b)


def assert_same_float(actual, expected):
    assert isinstance(actual, float), f"expected a float, got {type(actual).__name__}"
    assert same_float(actual, expected), f"{actual!r} is not exactly {expected!r}"


def snapshot(q):
    """What can be read from a quantity without changing it: its value, and its amount and
    dimension in base units (the base-unit copy may be normalised; the original is not)."""
    base = q.as_base_units()
    return float_bits(float(q)), float_bits(float(base)), base.descriptive()


def number_text(x):
    """Reference for the value text: shortest round-trip digits, positional, no exponent."""
    if math.isnan(x):
        return "NaN"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    text = format(Decimal(repr(x)), "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text


def round_half_away(x):
    """C `round`: nearest integer, halves away from zero (exact, through Decimal)."""
    if math.isnan(x) or math.isinf(x):
        return x
    return float(Decimal(x).to_integral_value(rounding=ROUND_HALF_UP))


def pow10(k):
    """10 to the integer k by repeated squaring, as the rounding methods compute it."""
    r, a, n = 1.0, 10.0, abs(k)
    while n:
        if n & 1:
            r *= a
        a *= a
        n >>= 1
    return 1.0 / r if k < 0 else r


def offset_convert(value, scale_from, offset_from, scale_to, offset_to):
    """The single-unit conversion with offsets, evaluated in the documented order."""
    return (offset_to + (value * scale_from - offset_from)) / scale_to


def raises_exactly(exc_type, message, fn, *args, **kwargs):
    """Call fn and check the exception is exactly of exc_type (not a subclass) with message."""
    with pytest.raises(BaseException) as info:
        fn(*args, **kwargs)
    assert type(info.value) is exc_type, f"raised {type(info.value).__name__}: {info.value}"
    if message is not None:
        assert str(info.value) == message
    return info.value


def richcompare_slot(cls):
    """The type's comparison slot as a callable, so a test can pass an operation code that the
    interpreter itself never sends."""
    get_slot = ctypes.pythonapi.PyType_GetSlot
    get_slot.restype = ctypes.c_void_p
    get_slot.argtypes = [ctypes.py_object, ctypes.c_int]
    py_tp_richcompare = 67
    prototype = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object, ctypes.py_object,
                                  ctypes.c_int)
    return prototype(get_slot(cls, py_tp_richcompare))


def notes_of(exc):
    return list(getattr(exc, "__notes__", []))


def pytest_configure(config):
    config.addinivalue_line(
        "markers",
        "no_asan(reason): the test cannot work under AddressSanitizer (scripts/check_asan.sh)",
    )
    config.addinivalue_line(
        "markers",
        "cluster: starts a dask.distributed cluster of worker processes on 127.0.0.1 "
        "(select with -m cluster, leave out with -m 'not cluster')",
    )


def pytest_collection_modifyitems(config, items):
    """Under AddressSanitizer (QUARMEL_UNDER_ASAN=1) a test marked no_asan is skipped: the
    sanitizer reserves terabytes of address space for its shadow memory, so a test that
    caps the address space (RLIMIT_AS) cannot even start the interpreter's allocations."""
    if os.environ.get("QUARMEL_UNDER_ASAN") != "1":
        return
    for item in items:
        marker = item.get_closest_marker("no_asan")
        if marker is not None:
            reason = marker.args[0] if marker.args else "marked no_asan"
            item.add_marker(pytest.mark.skip(reason=f"under AddressSanitizer: {reason}"))


@pytest.fixture
def unraisable(monkeypatch):
    """Collects what the interpreter reports through sys.unraisablehook during the test."""
    seen = []

    def hook(arg):
        seen.append((arg.exc_type, arg.exc_value, arg.object))

    monkeypatch.setattr(sys, "unraisablehook", hook)
    return seen


__all__ = [
    "CELSIUS_OFFSET",
    "DECIBEL_BASE",
    "DEGREE_ANGLE",
    "FAHRENHEIT_OFFSET",
    "FAHRENHEIT_SCALE",
    "FOOT",
    "LogQuarmel",
    "Quarmel",
]
