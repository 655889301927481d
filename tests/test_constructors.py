"""The class methods that make quantities: unit, empty, custom and constant."""

import math
from decimal import Decimal
from fractions import Fraction

import pytest

from conftest import (
    DECIBEL_BASE, LogQuarmel, Quarmel, assert_same_float, notes_of, number_text, qty,
    raises_exactly, snapshot,
)

# text, words of the unit (descriptive), amount of 1 of it in base units, base-unit words
UNIT_CASES = [
    ("m", "[meter]", 1.0, "[meter]"),
    ("km", "[kilometer]", 1000.0, "[meter]"),
    ("m/s2", "[meter/second2]", 1.0, "[meter/second2]"),
    ("  m  ", "[meter]", 1.0, "[meter]"),
    ("\tm\n", "[meter]", 1.0, "[meter]"),
    ("km2", "[kilometer2]", 1e6, "[meter2]"),
    ("kg.m2/s2", "[kilogram.meter2/second2]", 1.0, "[kilogram.meter2/second2]"),
    ("W/m2.K4", "[watt/kelvin4.meter2]", 1.0, "[kilogram/kelvin4.second3]"),
    ("J/K.mol", "[joule/kelvin.mole]", 1.0, "[kilogram.meter2/kelvin.mole.second2]"),
    ("/s", "[1/second]", 1.0, "[1/second]"),
    ("1/s", "[1/second]", 1.0, "[1/second]"),
    ("mm", "[millimeter]", 0.001, "[meter]"),
    ("hr", "[hour]", 3600.0, "[second]"),
    ("hour", "[hour]", 3600.0, "[second]"),
    ("metre", "[meter]", 1.0, "[meter]"),
    ("degree Celsius", "[degree Celsius]", 1.0, "[kelvin]"),
    ("deg C", "[degree Celsius]", 1.0, "[kelvin]"),
    ("m3/m", "[meter2]", 1.0, "[meter2]"),
    # Texts the customary rules could not read in full; each now reads as written.
    ("m12", "[meter12]", 1.0, "[meter12]"),
    ("kg . m", "[kilogram.meter]", 1.0, "[kilogram.meter]"),
    ("m\u00b2", "[meter2]", 1.0, "[meter2]"),
]


@pytest.mark.parametrize("text, words, base_amount, base_words", UNIT_CASES,
                         ids=[c[0] for c in UNIT_CASES])
def test_unit_gives_one_of_the_parsed_unit(text, words, base_amount, base_words):
    q = Quarmel.unit(text)
    assert type(q) is Quarmel
    assert_same_float(float(q), 1.0)
    base = q.as_base_units()
    assert float(base) == pytest.approx(base_amount, rel=1e-15)
    assert base.descriptive() == number_text(float(base)) + " " + base_words
    assert q.descriptive() == "1 " + words


def test_unit_km_has_scale_1000_exactly():
    assert_same_float(Quarmel.unit("km").as_number("m"), 1000.0)
    assert_same_float(float(Quarmel.unit("km").as_base_units()), 1000.0)


@pytest.mark.parametrize("text", ["", "wombats", "m/s/s", "1", "m/m", "m0", "Meter", "   ",
                                  "m.foo", "m.2", "kg.m/wombat"])
def test_unit_that_resolves_to_nothing_raises_lookup_error_with_the_text_as_given(text):
    exc = raises_exactly(LookupError, f"Unit {text} not found", Quarmel.unit, text)
    # The message is the same as ever; what could not be read is told in one note.
    assert len(notes_of(exc)) == 1


def test_unit_returns_a_new_object_each_call():
    a, b = Quarmel.unit("m"), Quarmel.unit("m")
    assert a is not b
    a.simplify_inplace()
    assert b.descriptive() == "1 [meter]"


# -- empty -----------------------------------------------------------------------------------------

