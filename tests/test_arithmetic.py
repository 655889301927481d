"""Quantity arithmetic: operators, reflected operands, powers, unary operations and exp/log."""

import itertools
import math
import operator

import pytest

from conftest import (
    DECIBEL_BASE, FOOT, LogQuarmel, Quarmel, assert_same_float, dimless, notes_of, qty,
    raises_exactly, snapshot,
)


def km(v):
    return qty(v, "km")


def m(v):
    return qty(v, "m")


# expression builder, expected value, expected text (full-simplified display)
RESULT_CASES = [
    ("1 km + 500 m", lambda: km(1) + m(500), 1.5, "1.5 [km]"),
    ("500 m + 1 km", lambda: m(500) + km(1), 1500.0, "1500 [m]"),
    ("'km' + 1 m", lambda: "km" + m(1), 1001.0, "1001 [m]"),
    ("1 m + 'km'", lambda: m(1) + "km", 1001.0, "1001 [m]"),
    ("'km' - 1 m", lambda: "km" - m(1), 999.0, "999 [m]"),
    ("1 m - 'km'", lambda: m(1) - "km", -999.0, "-999 [m]"),
    ("1 km - 500 m", lambda: km(1) - m(500), 0.5, "0.5 [km]"),
    ("10 C + 5 K", lambda: qty(10, "degree Celsius") + qty(5, "K"), 15.0, "15 [°C]"),
    ("10 C + 283.15 K", lambda: qty(10, "degree Celsius") + qty(283.15, "K"), 293.15,
     "293.15 [°C]"),
    ("2 m * 3 m", lambda: m(2) * m(3), 6.0, "6 [m2]"),
    ("1 km / 1 m", lambda: km(1) / m(1), 1000.0, "1000 []"),
    ("1 m * 1 ft", lambda: m(1) * qty(1, "ft"), 1.0, "1 [ft.m]"),
    ("1 m2 / 1 ft", lambda: qty(1, "m2") / qty(1, "ft"), 1 / FOOT, "3.280839895013123 [m]"),
    ("2 / 4 m", lambda: 2 / m(4), 0.5, "0.5 [1/m]"),
    ("4 m / 2", lambda: m(4) / 2, 2.0, "2 [m]"),
    ("3 * 2 m", lambda: 3 * m(2), 6.0, "6 [m]"),
    ("2 m * 3.5", lambda: m(2) * 3.5, 7.0, "7 [m]"),
    ("1 Hz * 1 s", lambda: qty(1, "Hz") * qty(1, "s"), 1.0, "1 []"),
    ("2 m ** 2", lambda: m(2) ** 2, 4.0, "4 [m2]"),
    ("4 m2 ** 0.5", lambda: qty(4, "m2") ** 0.5, 2.0, "2 [m]"),
    ("2 m ** -1", lambda: m(2) ** -1, 0.5, "0.5 [1/m]"),
    ("2 ** 3 (dimensionless)", lambda: 2 ** dimless(3), 8.0, "8 []"),
    ("(1 B) ** 2 (dimensionless)", lambda: LogQuarmel.unit("B") ** dimless(2), 100.0, "100 []"),
    ("2 ** (1 B as exponent)", lambda: dimless(2) ** LogQuarmel.unit("B"), 1024.0, "1024 []"),
    ("5 - 2 (dimensionless)", lambda: 5 - dimless(2), 3.0, "3 []"),
    ("dimensionless 2 + True", lambda: dimless(2) + True, 3.0, "3 []"),
    ("-(2 m)", lambda: -m(2), -2.0, "-2 [m]"),
    ("+(2 m)", lambda: +m(2), 2.0, "2 [m]"),
    ("abs(-2 m)", lambda: abs(m(-2)), 2.0, "2 [m]"),
]


