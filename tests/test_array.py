"""QuarmelArray as a container: making arrays, attributes, indexing, assignment, iteration,
text, NumPy conversion, truth and hashing, and operands it does not take."""

import math

import numpy as np
import pytest

from helpers import bits_of
from quarmel import Quarmel, QuarmelArray


def km(value):
    return Quarmel.unit("km") * value


def unit_state(q):
    """The unit of a Quarmel as its pickled state holds it: scale, dimensions, single units."""
    return q.__reduce__()[1][0][3:]


def stored(value, unit):
    """`value` held as it is in `unit`, as an element of an array in that unit holds it."""
    state = Quarmel.unit(unit).__reduce__()[1][0]
    return Quarmel._reconstruct(state[:2] + (bits_of(value),) + state[3:])


def unit_text(q):
    """The unit part of a Quarmel's text: "km/hr" of "1 [km/hr]"."""
    return str(q).split(" [", 1)[1][:-1]


def value_bits(a):
    return [bits_of(float(x)) for x in np.asarray(a.value).ravel()]


# -- making arrays --------------------------------------------------------------------------------

def test_float64_ndarray_is_shared_without_copy():
    values = np.arange(4.0)
    a = QuarmelArray(values, "km")
    assert a.value is values
    values[1] = 7.5  # the array sees the caller's memory
    assert a[1].as_number("km") == 7.5


def test_copy_true_makes_own_memory():
    values = np.arange(4.0)
    a = QuarmelArray(values, "km", copy=True)
    assert a.value is not values
    assert not np.shares_memory(a.value, values)
    assert value_bits(a) == [bits_of(float(x)) for x in values]


@pytest.mark.parametrize("values", [
    [1, 2, 3], [True, False], np.array([1, 2], dtype=np.int8),
    np.array([0.1, 2.5], dtype=np.float32),
    np.array([7], dtype=np.uint64), np.array([1.5, -2.0], dtype=">f8"), range(3), 4.25, 7,
])
def test_real_numbers_become_float64(values):
    a = QuarmelArray(values, "m")
    expected = np.asarray(values).astype(np.float64)
    assert a.value.dtype == np.float64 and a.dtype == np.float64
    assert a.value.dtype.isnative
    assert value_bits(a) == [bits_of(float(x)) for x in expected.ravel()]
    assert a.shape == expected.shape


def test_non_float64_input_is_copied():
    ints = np.arange(3)
    a = QuarmelArray(ints, "m")
    ints[0] = 99
    assert float(a.value[0]) == 0.0


@pytest.mark.parametrize(("values", "kind"), [
    (np.array([1 + 2j]), "complex128"), ([1j], "complex128"), (np.array(["a"]), "<U1"),
    (np.array([None]), "object"), (np.array([b"x"]), "|S1"),
    (np.array([1], dtype="datetime64[s]"), "datetime64[s]"),
])
def test_complex_object_and_text_values_are_refused(values, kind):
    with pytest.raises(TypeError) as info:
        QuarmelArray(values, "m")
    assert str(info.value) == (
        f"QuarmelArray values must be real numbers (bool, integer or float), not {kind}")


def test_a_quarmel_gives_its_unit_not_its_value():
    a = QuarmelArray([1.0, 2.0], 5 * Quarmel.unit("km/hr"))
    assert unit_state(a.unit) == unit_state(Quarmel.unit("km/hr"))
    assert value_bits(a) == [bits_of(1.0), bits_of(2.0)]


def test_unit_defaults_to_dimensionless():
    a = QuarmelArray([1.0])
    assert unit_state(a.unit) == unit_state(Quarmel.empty())


def test_list_of_quantities_is_in_the_first_ones_unit():
    items = [km(1.5), Quarmel.unit("m") * 250, Quarmel.unit("mi") * 2]
    a = QuarmelArray(items)
    assert unit_state(a.unit) == unit_state(Quarmel.unit("km"))
    assert value_bits(a) == [bits_of(q.as_number("km")) for q in items]


def test_list_of_quantities_in_a_given_unit():
    items = (km(1.5), Quarmel.unit("degC") * 0)
    with pytest.raises(TypeError, match=r"\[°C\] and \[ft\] are not compatible"):
        QuarmelArray(items, "ft")
    temps = [Quarmel.unit("degC") * 20, Quarmel.unit("degF") * 212]
    a = QuarmelArray(temps, "K")
    assert value_bits(a) == [bits_of(q.as_number("K")) for q in temps]


@pytest.mark.parametrize("items", [
    [km(1), Quarmel.unit("s") * 5], [km(1), 5.0], [km(1), "kg"],
])
def test_incompatible_quantities_are_refused(items):
    with pytest.raises(TypeError, match="are not compatible"):
        QuarmelArray(items)


