"""Quarmel.parse: a quantity written as text, a number and then its unit."""

import math

import pytest

from conftest import Quarmel, assert_same_float, notes_of, raises_exactly


def unit_text(q):
    text = str(q)
    return text[text.index("["):]


# text, value, the unit as Quarmel.unit reads it
CASES = [
    ("55 mi/hr", 55.0, "mi/hr"),
    ("6.02214076e23 1/mol", 6.02214076e23, "1/mol"),
    ("-40 °F", -40.0, "°F"),
    ("1.5e-3 kg.m/s2", 1.5e-3, "kg.m/s2"),
    ("3 m", 3.0, "m"),
    (" 2.5 km ", 2.5, "km"),
    ("\t2.5\nkm\r\n", 2.5, "km"),
    ("3m", 3.0, "m"),
    ("20°C", 20.0, "°C"),
    ("+7 kg", 7.0, "kg"),
    (".5 s", 0.5, "s"),
    ("5. s", 5.0, "s"),
    ("1E-3 J/(kg*K)", 1e-3, "J/(kg*K)"),
    ("12 degree Celsius", 12.0, "degree Celsius"),
    ("50 %", 50.0, "%"),
    ("3 eV", 3.0, "eV"),
    ("3eV", 3.0, "eV"),
    ("0.1 m/s^2", 0.1, "m/s^2"),
    ("3 N m", 3.0, "N.m"),
    ("9.81 kg m/s2", 9.81, "kg.m/s2"),
    ("3\u00a0m", 3.0, "m"),
]


@pytest.mark.parametrize("text, value, unit", CASES, ids=[c[0] for c in CASES])
def test_number_and_unit(text, value, unit):
    q = Quarmel.parse(text)
    assert type(q) is Quarmel
    assert_same_float(q.value, value)
    assert unit_text(q.unit) == unit_text(Quarmel.unit(unit))
    assert q == value * Quarmel.unit(unit)


@pytest.mark.parametrize("text, value", [
    ("1e3", 1000.0), ("  42  ", 42.0), ("-0", -0.0), ("-0.0", -0.0), ("0", 0.0),
    ("1e400", math.inf), ("-1e400", -math.inf), ("1e-400", 0.0), ("-1e-400", -0.0),
    ("4.9e-324", 5e-324), ("0.1", 0.1), ("123456789012345678901234567890", 1.2345678901234568e29),
    ("0." + "0" * 400 + "1e400", 1e-1),
    ("1e99999999999999999999999", math.inf),
])
def test_a_number_alone_is_dimensionless(text, value):
    q = Quarmel.parse(text)
    assert_same_float(q.value, value)
    assert q.dimensionality == "dimensionless"
    assert unit_text(q.unit) == "[]"


@pytest.mark.parametrize("text", ["km/hr", "m", " N.m ", "1/mol", "degree Celsius"])
def test_a_unit_alone_is_one_of_it(text):
    q = Quarmel.parse(text)
    expected = Quarmel.unit(text.strip())
    assert q.value == 1.0
    assert unit_text(q.unit) == unit_text(expected)


def test_the_number_reads_exactly_as_python_reads_it():
    for text in ["0.1", "2.5e-308", "1.7976931348623157e308", "9007199254740993", "3.14159"]:
        assert_same_float(Quarmel.parse(text + " m").value, float(text))


@pytest.mark.parametrize("text, part", [
    ("55 mi/hrr", "hrr"),
    ("3 metres/secnd", "secnd"),
    ("2 wombats", "wombats"),
    ("inf m", "inf"),
    ("nan", "nan"),
    ("1_000 m", "1_"),
    ("0x10 m", "x10"),
])
def test_an_unreadable_unit_raises_with_the_note_of_quarmel_unit(text, part):
    with pytest.raises(LookupError) as info:
        Quarmel.parse(text)
    assert part in str(info.value)
    assert str(info.value).startswith("Unit ")
    assert any(part in note for note in notes_of(info.value))


def test_the_error_names_the_unit_part_as_quarmel_unit_does():
    with pytest.raises(LookupError) as parsed:
        Quarmel.parse("55 mi/hrr")
    with pytest.raises(LookupError) as unit:
        Quarmel.unit("mi/hrr")
    assert str(parsed.value) == str(unit.value) == "Unit mi/hrr not found"
    assert notes_of(parsed.value) == notes_of(unit.value)


@pytest.mark.parametrize("text", ["", "   ", "\t\n"])
def test_an_empty_text_raises(text):
    with pytest.raises(LookupError) as info:
        Quarmel.parse(text)
    assert any("neither a number nor a unit" in note for note in notes_of(info.value))


@pytest.mark.parametrize("argument", [None, 55, b"55 m"])
def test_the_argument_must_be_a_str(argument):
    with pytest.raises(TypeError) as info:
        Quarmel.parse(argument)
    assert any("'text'" in note for note in notes_of(info.value))


def test_keyword_argument_and_arity():
    assert Quarmel.parse(text="3 m") == Quarmel.parse("3 m")
    with pytest.raises(TypeError) as info:
        Quarmel.parse()
    assert "text" in str(info.value)
    raises_exactly(TypeError, "Quarmel.parse() takes 1 positional arguments but 2 were given",
                   Quarmel.parse, "3 m", "4 m")


def test_a_long_number_reads_in_linear_time():
    # Nothing an input gives makes reading expensive: a million digits read once.
    q = Quarmel.parse("1" + "0" * 1_000_000 + " m")
    assert q.value == math.inf
    q = Quarmel.parse("0." + "0" * 1_000_000 + "1 m")
    assert q.value == 0.0