@pytest.mark.parametrize("name, build, value, text", RESULT_CASES, ids=[c[0] for c in RESULT_CASES])
def test_arithmetic_result(name, build, value, text):
    r = build()
    assert type(r) is Quarmel
    assert_same_float(float(r), value)
    assert str(r) == text


def test_offsets_take_no_part_in_addition():
    # The other operand counts as an amount in its own scale, like a temperature difference.
    r = qty(10, "degree Celsius") + qty(5, "K")
    assert r.descriptive() == "15 [degree Celsius]"


# Arithmetic on temperatures: the result's unit is the operand's, so normalising it converts
# °C into °C, which must not move the value. Expected values are plain float arithmetic.
OFFSET_ARITHMETIC_CASES = [
    ("0.1 * 1 °C", lambda: 0.1 * Quarmel.unit("°C"), 0.1, "0.1 [°C]"),
    ("1 °C * 0.1", lambda: Quarmel.unit("°C") * 0.1, 0.1, "0.1 [°C]"),
    ("10 * 1 °C", lambda: 10 * Quarmel.unit("°C"), 10.0, "10 [°C]"),
    ("20 °C + 1 °C", lambda: qty(20, "°C") + qty(1, "°C"), 21.0, "21 [°C]"),
    ("21 °C - 1 °C", lambda: qty(21, "°C") - qty(1, "°C"), 20.0, "20 [°C]"),
    ("0.1 °C + 0.2 °C", lambda: qty(0.1, "°C") + qty(0.2, "°C"), 0.1 + 0.2,
     "0.30000000000000004 [°C]"),
    ("37 °C / 2", lambda: qty(37, "°C") / 2, 18.5, "18.5 [°C]"),
    ("-(20 °C)", lambda: -qty(20, "°C"), -20.0, "-20 [°C]"),
    ("+(36.6 °C)", lambda: +qty(36.6, "°C"), 36.6, "36.6 [°C]"),
    ("32 * 1 °F", lambda: 32 * Quarmel.unit("°F"), 32.0, "32 [°F]"),
    ("98.6 °F + 1 °F", lambda: qty(98.6, "°F") + qty(1, "°F"), 98.6 + 1.0, "99.6 [°F]"),
    ("300 K - 0.5 K", lambda: qty(300, "K") - qty(0.5, "K"), 299.5, "299.5 [K]"),
    ("20 °C + 5 K", lambda: qty(20, "°C") + qty(5, "K"), 25.0, "25 [°C]"),
    ("(3 °C) ** 2", lambda: qty(3, "°C") ** 2, 9.0, "9 [°C2]"),
    ("(4 °C2) ** 0.5", lambda: qty(4, "°C2") ** 0.5, 2.0, "2 [°C]"),
]


@pytest.mark.parametrize("name, build, value, text", OFFSET_ARITHMETIC_CASES,
                         ids=[c[0] for c in OFFSET_ARITHMETIC_CASES])
def test_arithmetic_on_offset_units_keeps_exact_values(name, build, value, text):
    r = build()
    assert_same_float(float(r), value)
    assert str(r) == text
    assert_same_float(float(r), value)  # printing normalised it in place, without a change


# -- fractional powers -----------------------------------------------------------------------------

FRACTIONAL_PARTS = [("m", 0.1, 1.0), ("ft", 0.2, FOOT), ("in", 0.3, 0.0254)]


def fractional_products():
    """m^0.1, ft^0.2 and in^0.3 multiplied in every order and both groupings."""
    for order in itertools.permutations(FRACTIONAL_PARTS):
        a, b, c = (Quarmel.unit(u) ** p for u, p, _ in order)
        yield "(" + ".".join(u for u, _, _ in order) + ") left", (a * b) * c
        yield "(" + ".".join(u for u, _, _ in order) + ") right", a * (b * c)


