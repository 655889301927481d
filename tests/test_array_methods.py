"""QuarmelArray's quantity methods: each element exactly as the Quarmel method gives it."""

import copy
import math
import random
import threading

import pytest

np = pytest.importorskip("numpy")

from quarmel import Quarmel, QuarmelArray  # noqa: E402

from helpers import SPECIAL_VALUES, float_from_bits, quantity_corpus, state_of  # noqa: E402

# Values whose bits a careless loop would change: both zeros, NaNs with payloads and
# signs, infinities, subnormals, the largest double, halves, and values near powers of ten.
VALUES = SPECIAL_VALUES + [
    float_from_bits(0x7FF8_0000_0000_00AB), 2.5e-310, -1e-300, 1.0, 2.5, -3.5, 12345.6,
    0.00123456, 1 / 3, 999.9999999, 1e22, 1e23, -7.25e-5, 123456789.125,
]
_rng = random.Random(20261217)
VALUES += [_rng.uniform(-1e6, 1e6) for _ in range(12)] + [
    _rng.lognormvariate(0, 40) for _ in range(12)]

# Units of every kind a quantity holds, taken from the shared corpus (parsed and
# unnormalised units, offsets, custom units, fractional exponents, NaN-scaled units),
# plus a few written out.
_CORPUS_UNITS = quantity_corpus(120)
UNITS = ["m", "km/hr", "degree Celsius", "°F", "mm/m", "kg.m2.W/s2.J", "m/ft", "J/K.mol",
         "ft.lb/s"] + _CORPUS_UNITS[::3]


def unit_id(u):
    return u if isinstance(u, str) else \
        f"corpus{next(i for i, q in enumerate(_CORPUS_UNITS) if q is u)}"


def array_of(unit, values=VALUES):
    return QuarmelArray(np.array(values, dtype=np.float64), unit)


def element_state(q):
    """Everything a Quarmel holds, every float by its bits: its pickled state."""
    return state_of(q)


def scalar_outcome(fn, q):
    try:
        return ("ok", element_state(fn(q)))
    except Exception as error:  # the exception class and message are part of the outcome
        return ("raised", type(error), str(error))


def array_outcome(fn, a):
    try:
        r = fn(a)
    except Exception as error:
        return ("raised", type(error), str(error))
    assert isinstance(r, QuarmelArray)
    assert r.shape == a.shape and r.dtype == np.float64
    return ("ok", [element_state(r[np.unravel_index(i, r.shape)]) for i in range(r.size)])


def per_element(fn, a):
    """What the Quarmel method gives on each element (a[i] holds the stored value, as is):
    ("ok", states) when every element succeeds, or the one exception they raise."""
    outcomes = [scalar_outcome(fn, a[np.unravel_index(i, a.shape)]) for i in range(a.size)]
    raised = [o for o in outcomes if o[0] == "raised"]
    if raised:
        assert all(o == raised[0] for o in outcomes), "elements disagree on the failure"
        return raised[0]
    return ("ok", [o[1] for o in outcomes])


ELEMENTWISE = {
    "as_base_units": lambda q: q.as_base_units(),
    "simplify": lambda q: q.simplify(),
    "round()": lambda q: round(q),
    "round(q, 0)": lambda q: round(q, 0),
    "round(q, 2)": lambda q: round(q, 2),
    "round(q, -2)": lambda q: round(q, -2),
    "round(q, 7)": lambda q: round(q, 7),
    "round(q, 23)": lambda q: round(q, 23),
    "round(q, 400)": lambda q: round(q, 400),
    "round(q, -400)": lambda q: round(q, -400),
    "round(q, 2**31-1)": lambda q: round(q, 2**31 - 1),
    "round(q, -2**31)": lambda q: round(q, -(2**31)),
    "round_sfig(1)": lambda q: q.round_sfig(1),
    "round_sfig(3)": lambda q: q.round_sfig(3),
    "round_sfig(17)": lambda q: q.round_sfig(17),
    "round_sfig(0)": lambda q: q.round_sfig(0),
    "round_sfig(-2)": lambda q: q.round_sfig(-2),
    "round_sfig(330)": lambda q: q.round_sfig(330),
    "round_sfig(2**31-1)": lambda q: q.round_sfig(2**31 - 1),
}