def test_quarmel_array_input_keeps_or_converts_its_unit():
    a = QuarmelArray([1.0, 2.5], "km")
    same = QuarmelArray(a)
    assert same.value is a.value and unit_state(same.unit) == unit_state(a.unit)
    copied = QuarmelArray(a, copy=True)
    assert copied.value is not a.value and value_bits(copied) == value_bits(a)
    metres = QuarmelArray(a, "m")
    assert value_bits(metres) == [bits_of(km(1.0).as_number("m")), bits_of(km(2.5).as_number("m"))]
    with pytest.raises(TypeError, match=r"\[km\] and \[s\] are not compatible"):
        QuarmelArray(a, "s")


@pytest.mark.parametrize(("args", "kwargs", "error"), [
    ((), {}, TypeError), ((np.zeros(2), "m", False, 1), {}, TypeError),
    ((np.zeros(2),), {"units": "m"}, TypeError), ((np.zeros(2), "no such unit"), {}, LookupError),
])
def test_bad_arguments_are_refused(args, kwargs, error):
    with pytest.raises(error):
        QuarmelArray(*args, **kwargs)


# -- attributes -----------------------------------------------------------------------------------

def test_attributes_follow_the_values():
    values = np.zeros((2, 3, 4))
    a = QuarmelArray(values, "km/hr")
    assert a.value is values and a.value is a.value
    assert (a.shape, a.ndim, a.size, a.dtype, len(a)) == ((2, 3, 4), 3, 24, np.float64, 2)
    assert isinstance(a.unit, Quarmel)
    assert unit_state(a.unit) == unit_state(Quarmel.unit("km/hr"))
    assert bits_of(a.unit.as_number("km/hr")) == bits_of(1.0)


def test_zero_dimensional_array_has_no_length():
    a = QuarmelArray(np.array(2.0), "m")
    assert (a.shape, a.ndim, a.size) == ((), 0, 1)
    with pytest.raises(TypeError, match="len"):
        len(a)
    with pytest.raises(TypeError):
        iter(a)


# -- indexing -------------------------------------------------------------------------------------

def test_element_holds_the_stored_value_unnormalised():
    # km*hr is normalised by arithmetic; an element keeps the stored value and unit as they are.
    values = np.array([0.1, 1 / 3, -0.0, math.nan])
    a = QuarmelArray(values, "km.hr/m")
    for i, v in enumerate(values):
        e = a[i]
        assert isinstance(e, Quarmel)
        assert e.__reduce__()[1][0] == stored(float(v), "km.hr/m").__reduce__()[1][0]
    # What arithmetic would give differs: the element was not normalised.
    assert (a[1] * 1).__reduce__()[1][0][3:] != unit_state(a.unit)


@pytest.mark.parametrize("index", [0, 2, -1, -4, np.int64(1), np.intp(-2)])
def test_integer_index_counts_from_either_end(index):
    a = QuarmelArray([10.0, 20.0, 30.0, 40.0], "m")
    assert a[index].as_number("m") == [10.0, 20.0, 30.0, 40.0][int(index)]


@pytest.mark.parametrize("index", [4, -5, 1 << 70])
def test_index_out_of_range_raises_index_error(index):
    a = QuarmelArray([10.0, 20.0, 30.0, 40.0], "m")
    with pytest.raises(IndexError):
        a[index]


def test_slices_are_views_sharing_memory():
    a = QuarmelArray(np.arange(10.0), "km")
    for view in (a[1:], a[::3], a[::-1], a[...]):
        assert isinstance(view, QuarmelArray)
        assert np.shares_memory(view.value, a.value)
        assert unit_state(view.unit) == unit_state(a.unit)
    a[::3][1] = km(99)
    assert a[3].as_number("km") == 99


@pytest.mark.parametrize("index", [[0, 2], np.array([3, 1]), np.array([True, False] * 2)])
def test_fancy_index_copies_and_keeps_the_unit(index):
    a = QuarmelArray(np.arange(4.0), "s")
    part = a[index]
    assert isinstance(part, QuarmelArray) and not np.shares_memory(part.value, a.value)
    assert list(part.value) == list(np.arange(4.0)[index])
    assert unit_state(part.unit) == unit_state(Quarmel.unit("s"))


def test_two_dimensional_rows_columns_and_elements():
    a = QuarmelArray(np.arange(6.0).reshape(2, 3), "m")
    row = a[1]
    assert isinstance(row, QuarmelArray) and row.shape == (3,)
    assert isinstance(a[:, 1], QuarmelArray) and list(a[:, 1].value) == [1.0, 4.0]
    assert isinstance(a[1, 2], Quarmel) and a[1, 2].as_number("m") == 5.0
    assert a[-1, -3].as_number("m") == 3.0
    assert isinstance(a[()], QuarmelArray)


