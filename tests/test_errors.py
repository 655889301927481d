"""Error values at the Python boundary: classes, exact messages, and the internal-failure class."""

import pytest

import quarmel
from conftest import (
    LogQuarmel, Quarmel, notes_of, qty, raises_exactly, richcompare_slot, snapshot,
)

ERROR_CASES = [
    # UnitNotFound
    (lambda: Quarmel.unit("wombats"), LookupError, "Unit wombats not found"),
    (lambda: Quarmel.unit(""), LookupError, "Unit  not found"),
    (lambda: Quarmel.unit(" wombats "), LookupError, "Unit  wombats  not found"),
    (lambda: Quarmel.unit("m/s/s"), LookupError, "Unit m/s/s not found"),
    (lambda: Quarmel.unit("Meter"), LookupError, "Unit Meter not found"),
    (lambda: Quarmel.unit("\u00b5\"'{}"), LookupError, "Unit \u00b5\"'{} not found"),
    # LogUnitNotFound
    (lambda: LogQuarmel.unit("db"), LookupError, "Logarithmic ratio unit db not found"),
    (lambda: LogQuarmel.unit(""), LookupError, "Logarithmic ratio unit  not found"),
    (lambda: LogQuarmel.unit("mB"), LookupError, "Logarithmic ratio unit mB not found"),
    # ConstantNotFound
    (lambda: Quarmel.constant("foo"), LookupError, "Constant foo not found"),
    (lambda: Quarmel.constant(""), LookupError, "Constant  not found"),
    (lambda: Quarmel.constant("C"), LookupError, "Constant C not found"),
    # IncompatibleUnits
    (lambda: Quarmel.unit("m").as_unit("s"), TypeError, "[m] and [s] are not compatible"),
    (lambda: Quarmel.unit("m") + Quarmel.unit("s"), TypeError, "[m] and [s] are not compatible"),
    (lambda: Quarmel.unit("kg.m2/s2").as_unitless(), TypeError,
     "[kg.m2/s2] and [] are not compatible"),
    # NotCoercibleToUnit
    (lambda: Quarmel.unit("m").as_unit([1, 2]), TypeError, "[1, 2] cannot be coerced into a unit"),
    (lambda: Quarmel.custom("a", "b", None), TypeError, "None cannot be coerced into a unit"),
    # DefinitionRefused
    (lambda: Quarmel.define("millimeter", "mm", 1), ValueError,
     "Unit millimeter (mm) cannot be defined: 'millimeter' is a prefixed catalogue word"),
    (lambda: Quarmel.define("x", "KG", 1), ValueError,
     "Unit x (KG) cannot be defined: 'KG' differs from the catalogue word 'kg' only in case"),
    # NotCoercibleToNumber
    (lambda: LogQuarmel.unit("B").__div__("3"), TypeError, "3 cannot be coerced into a number"),
    (lambda: LogQuarmel.unit("B").__rdiv__([1]), TypeError, "[1] cannot be coerced into a number"),
]

IDS = [c[2] for c in ERROR_CASES]


@pytest.mark.parametrize("call, exc_type, message", ERROR_CASES, ids=IDS)
def test_error_kind_has_its_exact_class_and_message(call, exc_type, message):
    exc = raises_exactly(exc_type, message, call)
    assert exc.args == (message,)
    assert type(exc.args[0]) is str


@pytest.mark.parametrize("call", [
    lambda: LogQuarmel.unit("db"),
    lambda: Quarmel.unit("m").as_unit("s"),
    lambda: Quarmel.unit("m") - Quarmel.unit("s"),
    lambda: Quarmel.unit("m") < Quarmel.unit("s"),
])
def test_operation_errors_carry_no_chaining_notes_or_attributes(call):
    with pytest.raises((LookupError, TypeError)) as info:
        call()
    exc = info.value
    assert exc.__cause__ is None
    assert exc.__context__ is None
    assert notes_of(exc) == []
    assert len(exc.args) == 1


@pytest.mark.parametrize("call, message, note", [
    (lambda: Quarmel.unit("wombats"), "Unit wombats not found",
     "'wombats' is not a unit name or symbol"),
    (lambda: Quarmel.constant("foo"), "Constant foo not found",
     "'foo' is not a constant name or symbol"),
])
def test_an_unknown_unit_or_constant_carries_one_note_and_no_chaining(call, message, note):
    with pytest.raises(LookupError) as info:
        call()
    exc = info.value
    assert exc.__cause__ is None
    assert exc.__context__ is None
    assert exc.args == (message,)
    assert notes_of(exc) == [note]


