"""Unit texts as people type them: every factor is read or the text raises, with a note that
says what could not be read; the notations of other tools read where the customary rules
cannot; psi is a pressure."""

import pytest

from conftest import Quarmel, notes_of, qty, raises_exactly


def same_unit(a, b):
    """Two quantities of one unit: the same words, and 1 of each is the same amount."""
    return a.descriptive() == b.descriptive() and float(a.as_base_units()) == float(
        b.as_base_units())


# Texts that lost a factor without a word before, with what the user meant.
MEANT = [
    ("km/h", "km/hr"),
    ("m/s^2", "m/s2"),
    ("J/(kg.K)", "J/kg.K"),
    ("kg.m2.s-2", "kg.m2/s2"),
    ("kg/sec", "kg/s"),
    ("m²/s", "m2/s"),
    ("W/(m2.K4)", "W/m2.K4"),
    ("m^-2", "1/m2"),
    ("s**2", "s2"),
    ("s⁻¹", "1/s"),
    ("kg*m/s^2", "kg.m/s2"),
    ("kg·m/s²", "kg.m/s2"),
    ("µm", "um"),
    ("μs", "us"),
    ("meters", "m"),
    ("metres/second", "m/s"),
    ("feet", "ft"),
    ("hours", "hr"),
    ("seconds", "s"),
    ("yr", "y"),
    ("l", "L"),
    ("ml", "mL"),
    ("degC", "°C"),
    ("degF", "°F"),
    ("h", "hr"),
    ("(m/s)^2", "m2/s2"),
]


@pytest.mark.parametrize("text, meant", MEANT)
def test_a_text_reads_as_the_user_meant(text, meant):
    assert same_unit(Quarmel.unit(text), Quarmel.unit(meant))


@pytest.mark.parametrize("text, meant", MEANT[:6])
def test_every_way_of_passing_a_unit_text_reads_it_alike(text, meant):
    q = 3 * Quarmel.unit(meant)
    assert q.as_number(text) == 3.0
    assert same_unit(q.as_unit(text), q.as_unit(meant))
    assert (q == qty(3, text)) is True
    assert same_unit(q + q, q + (3 * Quarmel.unit(text)))


# Texts that raise, and the beginning of the note that says why.
UNREADABLE = [
    ("m.foo", "'foo' is not a unit name or symbol; did you mean: ft, foot?"),
    ("55 mi/hr", "'55' is not a unit name or symbol (a unit text holds no number: multiply the "
                 "unit by the number, or read both with Quarmel.parse)"),
    ("m.2", "'2' is not a unit name or symbol"),
    ("m/s/s", "more than one '/' in 'm/s/s'"),
    ("J/kg*K", "'*' after '/' in 'kg*K'"),
    ("m^x", "the exponent of 'm^x' cannot be read"),
    ("m/(s", "the parentheses in 'm/(s' do not match"),
    ("m*", "an operator in 'm*' has no unit on one side"),
    ("m/m", "'m/m' leaves no unit"),
    ("", "the unit text is empty"),
    ("dB", "'dB' is a logarithmic unit: LogQuarmel.unit reads it"),
    ("kg/secs.wombat", "'wombat' is not a unit name or symbol"),
]


@pytest.mark.parametrize("text, note", UNREADABLE)
def test_a_text_that_cannot_be_read_raises_with_a_note(text, note):
    exc = raises_exactly(LookupError, f"Unit {text} not found", Quarmel.unit, text)
    assert len(notes_of(exc)) == 1
    assert notes_of(exc)[0].startswith(note)


# White space between unit words multiplies them, where the text reads no other way.
SPACED = [
    ("N m", "N.m"),
    ("kg m/s2", "kg.m/s2"),
    ("J/(kg K)", "J/kg.K"),
    ("kg m2/s2", "kg.m2/s2"),
    ("W/(m2 K4)", "W/m2.K4"),
    ("N  m", "N.m"),
    ("N\tm", "N.m"),
    ("N\u00a0m", "N.m"),
    ("m s^-1", "m/s"),
    ("kg m s^-2", "kg.m/s2"),
    ("(kg K) m", "kg.K.m"),
    ("(m/s) kg", "kg.m/s"),
    ("kg m 2", "kg.m2"),
    ("degree Celsius m", "°C.m"),
    ("m degree Celsius", "m.°C"),
    ("fl oz m", "fl oz.m"),
    ("fl oz2 m", "m.fl oz2"),
    ("N·m s", "N.m.s"),
    ("kW hr", "kW.hr"),
    ("meters seconds", "m.s"),
    ("mol/(L s)", "mol/L.s"),
    ("A s/(kg m)", "A.s/kg.m"),
]