@pytest.mark.parametrize("name", ELEMENTWISE)
@pytest.mark.parametrize("unit", UNITS, ids=unit_id)
def test_each_element_is_what_the_quarmel_method_gives(name, unit):
    fn = ELEMENTWISE[name]
    a = array_of(unit)
    assert array_outcome(fn, a) == per_element(fn, a)


def test_the_values_cover_what_rounding_and_conversion_can_change():
    bits = np.array(VALUES).view("u8")
    assert (bits == 0x8000_0000_0000_0000).any() and (bits == 0).any()
    assert sum(math.isnan(v) for v in VALUES) >= 3
    assert any(0 < abs(v) < 2.2250738585072014e-308 for v in VALUES)
    assert any(v == 2.5 or v == -3.5 for v in VALUES)  # halves round away from zero


SHAPES = {
    "0-d": lambda v: v[3:4].reshape(()),
    "empty": lambda v: v[:0],
    "2-d": lambda v: v[:24].reshape(4, 6),
    "strided": lambda v: v[::3],
    "reversed": lambda v: v[::-1],
    "fortran": lambda v: np.asfortranarray(v[:24].reshape(4, 6)),
    "transposed 3-d": lambda v: v[:24].reshape(2, 3, 4).transpose(2, 0, 1),
    "zero in 2-d": lambda v: v[:0].reshape(3, 0),
}


@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("name", ["as_base_units", "simplify", "round(q, 2)", "round_sfig(3)"])
def test_every_layout_gives_the_elements_of_the_scalar_method(shape, name):
    fn = ELEMENTWISE[name]
    values = SHAPES[shape](np.array(VALUES))
    a = QuarmelArray(values, "km/hr")
    assert array_outcome(fn, a) == per_element(fn, a)
    assert np.shares_memory(a.value, values) or values.size == 0  # no copy was needed


@pytest.mark.parametrize("name", ["round()", "round_sfig(3)", "simplify"])
def test_methods_leave_the_array_and_its_views_as_they_were(name):
    values = np.array([1000.0, 2500.0, -0.0])
    a = QuarmelArray(values, "mm/m")  # a unit that normalises away
    view = a[1:]
    before = values.copy()
    texts = str(a), str(view)
    r = ELEMENTWISE[name](a)
    assert r is not a and not np.shares_memory(r.value, values)
    assert values.view("u8").tolist() == before.view("u8").tolist()
    assert (str(a), str(view)) == texts and texts[0].endswith(" [mm/m]")


@pytest.mark.parametrize("ndigits, error", [
    (2.5, TypeError), ("2", TypeError), (2**31, OverflowError), (-(2**31) - 1, OverflowError),
])
def test_round_refuses_ndigits_as_the_scalar_does(ndigits, error):
    with pytest.raises(error) as scalar:
        round(Quarmel.unit("m") * 2.0, ndigits)
    with pytest.raises(error) as array:
        round(array_of("m", [2.0]), ndigits)
    assert str(array.value) == str(scalar.value)
    assert getattr(array.value, "__notes__", None) == getattr(scalar.value, "__notes__", None)


@pytest.mark.parametrize("n, error", [(None, TypeError), (3.0, TypeError), (2**31, OverflowError)])
def test_round_sfig_refuses_n_as_the_scalar_does(n, error):
    with pytest.raises(error) as scalar:
        (Quarmel.unit("m") * 2.0).round_sfig(n)
    with pytest.raises(error) as array:
        array_of("m", [2.0]).round_sfig(n)
    assert str(array.value) == str(scalar.value)
    assert getattr(array.value, "__notes__", None) == getattr(scalar.value, "__notes__", None)