def test_empty_is_the_dimensionless_one_with_no_units():
    q = Quarmel.empty()
    assert_same_float(float(q), 1.0)
    assert_same_float(q.as_unitless(), 1.0)
    assert str(q) == "1 []"
    assert q.latex() == "1~\\mathrm{}"
    assert q.descriptive() == "1 []"
    base = q.as_base_units()
    assert_same_float(float(base), 1.0)  # scale 1.0
    assert base.descriptive() == "1 []"  # zero dimension vector


def test_empty_gives_distinct_objects():
    a, b = Quarmel.empty(), Quarmel.empty()
    assert a is not b
    assert a == b


# -- custom ----------------------------------------------------------------------------------------

def test_custom_smoot_is_as_large_as_its_definition():
    smoot = Quarmel.custom("smoot", "smt", 1.702 * Quarmel.unit("m"))
    assert_same_float(float(smoot), 1.0)
    assert smoot.descriptive() == "1 [smoot]"
    assert str(smoot) == "1 [smt]"
    assert smoot.latex() == "1~\\mathrm{smt}"
    assert_same_float(smoot.as_number("m"), 1.702)
    assert str(smoot.as_unit("m")) == "1.702 [m]"
    assert smoot.as_base_units().descriptive() == "1.702 [meter]"
    raises_exactly(TypeError, "[smt] and [] are not compatible", smoot.as_unitless)


def test_custom_unit_is_not_added_to_the_catalogue():
    Quarmel.custom("smoot", "smt", qty(1.702, "m"))
    raises_exactly(LookupError, "Unit smoot not found", Quarmel.unit, "smoot")
    raises_exactly(LookupError, "Unit smt not found", Quarmel.unit, "smt")


# definition, expected amount of the new unit in base units, base-unit words
CUSTOM_DEFINITIONS = [
    (12, 12.0, "[]"),
    (-3, -3.0, "[]"),
    (2.5, 2.5, "[]"),
    (True, 1.0, "[]"),
    ("km", 1000.0, "[meter]"),
    ("degree Celsius", 1.0, "[kelvin]"),
    ("kg.m2/s2", 1.0, "[kilogram.meter2/second2]"),
]


@pytest.mark.parametrize("definition, amount, base_words", CUSTOM_DEFINITIONS,
                         ids=[repr(c[0]) for c in CUSTOM_DEFINITIONS])
def test_custom_from_numbers_and_texts(definition, amount, base_words):
    q = Quarmel.custom("thing", "th", definition)
    assert_same_float(float(q), 1.0)
    base = q.as_base_units()
    assert_same_float(float(base), amount)
    assert base.descriptive() == number_text(amount) + " " + base_words
    assert q.descriptive() == "1 [thing]"


def test_custom_from_an_int_is_a_dimensionless_unit_of_scale_12():
    dozen = Quarmel.custom("dozen", "dz", 12)
    assert_same_float(dozen.as_unitless(), 12.0)
    assert str(dozen) == "1 [dz]"
    assert_same_float(float(dozen * 2), 2.0)
    assert_same_float((dozen * 2).as_unitless(), 24.0)


def test_custom_from_degree_celsius_drops_the_offset():
    unit = Quarmel.custom("c-step", "cs", "degree Celsius")
    # Offset 0.0: a single-unit conversion to kelvin adds nothing.
    assert_same_float(unit.as_number("K"), 1.0)
    # Into degree Celsius the target's offset still applies: -273.15 + (1 - 0).
    assert_same_float(unit.as_number("degree Celsius"), -273.15 + 1.0)


def test_custom_from_a_quantity_folds_value_and_scale_and_drops_offsets():
    twenty_c = qty(20, "degree Celsius")
    unit = Quarmel.custom("x", "x", twenty_c)
    assert_same_float(unit.as_number("K"), 20.0)
    speed = Quarmel.custom("kph", "kph", Quarmel.unit("km") / Quarmel.unit("hr"))
    assert speed.as_number("m/s") == pytest.approx(1000 / 3600, rel=1e-15)
    assert speed.as_base_units().descriptive().endswith(" [meter/second]")


