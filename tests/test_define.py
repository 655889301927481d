"""Quarmel.define: a custom unit read by name and symbol in every text afterwards, refused
wherever it would change what a text reads as, never stale in the caches, safe on threads.

Definitions are process-wide and permanent, so every word here is used by this file alone, and
the bound of the table is tested in a fresh interpreter."""

import pickle
import threading

import pytest

from conftest import Quarmel, assert_same_float, notes_of, raises_exactly
from helpers import run_python


def test_a_defined_unit_reads_in_every_text_afterwards():
    # Read (and refused) first, so that the caches remember the failure.
    for text in ("wugga", "wg/s", "kg.wugga2"):
        with pytest.raises(LookupError):
            Quarmel.unit(text)
    made = Quarmel.define("wugga", "wg", 2.5 * Quarmel.unit("m"))
    assert str(made) == "1 [wg]"
    assert made.descriptive() == "1 [wugga]"
    assert_same_float(float(made.as_unit("m")), 2.5)
    for text, metres_per in [("wugga", 2.5), ("wg", 2.5), ("wg/s", 2.5), ("wg^2", 6.25)]:
        assert_same_float(float(Quarmel.unit(text).as_base_units()), metres_per)
    assert str(Quarmel.unit("kg.wugga2")) == "1 [kg.wg2]"
    # As an operand and a target.
    assert str((5 * Quarmel.unit("m")).as_unit("wg")) == "2 [wg]"
    assert str(2 * Quarmel.unit("wg") + "m") == "2.4 [wg]"
    # A defined unit takes no prefix.
    for text in ("kwg", "kilowugga", "mwugga"):
        raises_exactly(LookupError, f"Unit {text} not found", Quarmel.unit, text)


def test_defining_the_same_unit_again_is_accepted_and_another_definition_refused():
    first = Quarmel.define("fnord", "fnd", 3 * Quarmel.unit("s"))
    again = Quarmel.define("fnord", "fnd", Quarmel.unit("s") * 3.0)
    assert str(first) == str(again) == "1 [fnd]"
    assert first == again
    cases = [
        ("fnord", "fnd", 4 * Quarmel.unit("s"), "'fnord' already names a defined unit of another "
                                                "definition"),
        ("fnord", "fn", 3 * Quarmel.unit("s"), "'fnord' already names a defined unit of another "
                                               "definition"),
        ("fnordish", "fnd", 3 * Quarmel.unit("s"), "'fnd' already names a defined unit of "
                                                   "another definition"),
        ("fnd", "fnord", 3 * Quarmel.unit("s"), "'fnd' already names a defined unit of another "
                                                "definition"),
    ]
    for name, abbr, definition, reason in cases:
        raises_exactly(ValueError, f"Unit {name} ({abbr}) cannot be defined: {reason}",
                       Quarmel.define, name, abbr, definition)


# name, symbol, why it is refused: each would change what some text reads as
REFUSED = [
    ("meter", "mtr", "'meter' is a catalogue word"),
    ("blah", "Meter", "'Meter' differs from the catalogue word 'meter' only in case"),
    ("blah", "m", "'m' is a catalogue word"),
    ("blah", "mm", "'mm' is a prefixed catalogue word"),
    ("blah", "kft", "'kft' is a prefixed catalogue word"),
    ("blah", "m\u00b0C", "'m\u00b0C' is a prefixed catalogue word"),
    ("blah", "meters", "'meters' already reads as a unit"),
    ("blah", "\u00b5s", "'\u00b5s' already reads as a unit"),
    ("blah", "KG", "'KG' differs from the catalogue word 'kg' only in case"),
    ("blah", "DB", "'DB' differs from the catalogue word 'dB' only in case"),
    ("blah", "Kilogram", "'Kilogram' differs from the catalogue word 'kilogram' only in case"),
    ("blah", "", "a name or symbol cannot be empty"),
    ("blah", "b" * 65, "a name or symbol is at most 64 bytes long"),
]
CHARACTERS = ["board foot", "b2", "b.c", "b/c", "b*c", "b^c", "(b)", "b-c", "b\u00b7c",
              "b\u00b2", "b\u2212c", "b\t"]


@pytest.mark.parametrize("name, abbr, reason", REFUSED, ids=[c[1][:10] for c in REFUSED])
def test_a_definition_that_would_change_a_reading_is_refused(name, abbr, reason):
    raises_exactly(ValueError, f"Unit {name} ({abbr}) cannot be defined: {reason}",
                   Quarmel.define, name, abbr, Quarmel.unit("m"))


