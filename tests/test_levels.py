"""LevelQuarmel: decibels above a reference quantity (dBm, dBW, dBV, dBuV, dB SPL)."""

import copy
import math
import operator
import pickle

import pytest

from conftest import LogQuarmel, Quarmel, assert_same_float, notes_of, qty
from quarmel import LevelQuarmel

# reference symbol -> (decibels per decade of the ratio, the reference's unit, its amount there)
REFERENCES = {
    "dBm": (10, "mW", 1.0),
    "dBW": (10, "W", 1.0),
    "dBV": (20, "V", 1.0),
    "dBuV": (20, "uV", 1.0),
    "dB SPL": (20, "Pa", 0.00002),
}


def level(value, reference):
    return LevelQuarmel.unit(reference) * value


def quantity_in(value, reference):
    """The quantity `value` decibels above `reference` stands for, in the reference's unit."""
    per_decade, _, amount = REFERENCES[reference]
    return amount * 10 ** (value / per_decade)


# -- construction ---------------------------------------------------------------------------------

@pytest.mark.parametrize("text, symbol", [
    ("dBm", "dBm"), ("dBW", "dBW"), ("dBV", "dBV"), ("dBuV", "dBuV"), ("dBµV", "dBuV"),
    ("dBμV", "dBuV"), ("dB SPL", "dB SPL"), ("dBSPL", "dB SPL"),
])
def test_unit_reads_every_spelling(text, symbol):
    one = LevelQuarmel.unit(text)
    assert type(one) is LevelQuarmel
    assert str(one) == repr(one) == f"1 [{symbol}]"
    assert one.as_number() == 1.0


@pytest.mark.parametrize("text", ["dB", "dbm", "DBM", "dBmW", "dB  SPL", "", "mW", "dBu"])
def test_unknown_reference_raises_lookup_error_with_the_list(text):
    with pytest.raises(LookupError) as info:
        LevelQuarmel.unit(text)
    assert str(info.value) == f"Logarithmic ratio unit {text} not found"
    assert any("dBm, dBW, dBV, dBuV" in n for n in notes_of(info.value))


@pytest.mark.parametrize("bad", [None, 1, b"dBm", LogQuarmel.unit("dB")])
def test_unit_takes_only_text(bad):
    with pytest.raises(TypeError):
        LevelQuarmel.unit(bad)


# -- to and from the quantity ---------------------------------------------------------------------

@pytest.mark.parametrize("value, reference", [
    (13, "dBm"), (0, "dBm"), (-30, "dBW"), (20, "dBV"), (6, "dBV"), (40, "dBuV"), (94, "dB SPL"),
    (-3.5, "dB SPL"),
])
def test_a_level_is_its_quantity_and_back(value, reference):
    q = level(value, reference).as_quantity()
    _, unit, _ = REFERENCES[reference]
    assert type(q) is Quarmel
    assert str(q).endswith(f"[{unit}]")
    assert_same_float(q.as_number(), quantity_in(value, reference))
    back = LevelQuarmel.from_quantity(q, reference)
    assert back.as_number() == pytest.approx(value, abs=1e-12)
    assert str(back).endswith(f"[{reference}]")


def test_thirteen_dbm_is_about_twenty_milliwatts():
    assert str(level(13, "dBm").as_quantity()) == "19.952623149688797 [mW]"
    assert LevelQuarmel.from_quantity(qty(19.95, "mW"), "dBm").as_number() == pytest.approx(
        12.999, abs=1e-3)


@pytest.mark.parametrize("quantity, reference, expected", [
    (lambda: qty(1, "W"), "dBm", 30.0),
    (lambda: qty(1, "mW"), "dBW", -30.0),
    (lambda: qty(0.01, "J/s"), "dBm", 10.0),
    (lambda: qty(1, "V"), "dBuV", 120.0),
    (lambda: qty(1, "Pa"), "dBSPL", 20 * math.log10(1 / 0.00002)),
    (lambda: qty(2, "W"), "dBW", 10 * math.log10(2)),
    (lambda: qty(2, "V"), "dBV", 20 * math.log10(2)),
])
def test_from_quantity_in_other_units(quantity, reference, expected):
    assert LevelQuarmel.from_quantity(quantity(), reference).as_number() == pytest.approx(
        expected, abs=1e-12)


