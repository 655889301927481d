#!/usr/bin/env python3
"""Reference-leak check: runs every method of Quarmel and LogQuarmel on its success and
error paths, each many times, under a debug interpreter (Py_DEBUG, which keeps
sys.gettotalrefcount), and fails when the total reference count grows.

    build/ci/dbg-venv/bin/python scripts/refleaks.py [--rounds N]

scripts/check_refleaks.sh builds the extension against Debian's python3.11-dbg and runs
this. Each case is warmed up first (caches, interned texts, first-use type objects),
then run N times between two readings; the readings of a call that does nothing give
the offset that the measuring itself costs. Any growth beyond that offset fails.
"""

from __future__ import annotations

import argparse
import gc
import math
import os
import sys

from quarmel import LogQuarmel, Quarmel

WARMUP = 20
ANY = object()  # the outcome is not pinned here, only the reference count


class Unprintable:
    def __str__(self):
        raise ValueError("no text")


class StrSub(str):
    pass


class FloatSub(float):
    pass


def m():
    return Quarmel.unit("m")


def db(value=3.0):
    return LogQuarmel.unit("dB") * value


def reentrant_refusal():
    """A rejected operand's str() runs while the method holds shared access to q; it asks
    for exclusive access to q, is refused, and the refusal is reported as unraisable."""
    q = Quarmel.unit("m")

    class Reenters:
        def __str__(self):
            return q.latex()

    return q.as_unit(Reenters())


def fractional_sums():
    """Sums of fractional dimensions that may trip the normalisation's self-check: the
    internal-failure path, whose report on standard error is silenced here."""
    a, b, c = (Quarmel.unit(u) ** p for u, p in (("m", 0.1), ("ft", 0.2), ("in", 0.3)))
    return (a * b) * c, a * (b * c)