def test_custom_from_a_log_quarmel_uses_its_linear_ratio():
    twenty_db = LogQuarmel.unit("dB") * 20
    assert type(twenty_db) is LogQuarmel
    assert str(twenty_db) == "20 [dB]"
    unit = Quarmel.custom("r", "r", twenty_db)
    assert_same_float(unit.as_unitless(), math.pow(DECIBEL_BASE, 20))
    assert unit.as_unitless() == pytest.approx(100.0, rel=1e-13)
    assert str(twenty_db) == "20 [dB]"  # the operand is untouched


def test_custom_does_not_change_a_quantity_definition():
    definition = Quarmel.unit("m/ft")
    before = snapshot(definition)
    Quarmel.custom("ratio", "rt", definition)
    assert snapshot(definition) == before


def test_custom_copies_name_and_symbol_unchanged():
    q = Quarmel.custom("my unit", "m u", qty(2, "s"))
    assert str(q) == "1 [m u]"
    assert q.descriptive() == "1 [my unit]"
    assert q.latex() == "1~\\mathrm{m u}"
    assert (q * q).descriptive() == "1 [my unit2]"
    assert str(q / Quarmel.unit("m")) == "1 [m u/m]"


@pytest.mark.parametrize("definition, exc_type, message", [
    ([1, 2], TypeError, "[1, 2] cannot be coerced into a unit"),
    (None, TypeError, "None cannot be coerced into a unit"),
    ("wombats", LookupError, "Unit wombats not found"),
    ("", LookupError, "Unit  not found"),
    (1 << 1024, OverflowError, "int too large to convert to float"),
    (1 + 2j, TypeError, "(1+2j) cannot be coerced into a unit"),
])
def test_custom_definition_errors_carry_the_definition_note(definition, exc_type, message):
    exc = raises_exactly(exc_type, message, Quarmel.custom, "x", "x", definition)
    # A unit text that cannot be read has its own note first.
    assert notes_of(exc)[-1:] == ["while processing 'definition'"]
    assert len(notes_of(exc)) == (2 if exc_type is LookupError else 1)


def test_custom_converts_name_then_abbr_then_definition():
    exc = raises_exactly(TypeError, "'int' object is not an instance of 'str'",
                         Quarmel.custom, 1, 2, None)
    assert notes_of(exc) == ["while processing 'name'"]
    exc = raises_exactly(TypeError, "'int' object is not an instance of 'str'",
                         Quarmel.custom, "x", 2, None)
    assert notes_of(exc) == ["while processing 'abbr'"]


# -- constant --------------------------------------------------------------------------------------