def test_from_quantity_takes_a_level_as_reference():
    assert str(LevelQuarmel.from_quantity(qty(1, "W"), level(5, "dBm"))) == "30 [dBm]"


def test_zero_and_negative_quantities_follow_ieee():
    assert LevelQuarmel.from_quantity(qty(0, "mW"), "dBm").as_number() == -math.inf
    assert math.isnan(LevelQuarmel.from_quantity(qty(-1, "mW"), "dBm").as_number())


@pytest.mark.parametrize("quantity, reference, message", [
    (lambda: qty(1, "m"), "dBm", "[m] and [mW] are not compatible"),
    (lambda: qty(1, "V"), "dBW", "[V] and [W] are not compatible"),
    (lambda: qty(1, "W"), "dBV", "[W] and [V] are not compatible"),
    (lambda: Quarmel.empty() * 3, "dB SPL", "[] and [Pa] are not compatible"),
])
def test_from_quantity_of_another_dimension_raises_the_incompatible_units_error(
        quantity, reference, message):
    with pytest.raises(TypeError) as info:
        LevelQuarmel.from_quantity(quantity(), reference)
    assert str(info.value) == message


@pytest.mark.parametrize("quantity, reference, exc", [
    (3.0, "dBm", TypeError),
    ("1 mW", "dBm", TypeError),
    (LogQuarmel.unit("dB"), "dBm", TypeError),
    (lambda: qty(1, "mW"), "dBx", LookupError),
    (lambda: qty(1, "mW"), 3, TypeError),
])
def test_from_quantity_argument_errors_name_the_parameter(quantity, reference, exc):
    q = quantity() if callable(quantity) else quantity
    with pytest.raises(exc) as info:
        LevelQuarmel.from_quantity(q, reference)
    assert any(n.startswith("while processing '") for n in notes_of(info.value))


# -- between references -------------------------------------------------------------------------

@pytest.mark.parametrize("value, source, target, expected", [
    (0, "dBW", "dBm", 30.0),
    (13, "dBm", "dBW", -17.0),
    (0, "dBV", "dBuV", 120.0),
    (60, "dBµV", "dBV", -60.0),
    (7.5, "dBm", "dBm", 7.5),
])
def test_as_level_and_as_number(value, source, target, expected):
    moved = level(value, source).as_level(target)
    assert moved.as_number() == pytest.approx(expected, abs=1e-12)
    assert level(value, source).as_number(target) == moved.as_number()
    assert level(value, source).as_level(LevelQuarmel.unit(target)).as_number() == moved.as_number()


def test_zero_dbw_is_thirty_dbm_exactly():
    assert str(level(0, "dBW").as_level("dBm")) == "30 [dBm]"


@pytest.mark.parametrize("source, target", [("dBm", "dBV"), ("dBV", "dBW"), ("dBuV", "dB SPL")])
def test_as_level_across_quantities_raises(source, target):
    with pytest.raises(TypeError) as info:
        level(1, source).as_level(target)
    assert str(info.value) == f"[{source}] and [{target}] are not compatible"
    with pytest.raises(TypeError):
        level(1, source).as_number(target)


# -- arithmetic -----------------------------------------------------------------------------------

@pytest.mark.parametrize("gain, decibels", [
    (lambda: LogQuarmel.unit("dB") * 3, 3.0),
    (lambda: LogQuarmel.unit("B") * 2, 20.0),
    (lambda: LogQuarmel.unit("Np"), 10 / math.log(10)),
])
def test_a_gain_moves_a_level(gain, decibels):
    ten = level(10, "dBm")
    assert (ten + gain()).as_number() == pytest.approx(10 + decibels, abs=1e-12)
    assert (gain() + ten).as_number() == (ten + gain()).as_number()
    assert (ten - gain()).as_number() == pytest.approx(10 - decibels, abs=1e-12)
    assert type(ten + gain()) is LevelQuarmel and str(ten + gain()).endswith("[dBm]")