def test_round_examples_read_as_documented():
    a = round(array_of("m", [2.5, -2.5, 1.2345, 1234.5]))
    assert a.value.tolist() == [3.0, -3.0, 1.0, 1235.0] and str(a.unit) == "1 [m]"
    assert round(array_of("m", [1.2345]), 2).value.tolist() == [1.23]
    assert round(array_of("m", [1234.5]), -2).value.tolist() == [1200.0]
    r = array_of("mm/m", [1000.0]).round_sfig(2)  # normalised first: the dimensionless 1
    assert r.value.tolist() == [1.0] and str(r.unit) == "1 []"
    assert math.isnan(array_of("m", [0.0]).round_sfig(3).value[0])


# -- text forms --------------------------------------------------------------------------------


def normalised_elements(a, method):
    """The scalar text of each element: its normalised value (the scalar normalises itself
    in place) and the unit part of the text, which is the same for every element."""
    values, units = [], set()
    for i in range(a.size):
        q = a[np.unravel_index(i, a.shape)]
        text = getattr(q, method)()
        values.append(float(q))
        units.add(text.split("~" if method == "latex" else " [", 1)[1])
    assert len(units) <= 1
    return np.array(values).reshape(a.shape), units.pop() if units else None


@pytest.mark.parametrize("method, separator", [("latex", "~"), ("descriptive", " [")])
@pytest.mark.parametrize("unit", UNITS[:9] + UNITS[9::4], ids=unit_id)
def test_text_forms_print_the_normalised_values_and_unit_as_the_scalar_does(method, separator,
                                                                            unit):
    a = array_of(unit, VALUES[:12])
    values, unit_text = normalised_elements(a, method)
    text = getattr(a, method)()
    assert text == str(values) + separator + unit_text


def test_text_forms_match_the_scalar_examples_and_do_not_change_the_array():
    a = QuarmelArray([1.0], "kg.m2.W/s2.J")
    assert a.latex() == "[1.]~" + (Quarmel.unit("kg.m2.W/s2.J")).latex().split("~", 1)[1]
    assert a.descriptive() == "[1.] [kilogram.meter2.watt/joule.second2]"
    b = QuarmelArray([1000.0, 2000.0], "mm/m")
    assert b.descriptive() == "[1. 2.] []" and b.latex() == "[1. 2.]~\\mathrm{}"
    assert str(b) == "[1000. 2000.] [mm/m]"  # the array keeps its values and unit
    assert QuarmelArray(np.array(9.81), "m/s2").latex() == "9.81~\\mathrm{\\frac{m}{s^2}}"
    assert QuarmelArray(np.zeros((2, 0)), "m").descriptive() == "[] [meter]"


def shown_elements(a, spec):
    """The number each element's format() shows (in the fully simplified unit): read back
    from 17 significant digits, which identify a double."""
    values, units = [], set()
    for i in range(a.size):
        number, unit_text = format(a[np.unravel_index(i, a.shape)], ".17g").split(" [", 1)
        values.append(float(number))
        units.add(unit_text)
    assert len(units) <= 1
    return np.array(values).reshape(a.shape), units


FORMAT_SPECS = [".2f", ".3e", "g", "+.1%", ",.1f", "10.4f", ".0f", "e"]


@pytest.mark.parametrize("spec", FORMAT_SPECS)
@pytest.mark.parametrize("unit", ["m", "km/hr", "kg.m2.W/s2.J", "mm/m", "degree Celsius",
                                  _CORPUS_UNITS[40], _CORPUS_UNITS[77]], ids=unit_id)
def test_format_formats_each_element_as_quarmel_formats_its_number(spec, unit):
    a = array_of(unit, VALUES[:8] + [12345.678, -0.5])
    shown, units = shown_elements(a, spec)
    (unit_text,) = units
    expected = np.array2string(shown, formatter={"float_kind": lambda x: format(float(x), spec)})
    assert format(a, spec) == expected + " [" + unit_text
    # the numbers between the brackets are the scalar's own, element by element
    if " " not in format(1.0, spec):
        numbers = format(a, spec).rsplit(" [", 1)[0].strip("[]").split()
        assert numbers == [format(a[i], spec).split(" [")[0] for i in range(a.size)]