CONSTANTS = [
    ("light speed", 299792458.0, "[m/s]"),
    ("planck's constant", 6.62607015e-34, "[J.s]"),
    ("reduced planck's constant", 1.0545718176461565e-34, "[J.s]"),
    ("boltzmann's constant", 1.380649e-23, "[J/K]"),
    ("electron charge", 1.602176634e-19, "[C]"),
    ("electron mass", 9.1093837139e-31, "[kg]"),
    ("proton mass", 1.67262192595e-27, "[kg]"),
    ("neutron mass", 1.67492750056e-27, "[kg]"),
    ("avogadro's constant", 6.02214076e23, "[1/mol]"),
    ("gravitational constant", 6.6743e-11, "[N.m2/kg2]"),
    ("earth gravity", 9.80665, "[m/s2]"),
    ("stefan-boltzmann constant", 5.6703744191844294e-08, "[W/K4.m2]"),
    ("ideal gas constant", 8.31446261815324, "[J/K.mol]"),
    ("faraday constant", 96485.33212331001, "[C/mol]"),
    ("vacuum permittivity", 8.8541878188e-12, "[F/m]"),
    ("vacuum permeability", 1.25663706127e-06, "[N/A2]"),
    ("bohr radius", 5.29177210544e-11, "[m]"),
    ("fine-structure constant", 0.0072973525643, "[]"),
    ("characteristic impedance of vacuum", 376.730313412, "[Ω]"),
]
CANONICAL = {name: (value, unit) for name, value, unit in CONSTANTS}
ALIASES = [
    ("c", "light speed"),
    ("speed of light", "light speed"),
    ("lightspeed", "light speed"),
    ("planck", "planck's constant"),
    ("boltzmann", "boltzmann's constant"),
    ("elementary charge", "electron charge"),
    ("avogadro", "avogadro's constant"),
    ("avogadro's number", "avogadro's constant"),
    ("N_A", "avogadro's constant"),
    ("stefan-boltzmann", "stefan-boltzmann constant"),
    ("stefan boltzmann", "stefan-boltzmann constant"),
    ("gas constant", "ideal gas constant"),
    ("molar gas constant", "ideal gas constant"),
    ("faraday", "faraday constant"),
    ("faraday's constant", "faraday constant"),
]
# The symbols physicists write, and their keyboard spellings.
SYMBOLS = [
    ("G", "gravitational constant"),
    ("h", "planck's constant"),
    ("hbar", "reduced planck's constant"),
    ("\u0127", "reduced planck's constant"),
    ("\u210f", "reduced planck's constant"),
    ("e", "electron charge"),
    ("k_B", "boltzmann's constant"),
    ("k", "boltzmann's constant"),
    ("m_e", "electron mass"),
    ("m_p", "proton mass"),
    ("m_n", "neutron mass"),
    ("R", "ideal gas constant"),
    ("F", "faraday constant"),
    ("g_n", "earth gravity"),
    ("g_0", "earth gravity"),
    ("\u03c3", "stefan-boltzmann constant"),
    ("sigma", "stefan-boltzmann constant"),
    ("\u03b50", "vacuum permittivity"),
    ("\u03b5_0", "vacuum permittivity"),
    ("epsilon_0", "vacuum permittivity"),
    ("epsilon0", "vacuum permittivity"),
    ("\u03bc0", "vacuum permeability"),  # Greek mu
    ("\u03bc_0", "vacuum permeability"),
    ("\u00b50", "vacuum permeability"),  # the micro sign
    ("\u00b5_0", "vacuum permeability"),
    ("mu_0", "vacuum permeability"),
    ("mu0", "vacuum permeability"),
    ("a0", "bohr radius"),
    ("a_0", "bohr radius"),
    ("\u03b1", "fine-structure constant"),
    ("alpha", "fine-structure constant"),
    ("Z0", "characteristic impedance of vacuum"),
    ("Z_0", "characteristic impedance of vacuum"),
    ("c_0", "light speed"),
]
ALL_CONSTANT_NAMES = [(name, value, unit) for name, value, unit in CONSTANTS] + [
    (alias, *CANONICAL[target]) for alias, target in ALIASES + SYMBOLS
]


def test_every_constant_name_alias_and_symbol_is_distinct():
    names = [name for name, _, _ in ALL_CONSTANT_NAMES]
    assert len(set(names)) == len(names)


@pytest.mark.parametrize("name, value, unit", ALL_CONSTANT_NAMES,
                         ids=[c[0] for c in ALL_CONSTANT_NAMES])
def test_constant_value_and_unit(name, value, unit):
    q = Quarmel.constant(name)
    assert type(q) is Quarmel
    assert_same_float(float(q), value)
    assert str(q) == number_text(value) + " " + unit


# Rows that other exact definitions fix: each holds the double nearest its exact value. π to
# 64 digits is far closer than any of these lie to a halfway point between two doubles.
PI = Fraction(Decimal("3.141592653589793238462643383279502884197169399375105820974944592307"))
H, K_B, C, E, N_A = (Fraction(x) for x in ("6.62607015e-34", "1.380649e-23", "299792458",
                                            "1.602176634e-19", "6.02214076e23"))
LB, G_N, FT = Fraction("0.45359237"), Fraction("9.80665"), Fraction("0.3048")