def test_fractional_power_products_in_every_order_are_length_to_the_0_6():
    # 1 m^0.1 ft^0.2 in^0.3 in meters^0.6, computed from the foot and inch in meters.
    expected = FOOT ** 0.2 * 0.0254 ** 0.3
    target = Quarmel.unit("m") ** 0.6
    for name, q in fractional_products():
        assert q.as_number(target) == pytest.approx(expected, rel=1e-15), name
        assert float(q.as_base_units()) == pytest.approx(expected, rel=1e-15), name
        # It adds to and compares with any other length^0.6.
        total = q + target
        assert total.as_number(target) == pytest.approx(expected + 1, rel=1e-15), name
        assert q < target and target > q and q != target, name
        assert q.descriptive().startswith("1 [")  # printing normalises without a failure


def test_nearly_cancelling_fractional_powers_are_dimensionless():
    m, ft, inch = (Quarmel.unit(u) for u in ("m", "ft", "in"))
    expected = FOOT ** 0.1 / 0.0254 ** 0.3
    for q in ((m ** 0.2) * (ft ** 0.1) / (inch ** 0.3), (m ** 0.2) * ((ft ** 0.1) / (inch ** 0.3))):
        assert q.as_unitless() == pytest.approx(expected, rel=1e-14)
        assert (q + 1).as_unitless() == pytest.approx(expected + 1, rel=1e-14)
        assert q > 2 and 3 > q


@pytest.mark.parametrize("build, message", [
    (lambda: Quarmel.unit("m") ** 0.6 + Quarmel.unit("m") ** 0.5,
     "[m0.6] and [m0.5] are not compatible"),
    (lambda: (Quarmel.unit("m") ** 0.6).as_unit(Quarmel.unit("m") ** 0.6000001),
     "[m0.6] and [m0.6000001] are not compatible"),
    (lambda: Quarmel.unit("m") ** 0.6 < Quarmel.unit("m") ** 0.61,
     "[m0.61] and [m0.6] are not compatible"),
])
def test_fractional_powers_that_really_differ_stay_incompatible(build, message):
    raises_exactly(TypeError, message, build)


def test_unary_operations_on_m_per_ft():
    q = Quarmel.unit("m/ft")
    a = abs(q)
    assert_same_float(float(a), 1.0)  # unit kept, not normalised
    assert_same_float(a.as_unitless(), 1 / FOOT)
    p = +q
    assert_same_float(float(p), 3.280839895013123)
    assert p.descriptive() == "3.280839895013123 []"
    n = -q
    assert_same_float(float(n), -3.280839895013123)
    assert n.descriptive() == "-3.280839895013123 []"
    assert_same_float(float(q), 1.0)  # operand untouched


@pytest.mark.parametrize("value, expected", [(-2.0, 2.0), (-0.0, 0.0), (-math.inf, math.inf),
                                             (3.0, 3.0)])
def test_abs_clears_the_sign_bit(value, expected):
    q = Quarmel.unit("m/s") * value  # two entries: the scale formula keeps the sign of zero
    assert_same_float(float(q), value)
    assert_same_float(float(abs(q)), expected)


def test_negation_flips_the_sign_bit_of_nan():
    q = -(Quarmel.unit("m/s") * math.nan)
    assert math.isnan(float(q))
    positive_nan = float(Quarmel.unit("m/s") * math.nan)
    assert math.copysign(1.0, float(q)) == -math.copysign(1.0, positive_nan)


@pytest.mark.parametrize("build, message", [
    (lambda: m(1) + qty(1, "s"), "[m] and [s] are not compatible"),
    (lambda: m(1) - qty(1, "s"), "[m] and [s] are not compatible"),
    (lambda: m(1) + 1, "[m] and [] are not compatible"),
    (lambda: 1 + m(1), "[m] and [] are not compatible"),
    (lambda: 1 - m(1), "[m] and [] are not compatible"),
    (lambda: "s" + m(1), "[m] and [s] are not compatible"),
    (lambda: "s" - m(1), "[m] and [s] are not compatible"),
    (lambda: m(2) ** m(1), "[m] and [] are not compatible"),
    (lambda: 2 ** m(3), "[m] and [] are not compatible"),
    (lambda: m(2) ** "m", "[m] and [] are not compatible"),
    (lambda: m(1) + LogQuarmel.unit("B"), "[m] and [] are not compatible"),
    (lambda: LogQuarmel.unit("B") + m(1), "[m] and [] are not compatible"),
])
def test_incompatible_operands_raise_at_once(build, message):
    exc = raises_exactly(TypeError, message, build)
    assert notes_of(exc) == []