def test_a_gain_in_decibels_adds_exactly():
    assert str(level(10, "dBm") + LogQuarmel.unit("dB") * 3) == "13 [dBm]"
    assert str(level(94, "dB SPL") - LogQuarmel.unit("dB") * 6) == "88 [dB SPL]"


@pytest.mark.parametrize("a, b, decibels", [
    (lambda: level(13, "dBm"), lambda: level(10, "dBm"), 3.0),
    (lambda: level(30, "dBm"), lambda: level(-3, "dBW"), 3.0),
    (lambda: level(0, "dBV"), lambda: level(120, "dBuV"), 0.0),
])
def test_the_difference_of_two_levels_is_a_ratio_in_decibels(a, b, decibels):
    d = a() - b()
    assert type(d) is LogQuarmel
    assert str(d).endswith("[dB]")
    assert d.as_number() == pytest.approx(decibels, abs=1e-12)


def test_two_levels_do_not_add_and_the_note_says_why():
    with pytest.raises(TypeError) as info:
        level(10, "dBm") + level(10, "dBm")
    assert "'LevelQuarmel' and 'LevelQuarmel'" in str(info.value)
    assert any("two levels do not add" in n for n in notes_of(info.value))


def test_levels_of_different_quantities_do_not_subtract():
    with pytest.raises(TypeError) as info:
        level(10, "dBm") - level(10, "dBV")
    assert str(info.value) == "[dBm] and [dBV] are not compatible"


@pytest.mark.parametrize("expression", [
    lambda: level(10, "dBm") + 1,
    lambda: 1 + level(10, "dBm"),
    lambda: level(10, "dBm") - 1.0,
    lambda: LogQuarmel.unit("dB") - level(10, "dBm"),
    lambda: level(10, "dBm") + Quarmel.unit("mW"),
    lambda: Quarmel.unit("mW") + level(10, "dBm"),
    lambda: level(10, "dBm") * level(10, "dBm"),
    lambda: level(10, "dBm") * LogQuarmel.unit("dB"),
    lambda: LogQuarmel.unit("dB") * level(10, "dBm"),
    lambda: 2 / level(10, "dBm"),
    lambda: level(10, "dBm") + "mW",
    lambda: -level(10, "dBm"),
    lambda: float(level(10, "dBm")),
])
def test_operations_without_meaning_raise_type_error(expression):
    with pytest.raises(TypeError):
        expression()


@pytest.mark.parametrize("expression, text", [
    (lambda: 13 * LevelQuarmel.unit("dBm"), "13 [dBm]"),
    (lambda: LevelQuarmel.unit("dBm") * 2.5, "2.5 [dBm]"),
    (lambda: level(30, "dBW") / 4, "7.5 [dBW]"),
])
def test_numbers_scale_the_decibels(expression, text):
    assert str(expression()) == text


# -- comparison -----------------------------------------------------------------------------------

@pytest.mark.parametrize("a, op, b, expected", [
    (lambda: level(0, "dBW"), operator.eq, lambda: level(30, "dBm"), True),
    (lambda: level(13, "dBm"), operator.lt, lambda: level(14, "dBm"), True),
    (lambda: level(13, "dBm"), operator.ge, lambda: level(-17, "dBW"), True),
    (lambda: level(13, "dBm"), operator.gt, lambda: level(-16, "dBW"), False),
    (lambda: level(13, "dBm"), operator.ne, lambda: level(13, "dBm"), False),
    (lambda: level(10, "dBm"), operator.eq, lambda: level(10, "dBV"), False),
    (lambda: level(10, "dBm"), operator.ne, lambda: level(10, "dBV"), True),
    (lambda: level(10, "dBm"), operator.eq, lambda: 10, False),
    (lambda: level(10, "dBm"), operator.eq, lambda: LogQuarmel.unit("dB") * 10, False),
])
def test_comparisons(a, op, b, expected):
    assert op(a(), b()) is expected