# (name, call, expected): expected is None for a result, an exception class for that
# error path (checked on every round, so a case cannot drift onto another path), or ANY.
CASES = [
    # constructors
    ("Quarmel.unit", lambda: Quarmel.unit("km/hr"), None),
    ("Quarmel.unit by keyword", lambda: Quarmel.unit(unit_name_or_symbol="kg.m2/s2"), None),
    ("Quarmel.unit str subclass", lambda: Quarmel.unit(StrSub("mm")), None),
    ("Quarmel.unit unknown", lambda: Quarmel.unit("wombats"), LookupError),
    ("Quarmel.unit wider notation", lambda: Quarmel.unit("kg*m^2/(s**2)"), None),
    ("Quarmel.unit dropped factor", lambda: Quarmel.unit("m/s.sek"), LookupError),
    ("Quarmel.unit not a str", lambda: Quarmel.unit(5), TypeError),
    ("Quarmel.unit lone surrogate", lambda: Quarmel.unit("m\udc80"), UnicodeEncodeError),
    ("Quarmel.unit no argument", lambda: Quarmel.unit(), TypeError),
    ("Quarmel.unit bad keyword", lambda: Quarmel.unit(name="m"), TypeError),
    ("Quarmel.unit twice", lambda: Quarmel.unit("m", unit_name_or_symbol="m"), TypeError),
    ("Quarmel.unit too many", lambda: Quarmel.unit("m", "s"), TypeError),
    ("Quarmel.constant", lambda: Quarmel.constant("c"), None),
    ("Quarmel.constant unknown", lambda: Quarmel.constant("foo"), LookupError),
    ("Quarmel.empty", lambda: Quarmel.empty(), None),
    ("Quarmel.empty with argument", lambda: Quarmel.empty(1), TypeError),
    ("Quarmel.custom", lambda: Quarmel.custom("smoot", "smt", m() * 1.7018), None),
    ("Quarmel.custom from text", lambda: Quarmel.custom("mile2", "mi2", "mi2"), None),
    ("Quarmel.custom bad definition", lambda: Quarmel.custom("a", "b", None), TypeError),
    ("Quarmel.custom bad name", lambda: Quarmel.custom(1, "b", 2.0), TypeError),
    ("Quarmel.custom unknown text", lambda: Quarmel.custom("a", "b", "wombats"), LookupError),
    ("Quarmel() refused", lambda: Quarmel(), TypeError),
    # conversions and simplification
    ("as_unit", lambda: m().as_unit("ft"), None),
    ("as_unit quantity", lambda: (m() * 3).as_unit(Quarmel.unit("in") * 2), None),
    ("as_unit offsets", lambda: (Quarmel.unit("°C") * 20).as_unit("°F"), None),
    ("as_unit itself", lambda: (lambda q: q.as_unit(q))(m()), None),
    ("as_unit incompatible", lambda: m().as_unit("s"), TypeError),
    ("as_unit not coercible", lambda: m().as_unit([1, 2]), TypeError),
    ("as_unit unprintable", lambda: m().as_unit(Unprintable()), TypeError),
    ("as_unit overflow", lambda: m().as_unit(1 << 1024), OverflowError),
    ("as_unit borrow refused", reentrant_refusal, TypeError),
    ("as_number", lambda: (m() * 2).as_number(), None),
    ("as_number other", lambda: (m() * 2).as_number("ft"), None),
    ("as_number scale", lambda: (m() * 2).as_number("ft", scale=True), None),
    ("as_number incompatible", lambda: m().as_number("s"), TypeError),
    ("as_number bad keyword", lambda: m().as_number(unit="ft"), TypeError),
    ("as_unitless", lambda: Quarmel.unit("m/ft").as_unitless(), None),
    ("as_unitless incompatible", lambda: m().as_unitless(), TypeError),
    ("as_base_units", lambda: Quarmel.unit("kN.hr").as_base_units(), None),
    ("simplify", lambda: Quarmel.unit("N.m/J").simplify(), None),
    ("simplify search", lambda: (Quarmel.unit("kg.m2/s2") * Quarmel.unit("W")).simplify(), None),
    ("simplify_inplace", lambda: Quarmel.unit("m/ft").simplify_inplace(), None),
    # arithmetic
    ("add", lambda: m() + Quarmel.unit("ft"), None),
    ("add float", lambda: Quarmel.empty() + 2.5, None),
    ("radd int", lambda: 2 + Quarmel.empty(), None),
    ("add text", lambda: m() + "ft", None),
    ("add incompatible", lambda: m() + Quarmel.unit("s"), TypeError),
    ("add None", lambda: m() + None, TypeError),
    ("add big int", lambda: Quarmel.empty() + 2**40, None),
    ("add overflow", lambda: Quarmel.empty() + (1 << 1024), OverflowError),
    ("sub", lambda: m() - Quarmel.unit("ft"), None),
    ("rsub", lambda: 1.0 - Quarmel.empty(), None),
    ("sub incompatible", lambda: m() - Quarmel.unit("s"), TypeError),
    ("mul", lambda: m() * Quarmel.unit("s"), None),
    ("mul log", lambda: m() * db(), None),
    ("rmul log", lambda: db() * m(), None),
    ("mul float subclass", lambda: m() * FloatSub(2.0), None),
    ("mul not coercible", lambda: m() * [1], TypeError),
    ("div", lambda: m() / Quarmel.unit("s"), None),
    ("rdiv", lambda: 1 / m(), None),
    ("div by zero", lambda: m() / 0.0, None),
    ("div unknown text", lambda: m() / "wombats", TypeError),
    ("__div__", lambda: m().__div__("s"), None),
    ("__div__ unknown", lambda: m().__div__("wombats"), LookupError),
    ("__rdiv__", lambda: m().__rdiv__(2.0), None),
    ("__rdiv__ bad", lambda: m().__rdiv__(None), TypeError),
    ("pow", lambda: m() ** 3, None),
    ("pow fractional", lambda: Quarmel.unit("m2") ** 0.5, None),
    ("pow quantity", lambda: m() ** Quarmel.empty(), None),
    ("pow modulus", lambda: pow(m(), 2, 5), None),
    ("pow bad modulus", lambda: pow(m(), 2, "x"), TypeError),
    ("rpow", lambda: 2 ** Quarmel.empty(), None),
    ("pow dimensioned exponent", lambda: m() ** m(), TypeError),
    ("pow not coercible", lambda: m() ** None, TypeError),
    ("fractional sums", lambda: silenced(fractional_sums), ANY),
    ("neg", lambda: -m(), None),
    ("pos", lambda: +m(), None),
    ("abs", lambda: abs(m() * -2), None),
    ("exp", lambda: Quarmel.empty().exp(), None),
    ("__exp__", lambda: Quarmel.empty().__exp__(), None),
    ("log", lambda: (Quarmel.empty() * 2).log(), None),
    ("__log__", lambda: (Quarmel.empty() * 2).__log__(), None),
    ("log10", lambda: (Quarmel.empty() * 2).log10(), None),
    ("__log10__", lambda: (Quarmel.empty() * 2).__log10__(), None),
    ("exp incompatible", lambda: m().exp(), TypeError),
    ("log with argument", lambda: m().log(1), TypeError),
    # comparison
    ("eq", lambda: m() == Quarmel.unit("ft"), None),
    ("ne", lambda: m() != Quarmel.unit("ft"), None),
    ("lt", lambda: m() < Quarmel.unit("ft"), None),
    ("le text", lambda: m() <= "km", None),
    ("gt float", lambda: Quarmel.empty() > 0.5, None),
    ("ge log", lambda: Quarmel.empty() >= db(), None),
    ("eq None", lambda: m() == None, None),  # noqa: E711 - the None path is under test
    ("lt incompatible", lambda: m() < Quarmel.unit("s"), TypeError),
    ("lt None", lambda: m() < None, TypeError),
    ("hash refused", lambda: hash(m()), TypeError),
    # text forms, rounding, numbers
    ("str", lambda: str(Quarmel.unit("km/hr") * 3.5), None),
    ("str search", lambda: str(Quarmel.unit("kg.m2/s2") / Quarmel.unit("N")), None),
    ("repr", lambda: repr(Quarmel.unit("°C") * -40), None),
    ("latex", lambda: (Quarmel.unit("kg.m/s2") * 1e-7).latex(), None),
    ("descriptive", lambda: (Quarmel.unit("mi/hr") * 60).descriptive(), None),
    ("str nan", lambda: str(m() * math.nan), None),
    ("int", lambda: int(Quarmel.unit("m/ft") * 3.7), None),
    ("int of nan", lambda: int(m() * math.nan), ValueError),
    ("int of inf", lambda: int(m() * math.inf), OverflowError),
    ("int big", lambda: int(m() * 1e300), None),
    ("float", lambda: float(m() * 2.5), None),
    ("round", lambda: round(m() * 2.567), None),
    ("round digits", lambda: round(m() * 2.567, 2), None),
    ("round bad digits", lambda: round(m() * 2.5, "x"), TypeError),
    ("round overflow", lambda: round(m() * 2.5, 2**40), OverflowError),
    ("round_sfig", lambda: (m() * 123.456).round_sfig(2), None),
    ("round_sfig bad", lambda: m().round_sfig("two"), TypeError),
    ("round_sfig missing", lambda: m().round_sfig(), TypeError),
    # LogQuarmel
    ("LogQuarmel.unit", lambda: LogQuarmel.unit("dB"), None),
    ("LogQuarmel.unit unknown", lambda: LogQuarmel.unit("db"), LookupError),
    ("LogQuarmel.unit not a str", lambda: LogQuarmel.unit(1.0), TypeError),
    ("LogQuarmel() refused", lambda: LogQuarmel(), TypeError),
    ("log as_unit", lambda: db().as_unit(LogQuarmel.unit("Np")), None),
    ("log as_unit not log", lambda: db().as_unit("Np"), TypeError),
    ("log as_number", lambda: db().as_number(), None),
    ("log as_number other", lambda: db().as_number(LogQuarmel.unit("B")), None),
    ("log as_number bad", lambda: db().as_number(m()), TypeError),
    ("log as_unitless", lambda: db().as_unitless(), None),
    ("log round_sfig", lambda: db(3.14159).round_sfig(3), None),
    ("log round_sfig bad", lambda: db().round_sfig(None), TypeError),
    ("log round", lambda: round(db(3.14159), 1), None),
    ("log round plain", lambda: round(db(3.6)), None),
    ("log str", lambda: str(db()), None),
    ("log repr", lambda: repr(db(-math.inf)), None),
    ("log int", lambda: int(db(7.9)), None),
    ("log int nan", lambda: int(db(math.nan)), ValueError),
    ("log float", lambda: float(db()), None),
    ("log add", lambda: db() + db(), None),
    ("log add float", lambda: db() + 1.5, None),
    ("log radd int", lambda: 1 + db(), None),
    ("log add text", lambda: db() + "3", TypeError),
    ("log add quantity", lambda: db() + Quarmel.empty(), None),
    ("log sub", lambda: db() - LogQuarmel.unit("Np"), None),
    ("log mul", lambda: db() * 2, None),
    ("log div", lambda: db() / 2.0, None),
    ("log __div__", lambda: db().__div__(2), None),
    ("log __div__ bad", lambda: db().__div__("3"), TypeError),
    ("log __rdiv__", lambda: db().__rdiv__(2.0), None),
    ("log __rdiv__ bad", lambda: db().__rdiv__([1]), TypeError),
    ("log pow", lambda: db() ** 2, None),
    ("log pow big int", lambda: db() ** 2**40, None),
    ("log pow overflow", lambda: db() ** (1 << 1024), OverflowError),
    ("log neg", lambda: -db(), None),
    ("log pos", lambda: +db(), None),
    ("log abs", lambda: abs(db(-2)), None),
    ("log exp", lambda: db().exp(), None),
    ("log log", lambda: db().log(), None),
    ("log log10", lambda: db().__log10__(), None),
    ("log eq", lambda: db() == db(), None),
    ("log lt", lambda: db() < LogQuarmel.unit("B"), None),
    ("log ge float", lambda: db() >= 1.0, None),
    ("log eq None", lambda: db() == None, None),  # noqa: E711 - the None path is under test
    ("log lt text", lambda: db() < "x", TypeError),
    ("log hash refused", lambda: hash(db()), TypeError),
]