@pytest.mark.parametrize("read, exact", [
    (lambda: Quarmel.constant("reduced planck's constant").as_number(), H / (2 * PI)),
    (lambda: Quarmel.constant("stefan-boltzmann constant").as_number(),
     2 * PI**5 * K_B**4 / (15 * H**3 * C**2)),
    (lambda: Quarmel.constant("ideal gas constant").as_number(), N_A * K_B),
    (lambda: Quarmel.constant("faraday constant").as_number(), N_A * E),
    # lbf·s²/ft
    (lambda: Quarmel.unit("slug").as_number("kg"), LB * G_N / FT),
    # The conventional inch of mercury: 25.4 mmHg.
    (lambda: Quarmel.unit("inHg").as_number("Pa"), Fraction("0.0254") * Fraction("133322.387415")),
], ids=["hbar", "sigma", "R", "F", "slug", "inHg"])
def test_rows_fixed_by_exact_definitions_hold_their_nearest_doubles(read, exact):
    assert_same_float(read(), float(exact))


def test_constant_c_is_light_speed_in_meters_per_second():
    q = Quarmel.constant("c")
    assert_same_float(float(q), 299792458.0)
    assert q.descriptive() == "299792458 [meter/second]"
    assert str(Quarmel.constant("N_A")) == "602214076000000000000000 [1/mol]"


def test_planck_alias_is_not_the_reduced_constant():
    assert float(Quarmel.constant("planck")) == 6.62607015e-34
    raises_exactly(LookupError, "Constant reduced planck not found",
                   Quarmel.constant, "reduced planck")


def test_constant_gives_a_new_object_on_every_call():
    a, b = Quarmel.constant("earth gravity"), Quarmel.constant("earth gravity")
    assert a is not b
    a.simplify_inplace()
    assert b.descriptive() == "9.80665 [meter/second2]"


def test_constant_symbols_give_the_entry_of_their_name():
    for symbol, name in SYMBOLS:
        a, b = Quarmel.constant(symbol), Quarmel.constant(name)
        assert str(a) == str(b) and a.descriptive() == b.descriptive(), symbol


def test_the_fine_structure_constant_is_a_plain_number():
    alpha = Quarmel.constant("\u03b1")
    assert float(alpha) == 0.0072973525643
    assert alpha.as_unitless() == 0.0072973525643
    assert_same_float(float(1 / alpha), 1 / 0.0072973525643)


# name asked, the note: nearest names, aliases and symbols, or none
UNKNOWN_CONSTANTS = [
    ("C", "'C' is not a constant name or symbol; did you mean: c, light speed?"),
    ("Light speed", "'Light speed' is not a constant name or symbol; did you mean: light speed?"),
    ("light speed ", "'light speed ' is not a constant name or symbol; did you mean: "
                     "light speed?"),
    (" c", "' c' is not a constant name or symbol; did you mean: c, light speed?"),
    ("", "'' is not a constant name or symbol"),
    ("foo", "'foo' is not a constant name or symbol"),
    ("LIGHT SPEED", "'LIGHT SPEED' is not a constant name or symbol; did you mean: "
                    "light speed?"),
    ("Planck", "'Planck' is not a constant name or symbol; did you mean: planck, "
               "planck's constant?"),
    ("n_a", "'n_a' is not a constant name or symbol; did you mean: N_A, avogadro's constant?"),
    ("hbra", "'hbra' is not a constant name or symbol; did you mean: hbar, "
             "reduced planck's constant?"),
    ("K_B", "'K_B' is not a constant name or symbol; did you mean: k_B, boltzmann's constant?"),
    ("mu", "'mu' is not a constant name or symbol; did you mean: mu0, vacuum permeability?"),
    ("x" * 70, "'" + "x" * 64 + "...' is not a constant name or symbol"),
]


@pytest.mark.parametrize("name, note", UNKNOWN_CONSTANTS,
                         ids=[c[0][:12] for c in UNKNOWN_CONSTANTS])
def test_an_unknown_constant_raises_with_a_note_of_the_nearest(name, note):
    exc = raises_exactly(LookupError, f"Constant {name} not found", Quarmel.constant, name)
    assert notes_of(exc) == [note]