def test_power_exponent_in_a_scaled_dimensionless_unit_counts_with_its_scale():
    # km/m as built by the constructor has scale 1000: an exponent of 1 of it is 1000.
    r = Quarmel.unit("m") ** Quarmel.unit("km/m")
    assert r.descriptive() == "1 [meter1000]"


def test_pow_with_modulus_equals_plain_power():
    q = qty(3, "m")
    assert str(pow(q, 2, 5)) == str(q ** 2) == "9 [m2]"
    assert str(pow(q, 2, None)) == "9 [m2]"
    with pytest.raises(TypeError) as info:
        pow(q, 2, "x")
    assert "unsupported operand" in str(info.value)


@pytest.mark.parametrize("build, expected", [
    (lambda: m(1) / 0, math.inf),
    (lambda: m(1) / 0.0, math.inf),
    (lambda: m(-1) / 0, -math.inf),
    (lambda: m(0) / 0, math.nan),
    (lambda: 1 / m(0), math.inf),
    (lambda: m(1).__div__(0), math.inf),
    (lambda: m(1).__rdiv__(0), 0.0),
    (lambda: dimless(0) ** -1, math.inf),
    (lambda: dimless(-8) ** (1 / 3), math.nan),
    (lambda: m(1e308) * 10, math.inf),
])
def test_ieee_results_instead_of_exceptions(build, expected):
    assert_same_float(float(build()), expected)


@pytest.mark.parametrize("operand", ["wombats", None, object()])
def test_unusable_operand_gives_the_interpreters_type_error(operand):
    for op in (operator.add, operator.sub, operator.mul, operator.truediv, operator.pow):
        with pytest.raises(TypeError) as info:
            op(m(1), operand)
        # str * quantity ends in the interpreter's sequence-repeat attempt.
        assert str(info.value).startswith(("unsupported operand", "can't multiply sequence"))


def test_div_method_raises_the_coercion_error_while_the_operator_does_not():
    obj = object()
    exc = raises_exactly(TypeError, f"{obj} cannot be coerced into a unit", m(1).__div__, obj)
    assert notes_of(exc) == ["while processing 'other'"]
    exc = raises_exactly(TypeError, f"{obj} cannot be coerced into a unit", m(1).__rdiv__, obj)
    assert notes_of(exc) == ["while processing 'other'"]
    with pytest.raises(TypeError) as info:
        m(1) / obj
    assert "unsupported operand" in str(info.value)


def test_div_and_rdiv_methods():
    assert str(m(6).__div__(qty(2, "s"))) == "3 [m/s]"
    assert str(m(4).__rdiv__(2)) == "0.5 [1/m]"
    assert str(m(4).__rdiv__("km")) == "250 []"  # km/m cancels, its scale goes into the value


@pytest.mark.parametrize("name, value, expected", [
    ("exp", 0.0, 1.0),
    ("exp", 1.0, math.exp(1.0)),
    ("log", 1.0, 0.0),
    ("log", -1.0, math.nan),
    ("log", 0.0, -math.inf),
    ("log10", 100.0, 2.0),
    ("log10", -1.0, math.nan),
])
def test_exp_log_log10_of_dimensionless_values(name, value, expected):
    q = dimless(value)
    for method in (name, f"__{name}__"):
        result = getattr(q, method)()
        assert type(result) is float
        assert_same_float(result, expected)