def test_iteration_yields_elements_then_rows():
    a = QuarmelArray([1.0, 2.0, 3.0], "km")
    assert [bits_of(q.as_number("km")) for q in a] == [bits_of(v) for v in (1.0, 2.0, 3.0)]
    assert all(isinstance(q, Quarmel) for q in a)
    rows = list(QuarmelArray(np.zeros((3, 2)), "m"))
    assert len(rows) == 3 and all(isinstance(r, QuarmelArray) and r.shape == (2,) for r in rows)


# -- assignment -----------------------------------------------------------------------------------

@pytest.mark.parametrize(("stored", "as_km"), [
    (Quarmel.unit("m") * 500, km(0.5).as_number("km")), (Quarmel.unit("mi") * 1, 1.609344),
    ("m", Quarmel.unit("m").as_number("km")),
])
def test_item_assignment_converts_into_the_arrays_unit(stored, as_km):
    a = QuarmelArray(np.zeros(3), "km")
    a[1] = stored
    expected = stored.as_number("km") if isinstance(stored, Quarmel) else as_km
    assert bits_of(float(a.value[1])) == bits_of(expected)
    assert float(a.value[0]) == 0.0 and float(a.value[2]) == 0.0


def test_slice_assignment_converts_an_array():
    a = QuarmelArray(np.zeros(4), "degC")
    a[1:3] = QuarmelArray([32.0, 212.0], "degF")
    expected = [stored(v, "degF").as_number("degC") for v in (32.0, 212.0)]
    assert value_bits(a) == [bits_of(0.0), *map(bits_of, expected), bits_of(0.0)]


def test_plain_numbers_stored_count_as_dimensionless():
    ratio = QuarmelArray(np.zeros(3))
    ratio[0] = 5
    ratio[1:] = np.array([1.5, 2.5])
    assert list(ratio.value) == [5.0, 1.5, 2.5]
    percent = QuarmelArray(np.zeros(2), "%")
    percent[0] = 0.5  # a plain 0.5 is 50 %
    assert bits_of(float(percent.value[0])) == bits_of((Quarmel.empty() * 0.5).as_number("%"))
    lengths = QuarmelArray(np.zeros(2), "m")
    with pytest.raises(TypeError, match=r"\[\] and \[m\] are not compatible"):
        lengths[0] = 5
    with pytest.raises(TypeError, match=r"\[\] and \[m\] are not compatible"):
        lengths[:] = np.array([1.0, 2.0])


@pytest.mark.parametrize("value", [Quarmel.unit("s"), QuarmelArray([1.0], "kg"), "A"])
def test_incompatible_assignment_is_refused_and_changes_nothing(value):
    a = QuarmelArray(np.array([1.0, 2.0]), "m")
    with pytest.raises(TypeError, match="are not compatible"):
        a[0:1] = value
    assert list(a.value) == [1.0, 2.0]


def test_elements_cannot_be_deleted():
    a = QuarmelArray(np.array([1.0, 2.0]), "m")
    with pytest.raises(ValueError, match="cannot delete"):
        del a[0]


# -- text, NumPy conversion, truth, hashing -------------------------------------------------------

@pytest.mark.parametrize(("values", "unit", "text"), [
    ([1.0, 2.0, 3.0], "km/hr", "[1. 2. 3.] [km/hr]"), ([], "m", "[] [m]"),
    (np.array(2.5), "s", "2.5 [s]"), ([[1.0], [2.0]], "kg", "[[1.]\n [2.]] [kg]"),
    ([0.5], None, "[0.5] []"), ([math.nan, -math.inf], "degC", "[ nan -inf] [°C]"),
])
def test_str_and_repr_are_numpys_text_and_the_unit(values, unit, text):
    a = QuarmelArray(np.array(values, dtype=np.float64), unit)
    assert str(a) == text
    assert repr(a) == text
    assert str(a) == f"{np.array(values, dtype=np.float64)} [{unit_text(a.unit)}]"


def test_array_protocol_gives_the_values():
    a = QuarmelArray(np.array([1.5, -2.5, 3.0]), "m")
    assert np.asarray(a) is a.value
    copied = np.array(a, copy=True)
    assert copied is not a.value and list(copied) == list(a.value)
    assert a.__array__(copy=True) is not a.value


@pytest.mark.parametrize("dtype", [np.float32, np.int64, np.int8, "float64", np.bool_])
def test_array_protocol_casts_as_astype(dtype):
    # Casting to a narrower type is what the caller asked for, as ndarray.__array__ does.
    a = QuarmelArray(np.array([1.5, -2.5, 3.0]), "m")
    expected = np.array([1.5, -2.5, 3.0]).astype(dtype)
    assert np.array_equal(a.__array__(dtype), expected)
    assert np.array(a, dtype=dtype).dtype == expected.dtype
    assert np.array_equal(np.array(a, dtype=dtype), expected)