def silenced(call):
    """Runs call with file descriptor 2 pointed at /dev/null."""
    sys.stderr.flush()
    saved = os.dup(2)
    try:
        with open(os.devnull, "w") as null:
            os.dup2(null.fileno(), 2)
            return call()
    finally:
        os.dup2(saved, 2)
        os.close(saved)


def outcome(call):
    """The class of what the call raised, or None when it returned."""
    try:
        call()
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException as e:  # noqa: B036 - the internal-failure class derives from it
        return type(e)
    return None


def describe(kind):
    return "a result" if kind is None else kind.__name__


def fill_instance_caches():
    """Each thread keeps up to a fixed number of released quantities of each class for
    reuse, and those hold references. Filled to capacity first, the caches neither gain nor
    lose references while a case runs, whatever number of objects it releases at once
    (a collection of cycles may release hundreds)."""
    made = [Quarmel.unit("m") for _ in range(256)] + [LogQuarmel.unit("dB") for _ in range(256)]
    del made


def growth(call, rounds):
    """References left behind by `rounds` calls after a warm-up."""
    for _ in range(WARMUP):
        outcome(call)
    gc.collect()
    before = sys.gettotalrefcount()
    for _ in range(rounds):
        outcome(call)
    gc.collect()
    return sys.gettotalrefcount() - before


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=200, help="calls measured per case")
    args = parser.parse_args()
    if not hasattr(sys, "gettotalrefcount"):
        sys.exit("this interpreter does not count references; run a debug build (python3.11-dbg)")
    # Unprintable operands are reported through this hook; the default one prints.
    sys.unraisablehook = lambda unraisable: None

    wrong_path, leaks = [], []
    for name, call, expected in CASES:
        got = outcome(call)
        if expected is not ANY and got is not expected:
            wrong_path.append(f"{name}: expected {describe(expected)}, got {describe(got)}")
    fill_instance_caches()
    offset = growth(lambda: None, args.rounds)
    for name, call, _ in CASES:
        grown = growth(call, args.rounds) - offset
        if grown > 0:
            leaks.append(f"{name}: {grown} references after {args.rounds} calls")

    for line in wrong_path:
        print("wrong path:", line)
    for line in leaks:
        print("leak:", line)
    print(f"{len(CASES)} cases x {args.rounds} calls: {len(leaks)} leaking, "
          f"{len(wrong_path)} on an unexpected path (offset {offset})")
    return 1 if wrong_path or leaks else 0


if __name__ == "__main__":
    sys.exit(main())