def test_exp_log_use_the_value_in_the_empty_unit():
    q = Quarmel.unit("km/m")  # scale 1000, value 1
    assert_same_float(q.log10(), 3.0)
    assert_same_float(q.log(), math.log(1000.0))
    assert q.exp() == math.inf


@pytest.mark.parametrize("name", ["exp", "__exp__", "log", "__log__", "log10", "__log10__"])
def test_exp_log_of_a_dimensioned_quantity_is_incompatible(name):
    raises_exactly(TypeError, "[m] and [] are not compatible", getattr(m(2), name))


def test_log_quarmel_operands_multiply_by_their_linear_ratio():
    three_db = LogQuarmel.unit("dB") * 3
    ratio = math.pow(DECIBEL_BASE, 3)
    left = m(2) * three_db
    right = three_db * m(2)
    assert type(left) is Quarmel and type(right) is Quarmel
    assert_same_float(float(left), 2 * ratio)
    assert_same_float(float(right), ratio * 2)
    assert str(LogQuarmel.unit("B") * m(2)) == "20 [m]"
    assert str(three_db) == "3 [dB]"


BINARY = [operator.add, operator.sub, operator.mul, operator.truediv]


@pytest.mark.parametrize("op", BINARY + [operator.pow], ids=lambda o: o.__name__)
def test_operands_are_never_modified(op):
    a = Quarmel.unit("m/ft")
    b = Quarmel.unit("km/m")
    c = Quarmel.unit("s/hr")
    before = [snapshot(x) for x in (a, b, c)]
    if op is operator.pow:
        results = [a ** b, b ** c, pow(a, c, 3)]
    else:
        results = [op(a, b), op(b, c), op(a, 2.0), op(3, c), op(a, "km/m")]
    assert all(type(r) is Quarmel for r in results)
    assert all(r is not x for r in results for x in (a, b, c))
    assert [snapshot(x) for x in (a, b, c)] == before


def test_unary_and_method_operations_never_modify_self():
    q = Quarmel.unit("m/ft")
    before = snapshot(q)
    for f in (operator.neg, operator.pos, abs, lambda x: x.exp(), lambda x: x.log10(),
              lambda x: x.__div__(2), lambda x: x.__rdiv__(2)):
        f(q)
        assert snapshot(q) == before


def test_augmented_assignment_rebinds_to_a_new_object():
    q = m(1)
    alias = q
    q += m(2)
    assert q is not alias
    assert str(q) == "3 [m]"
    assert str(alias) == "1 [m]"
    q *= 2
    assert str(q) == "6 [m]"


@pytest.mark.parametrize("op", [operator.floordiv, operator.mod, divmod, operator.matmul,
                                operator.and_, operator.or_, operator.xor, operator.lshift,
                                operator.rshift], ids=lambda o: o.__name__)
def test_operators_without_slots_are_rejected(op):
    with pytest.raises(TypeError):
        op(m(4), m(2))
    with pytest.raises(TypeError):
        op(dimless(4), 2)


def test_invert_is_rejected():
    with pytest.raises(TypeError):
        ~m(1)


def test_subtraction_reflected_keeps_self_unit_and_order():
    r = "km" - m(1)  # other - self, in self's unit
    assert r.descriptive() == "999 [meter]"
    r = 1 - Quarmel.unit("km/m")  # dimensionless: (1*1)/1000 - 1 in km/m, then normalised
    assert_same_float(float(r), (1.0 / 1000.0 - 1.0) * 1000.0)


UNREPRESENTABLE = (
    " cannot be represented: unit exponents and dimensions must be finite and smaller than "
    "2**53 in magnitude"
)