def test_format_reads_as_documented():
    assert f"{QuarmelArray([1.0, 2.0], 'km'):.2f}" == "[1.00 2.00] [km]"
    assert format(QuarmelArray([1.0, 2.0], "kg.m2.W/s2.J"), ".1f") == "[1.0 2.0] [W]"
    square = QuarmelArray([[1.0, 2.0], [3.0, 4.0]], "m")
    assert format(square, ".1f") == "[[1.0 2.0]\n [3.0 4.0]] [m]"
    assert format(QuarmelArray(np.array(2.0), "m"), ".2f") == "2.00 [m]"
    a = QuarmelArray([1.0, 2.0], "mm/m")
    assert format(a, "") == str(a) and f"{a}" == str(a)


@pytest.mark.parametrize("spec, error", [("q", ValueError), (".2d", ValueError), (3, TypeError)])
@pytest.mark.parametrize("values", [[1.0, 2.0], []])
def test_format_refuses_what_the_scalar_refuses_once(spec, error, values):
    with pytest.raises(error) as scalar:
        format(Quarmel.unit("m") * 1.0, spec) if isinstance(spec, str) else \
            (Quarmel.unit("m") * 1.0).__format__(spec)
    with pytest.raises(error) as array:
        a = QuarmelArray(values, "m")
        format(a, spec) if isinstance(spec, str) else a.__format__(spec)
    assert str(array.value) == str(scalar.value)


# -- simplification ------------------------------------------------------------------------------


def test_simplify_gives_the_scalars_unit_and_can_run_on_many_threads():
    units = ["kg.m2.W/s2.J", "N.m.W/s.J", "C2.kg.J/F.s2.N.m", "mm/m", "J/K.mol"]
    expected = {u: per_element(ELEMENTWISE["simplify"], array_of(u, VALUES[:6])) for u in units}
    errors = []

    def work(u):
        try:
            for _ in range(5):
                got = array_outcome(ELEMENTWISE["simplify"], array_of(u, VALUES[:6]))
                if got != expected[u]:
                    errors.append(u)
        except Exception as error:  # reported below
            errors.append(repr(error))

    threads = [threading.Thread(target=work, args=(u,)) for u in units * 2]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


# -- copies --------------------------------------------------------------------------------------


@pytest.mark.parametrize("make_copy", [copy.copy, copy.deepcopy,
                                       lambda a: a.__copy__(), lambda a: a.__deepcopy__({})])
@pytest.mark.parametrize("shape", SHAPES)
def test_copies_are_new_arrays_with_the_same_bits_and_unit(make_copy, shape):
    values = SHAPES[shape](np.array(VALUES))
    a = QuarmelArray(values, _CORPUS_UNITS[20])
    c = make_copy(a)
    assert type(c) is QuarmelArray and c is not a
    assert c.shape == a.shape and c.dtype == np.float64
    assert c.value.view("u8").tolist() == a.value.view("u8").tolist()
    assert element_state(c.unit) == element_state(a.unit)
    assert not np.shares_memory(c.value, a.value)
    assert c.value.flags.f_contiguous == a.value.flags.f_contiguous or a.ndim < 2 or \
        not (a.value.flags.c_contiguous or a.value.flags.f_contiguous)
    if c.size:
        c.value.flat[0] = 42.0
        assert a.value.flat[0] != 42.0


def test_deepcopy_of_a_container_copies_each_array_once():
    a = QuarmelArray([1.0, 2.0], "m")
    box = [a, a]
    copied = copy.deepcopy(box)
    assert copied[0] is copied[1] and copied[0] is not a


# -- documentation -------------------------------------------------------------------------------

DOCUMENTED = ["as_base_units", "simplify", "latex", "descriptive", "__round__", "round_sfig",
              "__format__", "__copy__", "__deepcopy__", "__reduce_ex__", "__reduce__",
              "_reconstruct"]


@pytest.mark.parametrize("name", DOCUMENTED)
def test_docstring_examples_run_as_shown(name):
    import doctest

    text = getattr(QuarmelArray, name).__doc__
    test = doctest.DocTestParser().get_doctest(
        text, {"QuarmelArray": QuarmelArray, "Quarmel": Quarmel}, name, None, 0)
    assert test.examples, "every method shows an example"
    runner = doctest.DocTestRunner()
    runner.run(test)
    assert runner.summarize(verbose=False).failed == 0
