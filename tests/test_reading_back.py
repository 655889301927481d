"""Reading a quantity back: its value and unit, what it measures, whether it is compatible."""

import inspect

import pytest

from conftest import LogQuarmel, Quarmel, notes_of, qty

np = pytest.importorskip("numpy")
from quarmel import QuarmelArray  # noqa: E402


def unit_text(q):
    text = str(q)
    return text[text.index("["):]


@pytest.mark.parametrize("make, value, unit", [
    (lambda: qty(9.8, "m/s2"), 9.8, "[m/s2]"),
    (lambda: qty(-40, "°F"), -40.0, "[°F]"),
    (lambda: Quarmel.unit("km") * 1.5, 1.5, "[km]"),
    (lambda: Quarmel.empty() * 5, 5.0, "[]"),
    (lambda: Quarmel.constant("c"), 299792458.0, "[m/s]"),
])
def test_value_and_unit_read_back(make, value, unit):
    q = make()
    assert type(q.value) is float and q.value == value
    assert type(q.unit) is Quarmel
    assert unit_text(q.unit) == unit
    assert q.unit.value == 1.0
    assert q.value * q.unit == q


def test_unit_on_the_class_is_still_the_class_method():
    assert Quarmel.unit("m") == qty(1, "m")
    assert Quarmel.unit.__self__ is Quarmel
    assert Quarmel.unit.__text_signature__ == "($cls, unit_name_or_symbol)"
    assert str(inspect.signature(Quarmel.unit)) == "(unit_name_or_symbol)"
    assert Quarmel.unit.__doc__.startswith("One of the unit a text names.")
    # The class's own dictionary entry explains itself the same way.
    assert vars(Quarmel)["unit"].__doc__ == Quarmel.unit.__doc__
    # Reading it from the class makes nothing new.
    assert Quarmel.unit is Quarmel.unit


def test_unit_of_an_instance_is_not_callable():
    q = qty(3, "m")
    with pytest.raises(TypeError):
        q.unit("s")


def test_value_and_unit_are_as_held_before_printing_normalises():
    # Quarmel.unit keeps the unit as written, as QuarmelArray does; str() shows it simplified
    # and normalises the quantity in place.
    q = Quarmel.unit("m/ft")
    assert q.value == 1.0
    assert q.unit.as_number("m/ft") == 1.0
    assert str(q) == "3.280839895013123 []"
    assert q.value == 3.280839895013123
    assert q.unit.as_number("m/ft") == 0.3048


def test_value_and_unit_are_read_only():
    q = qty(3, "m")
    for name in ("value", "dimensionality", "kind"):
        with pytest.raises(AttributeError):
            setattr(q, name, 1)


@pytest.mark.parametrize("unit, dimensionality, kind", [
    ("m/s", "length/time", "speed"),
    ("mi/hr", "length/time", "speed"),
    ("psi", "mass/(length*time^2)", "pressure"),
    ("N", "mass*length/time^2", "force"),
    ("J", "mass*length^2/time^2", "energy"),
    ("N.m", "mass*length^2/time^2", "energy"),
    ("W", "mass*length^2/time^3", "power"),
    ("Hz", "1/time", "frequency"),
    ("V", "mass*length^2/(current*time^3)", "voltage"),
    ("mol/L", "substance/length^3", "concentration"),
    ("J/kg.K", "length^2/(temperature*time^2)", "specific heat capacity"),
    ("°C", "temperature", "temperature"),
    ("USD", "currency", "currency"),
    ("cd", "luminous_intensity", "luminous intensity"),
    ("km/m", "dimensionless", "dimensionless"),
    ("m^0.5", "length^0.5", None),
    ("kg.m3/s", "mass*length^3/time", None),
])
def test_dimensionality_and_kind(unit, dimensionality, kind):
    q = Quarmel.unit(unit)
    assert q.dimensionality == dimensionality
    assert q.kind == kind
    a = QuarmelArray([1.0, 2.0], unit)
    assert a.dimensionality == dimensionality
    assert a.kind == kind


@pytest.mark.parametrize("other, expected", [
    ("m/s", True),
    ("km/hr", True),
    ("m", False),
    (lambda: qty(3, "mph"), True),
    (lambda: qty(3, "m/s2"), False),
    (lambda: QuarmelArray([1.0], "kn"), True),
    (lambda: QuarmelArray([1.0], "s"), False),
    (5, False),
    (2.5, False),
    (lambda: LogQuarmel.unit("dB"), False),
])
def test_is_compatible(other, expected):
    other = other() if callable(other) else other
    assert qty(55, "mi/hr").is_compatible(other) is expected
    assert QuarmelArray([55.0], "mi/hr").is_compatible(other) is expected


def test_numbers_are_compatible_with_dimensionless_quantities():
    assert (Quarmel.empty() * 3).is_compatible(5) is True
    assert Quarmel.unit("km/m").is_compatible(LogQuarmel.unit("dB")) is True


@pytest.mark.parametrize("cls_instance", [lambda: qty(1, "m"), lambda: QuarmelArray([1.0], "m")])
def test_is_compatible_refuses_what_names_no_unit(cls_instance):
    q = cls_instance()
    with pytest.raises(LookupError) as info:
        q.is_compatible("metre/secnd")
    assert str(info.value) == "Unit metre/secnd not found"
    assert any("secnd" in note for note in notes_of(info.value))
    with pytest.raises(TypeError) as info:
        q.is_compatible(None)
    assert any("'other'" in note for note in notes_of(info.value))
    with pytest.raises(TypeError):
        q.is_compatible()


def test_array_value_and_unit_agree_with_the_scalar_reading():
    a = QuarmelArray([1.5, 2.5], "km")
    assert a[0].value == a.value[0]
    assert unit_text(a[0].unit) == unit_text(a.unit)