@pytest.mark.parametrize("abbr", CHARACTERS)
def test_a_word_with_characters_texts_read_otherwise_is_refused(abbr):
    exc = raises_exactly(ValueError, None, Quarmel.define, "blah", abbr, Quarmel.unit("m"))
    assert str(exc).startswith(f"Unit blah ({abbr}) cannot be defined: '{abbr}' holds a "
                               "character unit texts read otherwise")
    raises_exactly(LookupError, "Unit blah not found", Quarmel.unit, "blah")


@pytest.mark.parametrize("definition", [0, -2, float("inf"), float("nan"),
                                        -1 * Quarmel.unit("m")])
def test_a_unit_must_be_worth_a_positive_finite_amount(definition):
    exc = raises_exactly(ValueError, None, Quarmel.define, "blah", "blh", definition)
    assert "one unit must be worth a positive, finite amount" in str(exc)


@pytest.mark.parametrize("args, exc_type, note", [
    ((1, "x", 1), TypeError, "while processing 'name'"),
    (("x", None, 1), TypeError, "while processing 'abbr'"),
    (("x", "x", [1]), TypeError, "while processing 'definition'"),
    (("x", "x", "wombats"), LookupError, "while processing 'definition'"),
])
def test_arguments_are_checked_as_for_custom(args, exc_type, note):
    with pytest.raises(exc_type) as info:
        Quarmel.define(*args)
    assert note in notes_of(info.value)


def test_a_pickle_of_a_defined_unit_loads_where_it_is_not_defined():
    q = 7 * Quarmel.define("zoink", "zk", 0.125 * Quarmel.unit("kg")) / Quarmel.unit("s")
    data = pickle.dumps(q)
    assert str(pickle.loads(data)) == str(q)
    out = run_python(
        "import pickle, sys\n"
        "from quarmel import Quarmel\n"
        "q = pickle.loads(bytes.fromhex(sys.argv[1]))\n"
        "print(q, q.as_unit('kg/s'))\n"
        "try:\n"
        "    Quarmel.unit('zk')\n"
        "except LookupError:\n"
        "    print('not defined here')\n", data.hex())
    assert out.split("\n")[:2] == ["7 [zk/s] 0.875 [kg/s]", "not defined here"]


def test_the_table_of_defined_units_is_bounded():
    out = run_python(
        "from quarmel import Quarmel\n"
        "made = 0\n"
        "try:\n"
        "    for i in range(1000):\n"
        "        Quarmel.define('bound' + chr(0x3b1 + i // 24) + chr(0x3b1 + i % 24), "
        "'bd' + chr(0x3b1 + i // 24) + chr(0x3b1 + i % 24), 1.5)\n"
        "        made += 1\n"
        "except ValueError as error:\n"
        "    print(made, error)\n"
        "print(Quarmel.unit('bound' + chr(0x3b1) + chr(0x3b1)))\n")
    tail = chr(0x3b1 + 256 // 24) + chr(0x3b1 + 256 % 24)  # the 257th pair of letters
    assert out.split("\n")[:2] == [
        f"256 Unit bound{tail} (bd{tail}) cannot be defined: no more than 256 units can be "
        "defined",
        "1 [bd\u03b1\u03b1]",
    ]


def test_definitions_racing_reads_on_threads_give_no_stale_or_torn_reading():
    words = [f"racer{chr(0x3b1 + i)}" for i in range(16)]
    defined = []  # appended after each definition returns
    errors = []
    stop = threading.Event()

    def reader():
        while not stop.is_set():
            known = len(defined)
            for i, word in enumerate(words):
                try:
                    q = Quarmel.unit(word + "/s")
                except LookupError:
                    if i < known:
                        errors.append(f"{word} stale after its definition")
                    continue
                if q.descriptive() != f"1 [{word}/second]":
                    errors.append(f"{word} read as {q.descriptive()}")

    threads = [threading.Thread(target=reader) for _ in range(3)]
    for t in threads:
        t.start()
    try:
        for i, word in enumerate(words):
            Quarmel.define(word, word, (i + 1) * Quarmel.unit("m"))
            defined.append(word)
    finally:
        stop.set()
        for t in threads:
            t.join()
    assert errors == []
    for i, word in enumerate(words):
        assert_same_float(float(Quarmel.unit(word).as_unit("m")), i + 1.0)