def test_array_protocol_refuses_copy_false_when_a_cast_copies():
    a = QuarmelArray(np.array([1.5]), "m")
    with pytest.raises(ValueError, match="Unable to avoid copy"):
        a.__array__(np.float32, copy=False)
    assert a.__array__(np.float64, copy=False) is a.value


@pytest.mark.parametrize(("values", "truth"), [([1.0], True), ([0.0], False), ([-0.0], False),
                                               ([math.nan], True), (2.0, True)])
def test_truth_of_a_single_element(values, truth):
    assert bool(QuarmelArray(values, "m")) is truth


@pytest.mark.parametrize("values", [[1.0, 2.0], []])
def test_truth_of_many_or_no_elements_is_ambiguous(values):
    with pytest.raises(ValueError, match="ambiguous"):
        bool(QuarmelArray(values, "m"))


def test_arrays_are_unhashable():
    with pytest.raises(TypeError, match="unhashable"):
        hash(QuarmelArray([1.0], "m"))


# -- operands of other kinds ----------------------------------------------------------------------

class Unknown:
    pass


@pytest.mark.parametrize("other", [Unknown(), [1.0, 2.0], None, {"m": 1}, 1 + 2j, b"m"])
@pytest.mark.parametrize("slot", ["__add__", "__radd__", "__sub__", "__rsub__", "__mul__",
                                  "__rmul__", "__truediv__", "__rtruediv__", "__pow__",
                                  "__rpow__", "__lt__", "__le__", "__eq__", "__ne__", "__gt__",
                                  "__ge__"])
def test_slots_answer_not_implemented_for_unknown_operands(other, slot):
    a = QuarmelArray([1.0, 2.0], "m")
    assert getattr(a, slot)(other) is NotImplemented


@pytest.mark.parametrize("op", [lambda a, o: a + o, lambda a, o: o * a, lambda a, o: a < o,
                                lambda a, o: o / a, lambda a, o: a @ o])
def test_operators_with_unknown_objects_raise_type_error(op):
    with pytest.raises(TypeError, match="not supported|unsupported operand"):
        op(QuarmelArray([1.0, 2.0], "m"), Unknown())


def test_numpy_bool_is_a_plain_number():
    a = QuarmelArray([1.5, 2.0])
    product = a * np.True_
    assert isinstance(product, QuarmelArray)
    assert value_bits(product) == [bits_of(1.5), bits_of(2.0)]
    with pytest.raises(TypeError, match=r"\[m\] and \[\] are not compatible"):
        QuarmelArray([1.0], "m") + np.False_


def test_pow_with_modulus_is_refused():
    with pytest.raises(TypeError, match="modulus"):
        pow(QuarmelArray([2.0], "m"), 2, 3)


def test_array_of_exponents_needs_a_base_without_unit():
    with pytest.raises(ValueError, match="base without unit"):
        QuarmelArray([2.0], "m") ** QuarmelArray([1.0, 2.0])


# -- a new unit never lands in shared memory ------------------------------------------------------

@pytest.mark.parametrize(("update", "unit"), [
    (lambda a: a.__mul__(km(2)), "km2"), (lambda a: a.__truediv__(Quarmel.unit("s")), "km/s"),
    (lambda a: a.__pow__(2), "km2"), (lambda a: a.__add__(Quarmel.unit("m")), "km"),
    (lambda a: a.__sub__(km(1)), "km"), (lambda a: a.__mul__(2), "km"),
])
def test_augmented_assignment_rebinds_and_leaves_views_alone(update, unit):
    # No in-place slots: `a op= x` is `a = a op x`, a new array, whatever the unit becomes.
    assert not hasattr(QuarmelArray, "__imul__")
    values = np.array([1.0, 2.0])
    a = QuarmelArray(values, "km")
    view = a[:]
    result = update(a)
    assert result is not a and not np.shares_memory(result.value, values)
    assert unit_text(result.unit) == unit
    for untouched in (a, view):
        assert value_bits(untouched) == [bits_of(1.0), bits_of(2.0)]
        assert unit_state(untouched.unit) == unit_state(Quarmel.unit("km"))


def test_augmented_operators_make_new_arrays():
    values = np.array([1.0, 2.0])
    a = QuarmelArray(values, "km")
    original, view = a, a[:]
    a *= km(2)
    assert a is not original and not np.shares_memory(a.value, values)
    assert unit_text(a.unit) == "km2"
    a = original
    a += Quarmel.unit("m")
    assert a is not original and list(values) == [1.0, 2.0]
    # The original, its view and the caller's ndarray keep their values and unit.
    for untouched in (original, view):
        assert value_bits(untouched) == [bits_of(1.0), bits_of(2.0)]
        assert unit_state(untouched.unit) == unit_state(Quarmel.unit("km"))