@pytest.mark.parametrize("text, meant", SPACED)
def test_a_space_between_unit_words_multiplies(text, meant):
    assert same_unit(Quarmel.unit(text), Quarmel.unit(meant))


# What reads as one name (or a name and its exponent) keeps that reading.
AS_BEFORE = [
    ("degree Celsius", "°C"),
    ("fl oz", "fl oz"),
    ("fluid ounce (imperial)", "fl oz (imp)"),
    ("m 2", "m2"),
    ("(m/s) 2", "m2/s2"),
    ("m ^ 2", "m2"),
    ("unified atomic mass unit", "amu"),
    ("pounds per square inch", "psi"),
]


@pytest.mark.parametrize("text, meant", AS_BEFORE)
def test_names_with_spaces_read_first(text, meant):
    q = Quarmel.unit(text)
    assert same_unit(q, Quarmel.unit(meant))


@pytest.mark.parametrize("text, part", [
    ("N mx", "mx"),
    ("kg m/s wombat", "wombat"),
    ("degree Celsus", "Celsus"),
    ("J/(kg Kx)", "Kx"),
])
def test_an_unreadable_spaced_text_says_the_words_were_multiplied(text, part):
    exc = raises_exactly(LookupError, f"Unit {text} not found", Quarmel.unit, text)
    (note,) = notes_of(exc)
    assert note.startswith(f"'{part}' is not a unit name or symbol")
    assert "words apart multiply" in note


def test_the_whole_name_is_suggested_for_a_misspelt_name_with_a_space():
    exc = raises_exactly(LookupError, "Unit degree Celsus not found", Quarmel.unit,
                         "degree Celsus")
    assert "degree Celsius" in notes_of(exc)[0]


def test_many_words_apart_read_in_bounded_time():
    # Each word is looked up a bounded number of times, however many there are.
    with pytest.raises(LookupError) as info:
        Quarmel.unit("m " * 20000 + "wombat")
    assert notes_of(info.value)[0].startswith("'wombat' is not a unit name or symbol")
    assert Quarmel.unit("kg " * 20000) == Quarmel.unit("kg") ** 20000


@pytest.mark.parametrize("use", [
    lambda q, t: q.as_unit(t),
    lambda q, t: q.as_number(t),
    lambda q, t: Quarmel.custom("x", "x", t),
], ids=["as_unit", "as_number", "custom"])
def test_every_entry_point_raises_the_same_note_and_names_its_parameter(use):
    with pytest.raises(LookupError) as info:
        use(Quarmel.unit("m"), "m.foo")
    notes = notes_of(info.value)
    assert info.value.args == ("Unit m.foo not found",)
    assert notes[0] == "'foo' is not a unit name or symbol; did you mean: ft, foot?"
    assert len(notes) in (1, 2)
    if len(notes) == 2:
        assert notes[1].startswith("while processing")


def test_an_operator_refuses_an_unreadable_text_operand_instead_of_reading_part_of_it():
    m = Quarmel.unit("m")
    with pytest.raises(TypeError):
        m + "m.foo"
    assert (m == "m.foo") is False
    assert (m == "m") is True


def test_the_note_is_the_same_when_the_answer_was_remembered():
    first = raises_exactly(LookupError, "Unit km/hx not found", Quarmel.unit, "km/hx")
    again = raises_exactly(LookupError, "Unit km/hx not found", Quarmel.unit, "km/hx")
    assert notes_of(first) == notes_of(again)
    expected = "'hx' is not a unit name or symbol; did you mean: hr, hour"
    assert notes_of(first)[0].startswith(expected)


@pytest.mark.parametrize("text, pa", [
    ("psi", 0.45359237 * 9.80665 / 0.0254**2),
    ("kpsi", 1000 * (0.45359237 * 9.80665 / 0.0254**2)),
])
def test_psi_is_a_pressure(text, pa):
    assert (1 * Quarmel.unit(text)).as_number("Pa") == pa
    assert Quarmel.unit("psi").as_number("Pa") == 6894.757293168361
    assert (Quarmel.unit(text) / Quarmel.unit("Pa")).as_base_units().descriptive().endswith("[]")


@pytest.mark.parametrize("text, target, value", [
    ("mph", "m/s", 0.44704),
    ("rpm", "Hz", 1 / 60),
    ("%", "", 0.01),
    ("ppm", "", 1e-6),
    ("byte", "bit", 8.0),
    ("kbyte", "bit", 8000.0),
    ("Kibyte", "byte", 1024.0),
])
def test_the_added_units_convert(text, target, value):
    q = 1 * Quarmel.unit(text)
    got = q.as_number(target) if target else float(q.as_unitless())
    assert got == pytest.approx(value, rel=1e-15)