@pytest.mark.parametrize("b", [lambda: level(10, "dBV"), lambda: 10, lambda: Quarmel.unit("mW")])
def test_ordering_across_kinds_raises(b):
    with pytest.raises(TypeError):
        level(10, "dBm") < b()


def test_levels_are_unhashable():
    with pytest.raises(TypeError):
        hash(level(1, "dBm"))


# -- text forms -----------------------------------------------------------------------------------

@pytest.mark.parametrize("value, reference, text, latex", [
    (13, "dBm", "13 [dBm]", "13~\\mathrm{dBm}"),
    (-0.0, "dBW", "-0 [dBW]", "-0~\\mathrm{dBW}"),
    (94, "dB SPL", "94 [dB SPL]", "94~\\mathrm{dB~SPL}"),
    (1.5, "dBµV", "1.5 [dBuV]", "1.5~\\mathrm{dB\\mu V}"),
    (math.nan, "dBV", "NaN [dBV]", "NaN~\\mathrm{dBV}"),
])
def test_text_forms(value, reference, text, latex):
    x = level(value, reference)
    assert str(x) == repr(x) == text
    assert x.latex() == latex


@pytest.mark.parametrize("spec, text", [
    ("", "13.25 [dBm]"), (".1f", "13.2 [dBm]"), (">8.2f", "   13.25 [dBm]"),
    (".2e", "1.32e+01 [dBm]"),
])
def test_format(spec, text):
    assert format(level(13.25, "dBm"), spec) == text


def test_format_with_a_bad_spec_raises_value_error():
    with pytest.raises(ValueError):
        format(level(1, "dBm"), "d")


# -- pickles and copies ---------------------------------------------------------------------------

@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
@pytest.mark.parametrize("value, reference", [
    (13, "dBm"), (-0.0, "dBW"), (math.nan, "dB SPL"), (math.inf, "dBuV"), (1e-300, "dBV"),
])
def test_pickles_round_trip_bit_for_bit(protocol, value, reference):
    x = level(value, reference)
    back = pickle.loads(pickle.dumps(x, protocol))
    assert type(back) is LevelQuarmel
    assert str(back) == str(x)
    assert_same_float(back.as_number(), x.as_number())


def test_pickle_state_names_the_reference():
    func, (state,) = level(3, "dB SPL").__reduce__()
    assert func is Quarmel._reconstruct
    assert state[:2] == (1, "LevelQuarmel") and state[3] == "dB SPL"


@pytest.mark.parametrize("state, exc", [
    ((1, "LevelQuarmel", 0, "dBx"), ValueError),
    ((1, "LevelQuarmel", 0, "dBµV"), ValueError),  # a spelling, not the symbol the state holds
    ((1, "LevelQuarmel", 0), ValueError),
    ((1, "LevelQuarmel", 1.0, "dBm"), TypeError),
    ((1, "LevelQuarmel", 0, 3), TypeError),
])
def test_bad_pickle_states_are_refused(state, exc):
    with pytest.raises(exc):
        Quarmel._reconstruct(state)


def test_copies_are_new_equal_objects():
    x = level(13, "dBm")
    for c in (copy.copy(x), copy.deepcopy(x)):
        assert c is not x and type(c) is LevelQuarmel and c == x and str(c) == str(x)


# -- threads --------------------------------------------------------------------------------------

def test_one_level_shared_between_threads():
    """Every operation takes shared access only, so threads using one level never conflict."""
    import threading

    shared = level(13, "dBm")
    gain = LogQuarmel.unit("dB") * 3
    expected = (str(shared + gain), str(shared.as_quantity()), str(shared - shared))
    errors = []
    start = threading.Barrier(4)

    def work():
        start.wait()
        for _ in range(300):
            got = (str(shared + gain), str(shared.as_quantity()), str(shared - shared))
            if got != expected or not shared == shared:
                errors.append(got)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