@pytest.mark.parametrize("build, operation", [
    (lambda: Quarmel.unit("m") ** math.nan, "[m] ** NaN"),
    (lambda: Quarmel.unit("m") ** math.inf, "[m] ** inf"),
    (lambda: Quarmel.unit("m") ** -math.inf, "[m] ** -inf"),
    (lambda: Quarmel.unit("rad") ** math.nan, "[rad] ** NaN"),
    # 1e17 + (-2) is 1e17 again: the exponent of s would lose newton's -2.
    (lambda: (Quarmel.unit("s") ** 1e17 * Quarmel.unit("N")) / Quarmel.unit("s") ** 1e17,
     "[s] ** 100000000000000000"),
    (lambda: Quarmel.unit("m") ** 1e308 * Quarmel.unit("m") ** 1e308, "[m] ** 1" + "0" * 308),
    # Each factor alone is representable, the product's exponent 2**53 is not.
    (lambda: Quarmel.unit("m") ** 2.0**52 * Quarmel.unit("m") ** 2.0**52,
     f"[m{2**52}] * [m{2**52}]"),
    (lambda: Quarmel.unit("m") ** 2.0**52 / Quarmel.unit("m") ** -(2.0**52),
     f"[m{2**52}] / [1/m{2**52}]"),
    # The dimension overflows although the exponent does not: kg.m2/s2 ** 2**52.
    (lambda: Quarmel.unit("J") ** 2.0**52, f"[J] ** {2**52}"),
])
def test_unrepresentable_exponent_raises_value_error(build, operation):
    raises_exactly(ValueError, operation + UNREPRESENTABLE, build)


@pytest.mark.parametrize("exponent", [math.nan, math.inf, -math.inf])
@pytest.mark.parametrize("base", [2.0, 0.5, 1.0, 0.0, -3.0])
def test_bare_number_to_a_non_finite_power_follows_ieee(base, exponent):
    expected = math.pow(base, exponent)
    for result in (dimless(base) ** exponent, base ** dimless(exponent),
                   dimless(base) ** dimless(exponent)):
        assert result.descriptive().endswith("[]")
        assert_same_float(float(result), expected)


def test_representable_large_exponents_keep_their_dimension():
    # Whole exponents below 2**53 are exact, so products and quotients stay in step.
    q = (Quarmel.unit("s") ** 2.0**50 * Quarmel.unit("N")) / Quarmel.unit("s") ** 2.0**50
    assert q.as_base_units().descriptive() == "1 [kilogram.meter/second2]"


# Found by fuzzing: a dimensionless compound unit raised to a fractional power. The
# carried dimension (0 x p) and the one recomputed from the entries (sums of fractional
# products) differ in the last bit, which the quick normalisation's self-check must take
# for the same dimension.
@pytest.mark.parametrize("p", [1 / 3, 0.1, 1 / 3600])
def test_fractional_power_of_a_dimensionless_compound_unit(p):
    base = Quarmel.unit("W.hr.s2/kg.m2")  # kg.m2/s3 . s . s2 / (kg.m2): dimensionless, 3600
    try:
        result = base ** p
    except BaseException as e:  # noqa: BLE001 - InternalFailure derives from BaseException
        pytest.fail(f"{type(e).__name__}: {e}")
    assert math.isclose(result.as_unitless(), 3600.0**p, rel_tol=1e-12)


# Found by fuzzing: a large non-whole power. 1073741823.9999999 times the unit's whole
# dimensions, summed unit by unit, misses the carried product in the last bit.
@pytest.mark.parametrize("text", ["C.V", "W.s/J", "Wb/V.s"])
def test_fractional_power_of_a_large_non_whole_exponent(text):
    p = 1073741823.9999999
    try:
        result = Quarmel.unit(text) ** p
    except BaseException as e:  # noqa: BLE001 - InternalFailure derives from BaseException
        pytest.fail(f"{type(e).__name__}: {e}")
    # Every unit here has scale 1, so the power is 1 in any unit, base units included.
    assert float(result) == 1.0
    assert float(result.as_base_units()) == 1.0