@pytest.mark.parametrize("call", [
    lambda: Quarmel.unit("wombats"),
    lambda: LogQuarmel.unit("db"),
    lambda: Quarmel.constant("foo"),
])
def test_not_found_errors_are_caught_by_lookup_error_and_exception_only(call):
    for catcher in (LookupError, Exception):
        try:
            call()
        except catcher as e:
            assert type(e) is LookupError
        else:
            pytest.fail("no exception raised")
    for wrong in (KeyError, IndexError, ValueError):
        with pytest.raises(LookupError) as info:
            try:
                call()
            except wrong:
                pytest.fail(f"{wrong.__name__} caught a not-found error")
        assert not isinstance(info.value, wrong)


def test_incompatible_units_is_a_plain_type_error_not_a_value_error():
    with pytest.raises(TypeError) as info:
        Quarmel.unit("m").as_unit("s")
    assert type(info.value) is TypeError
    assert not isinstance(info.value, (ValueError, LookupError))


def test_failed_operation_leaves_the_object_unchanged_and_usable():
    q = Quarmel.unit("m/ft")
    before = snapshot(q)
    for call in (lambda: q.as_unit("s"), lambda: q.as_number("kg"), lambda: q + qty(1, "s"),
                 lambda: q.as_unit([1]), lambda: q < qty(1, "s")):
        with pytest.raises(TypeError):
            call()
        assert snapshot(q) == before
    q.simplify_inplace()  # exclusive access is available again: every borrow was released
    assert float(q) == 3.280839895013123


# -- the internal-failure exception ----------------------------------------------------------------

def provoke_internal_failure():
    """An operation code outside 0 to 5 cannot come from the interpreter; the comparison slot
    called directly with one is the internal failure that ordinary calls can reach. (The
    normalisation self-check has its message tested on a broken collection in the core tests.)"""
    a, b = qty(1, "m"), qty(2, "m")
    try:
        richcompare_slot(Quarmel)(a, b, 6)
    except BaseException as e:  # noqa: B036 - the class under test derives from it
        if type(e).__name__ == "InternalFailure":
            return e, (a, b)
        raise
    return None, None


@pytest.fixture
def internal_failure(capfd):
    exc, operands = provoke_internal_failure()
    assert exc is not None, "an impossible comparison code raised nothing"
    report = capfd.readouterr().err
    return exc, operands, report


def test_internal_failure_derives_from_base_exception_directly(internal_failure):
    exc, _, _ = internal_failure
    cls = type(exc)
    assert cls.__name__ == "InternalFailure"
    assert cls.__bases__ == (BaseException,)
    assert not issubclass(cls, Exception)
    assert isinstance(cls.__doc__, str) and "BaseException" in cls.__doc__
    assert not hasattr(quarmel, "InternalFailure")


def test_internal_failure_escapes_except_exception_but_not_except_base_exception(internal_failure):
    _, (a, b), _ = internal_failure
    caught_by_exception, tripped = [], []
    try:
        try:
            richcompare_slot(Quarmel)(a, b, 6)
        except Exception as e:
            caught_by_exception.append(e)
    except BaseException as e:  # noqa: B036 - the class under test derives from it
        tripped.append(type(e).__name__)
    assert caught_by_exception == []
    assert tripped == ["InternalFailure"]


def test_internal_failure_message_and_report(internal_failure):
    exc, _, report = internal_failure
    assert exc.args == ("invalid compareop",)
    # The report on standard error names the message (and the thread and place).
    assert "invalid compareop" in report


def test_internal_failure_class_is_created_once(internal_failure):
    first, _, _ = internal_failure
    second, _ = provoke_internal_failure()
    assert type(second) is type(first)
    with pytest.raises(BaseException) as from_log:  # noqa: B017 - the class is checked below
        richcompare_slot(LogQuarmel)(LogQuarmel.unit("dB"), 1.0, 6)
    assert type(from_log.value) is type(first)


def test_internal_failure_releases_the_operands(internal_failure):
    _, operands, _ = internal_failure
    for q in operands:
        before = float(q)
        q.simplify_inplace()  # exclusive access: no borrow was left behind
        assert float(q) == before
