"""Error values at the Python boundary: classes, exact messages, and the internal-failure class."""

import itertools

import pytest

import quarmel
from conftest import LogQuarmel, Quarmel, notes_of, qty, raises_exactly, snapshot

ERROR_CASES = [
    # UnitNotFound
    (lambda: Quarmel.unit("furlongs"), LookupError, "Unit furlongs not found"),
    (lambda: Quarmel.unit(""), LookupError, "Unit  not found"),
    (lambda: Quarmel.unit(" furlongs "), LookupError, "Unit  furlongs  not found"),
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
    lambda: Quarmel.unit("furlongs"),
    lambda: LogQuarmel.unit("db"),
    lambda: Quarmel.constant("foo"),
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


@pytest.mark.parametrize("call", [
    lambda: Quarmel.unit("furlongs"),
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
                 lambda: q.as_unit([1]), lambda: q == qty(1, "s")):
        with pytest.raises(TypeError):
            call()
        assert snapshot(q) == before
    q.simplify_inplace()  # exclusive access is available again: every borrow was released
    assert float(q) == 3.280839895013123


# -- the internal-failure exception ----------------------------------------------------------------

def provoke_internal_failure():
    """Fractional exponents whose dimension sums depend on the order of addition trip the
    self-check of the quick normalisation: the carried sum of a product differs in the last
    bit from the sum recomputed over the entries. Different groupings and orders carry
    different sums, so at least one of them disagrees with the recomputation."""
    parts = [("m", 0.1), ("ft", 0.2), ("in", 0.3)]
    for order in itertools.permutations(parts):
        a, b, c = (Quarmel.unit(u) ** p for u, p in order)
        # Each lambda runs within its own iteration, so late binding cannot bite.
        for combine in (lambda: (a * b) * c, lambda: a * (b * c)):  # noqa: B023
            try:
                combine()
            except BaseException as e:  # noqa: B036 - the class under test derives from it
                if type(e).__name__ == "InternalFailure":
                    return e, (a, b, c)
                raise
    return None, None


@pytest.fixture
def internal_failure(capfd):
    exc, operands = provoke_internal_failure()
    if exc is None:
        pytest.skip("no grouping of fractional exponents tripped the normalisation self-check "
                    "in this build, so the internal-failure class cannot be reached")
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
    _, (a, b, c), _ = internal_failure
    caught_by_exception, tripped = [], []
    for combine in (lambda: (a * b) * c, lambda: a * (b * c)):
        try:
            try:
                combine()
            except Exception as e:
                caught_by_exception.append(e)
        except BaseException as e:  # noqa: B036 - the class under test derives from it
            tripped.append(type(e).__name__)
    assert caught_by_exception == []
    assert "InternalFailure" in tripped


def test_internal_failure_message_and_report(internal_failure):
    exc, _, report = internal_failure
    assert len(exc.args) == 1 and isinstance(exc.args[0], str)
    lines = exc.args[0].split("\n")
    assert lines[0] == "Error on simple_simplify"
    assert lines[1].startswith("Started with: [")
    assert lines[2].startswith("Ended with: [")
    assert len(lines) == 3
    # The report on standard error names the message (and the thread and place).
    assert "Error on simple_simplify" in report


def test_internal_failure_class_is_created_once(internal_failure):
    first, _, _ = internal_failure
    second, _ = provoke_internal_failure()
    assert type(second) is type(first)


def test_internal_failure_releases_the_operands(internal_failure):
    _, operands, _ = internal_failure
    for q in operands:
        before = float(q)
        q.simplify_inplace()  # exclusive access: no borrow was left behind
        assert float(q) == before
