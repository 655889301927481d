"""LogQuarmel: logarithmic ratio quantities (bel, decibel, neper, semitone) from Python."""

import inspect
import math

import pytest

from conftest import (
    DECIBEL_BASE, LogQuarmel, Quarmel, assert_same_float, notes_of, qty, raises_exactly,
    richcompare_slot, same_float,
    dimless,  # noqa: F401 - named by the expressions that evaluate() reads
)

BEL = 10.0
NEPER = 2.718281828459045
SEMITONE = 1.0594630943592953
BASES = {"B": BEL, "dB": DECIBEL_BASE, "Np": NEPER, "stn": SEMITONE}
NAN = float("nan")
INF = float("inf")


def lq(value, symbol):
    """A LogQuarmel of `value` in the unit `symbol` (scaling by a number keeps the unit)."""
    return LogQuarmel.unit(symbol) * value


def ratio(value, symbol):
    """The linear ratio the module must compute for `value` in `symbol`: pow(base, value)."""
    return BASES[symbol] ** value


def count(r, symbol):
    """A ratio as a count of `symbol`, through the natural logarithm as the module does."""
    return math.log(r) / math.log(BASES[symbol])


def value_of(q):
    return q.as_number()


def symbol_of(q):
    return str(q).rsplit("[", 1)[1].rstrip("]")


def assert_log(q, value, symbol):
    assert type(q) is LogQuarmel
    assert symbol_of(q) == symbol
    assert_same_float(value_of(q), value)


# ---------------------------------------------------------------- construction


@pytest.mark.parametrize(
    "text, symbol",
    [
        ("B", "B"),
        ("bel", "B"),
        ("dB", "dB"),
        ("decibel", "dB"),
        ("Np", "Np"),
        ("neper", "Np"),
        ("stn", "stn"),
        ("semitone", "stn"),
    ],
)
def test_unit_finds_every_name_and_symbol_with_value_one(text, symbol):
    q = LogQuarmel.unit(text)
    assert type(q) is LogQuarmel
    assert q.as_number() == 1.0
    assert str(q) == f"1 [{symbol}]"
    assert repr(q) == f"1 [{symbol}]"
    assert float(q) == BASES[symbol]


def test_unit_accepts_its_parameter_by_keyword():
    assert str(LogQuarmel.unit(unit_name_or_symbol="Np")) == "1 [Np]"


@pytest.mark.parametrize("text", ["db", "DB", "mB", "", "Bel", "dB ", "kB", "m"])
def test_unit_rejects_anything_but_the_exact_words(text):
    with pytest.raises(LookupError) as excinfo:
        LogQuarmel.unit(text)
    assert type(excinfo.value) is LookupError
    assert str(excinfo.value) == f"Logarithmic ratio unit {text} not found"
    assert excinfo.value.args == (f"Logarithmic ratio unit {text} not found",)


def test_unit_argument_errors_name_the_parameter():
    with pytest.raises(TypeError) as missing:
        LogQuarmel.unit()
    assert str(missing.value) == (
        "LogQuarmel.unit() missing 1 required positional argument: 'unit_name_or_symbol'"
    )
    with pytest.raises(TypeError) as wrong:
        LogQuarmel.unit(5)
    assert str(wrong.value) == "'int' object is not an instance of 'str'"
    assert notes_of(wrong.value) == ["while processing 'unit_name_or_symbol'"]


# ------------------------------------------------------------ type and table


@pytest.mark.parametrize(
    "name, signature",
    [
        ("unit", "($cls, unit_name_or_symbol)"),
        ("as_unit", "($self, other)"),
        ("as_number", "($self, other=None)"),
        ("as_unitless", "($self)"),
        ("round_sfig", "($self, n_sig_figs)"),
        ("__div__", "($self, other)"),
        ("__rdiv__", "($self, other)"),
        ("__round__", "($self, ndigits=None)"),
        ("__exp__", "($self)"),
        ("exp", "($self)"),
        ("__log__", "($self)"),
        ("log", "($self)"),
        ("__log10__", "($self)"),
        ("log10", "($self)"),
    ],
)
def test_methods_carry_exactly_their_text_signature(name, signature):
    method = LogQuarmel.__dict__[name]
    assert method.__text_signature__ == signature
    assert method.__doc__  # the description below the signature


def test_signatures_report_parameter_names_and_defaults():
    assert list(inspect.signature(LogQuarmel.as_number).parameters) == ["self", "other"]
    assert inspect.signature(LogQuarmel.as_number).parameters["other"].default is None
    assert inspect.signature(LogQuarmel.__round__).parameters["ndigits"].default is None
    assert list(inspect.signature(LogQuarmel.round_sfig).parameters) == ["self", "n_sig_figs"]


def test_type_is_documented_unhashable_and_always_true():
    q = LogQuarmel.unit("dB")
    assert LogQuarmel.__doc__.startswith("A logarithmic ratio")
    assert LogQuarmel.__hash__ is None
    with pytest.raises(TypeError):
        hash(q)
    assert bool(q) and bool(lq(0.0, "B")) and bool(lq(NAN, "B"))


def test_type_has_only_the_documented_number_slots():
    q = LogQuarmel.unit("B")
    for absent in ("__floordiv__", "__mod__", "__divmod__", "__index__", "__iadd__", "__invert__"):
        assert not hasattr(q, absent)
    with pytest.raises(TypeError):
        q // 2
    with pytest.raises(TypeError):
        q % 2
    with pytest.raises(TypeError):
        ~q
    with pytest.raises(TypeError):
        [1, 2][q]


def test_augmented_assignment_rebinds_to_a_new_object():
    a = LogQuarmel.unit("B")
    b = a
    a += LogQuarmel.unit("B")
    assert a is not b
    assert_log(a, 2.0, "B")
    assert_log(b, 1.0, "B")


# ---------------------------------------------------------------- conversions


@pytest.mark.parametrize(
    "value, source, target",
    [
        (1.0, "B", "dB"),
        (1.0, "dB", "B"),
        (2.0, "Np", "B"),
        (12.0, "stn", "Np"),
        (-3.5, "dB", "stn"),
        (1.0, "B", "B"),
        (0.0, "Np", "dB"),
    ],
)
def test_as_unit_goes_through_the_log_of_the_ratio(value, source, target):
    converted = lq(value, source).as_unit(LogQuarmel.unit(target))
    assert_log(converted, count(ratio(value, source), target), target)


def test_one_bel_in_decibel_is_ten_up_to_the_last_bit():
    converted = LogQuarmel.unit("B").as_unit(LogQuarmel.unit("decibel"))
    assert str(converted) == "9.999999999999998 [dB]"
    assert converted.as_number() == pytest.approx(10.0, rel=4e-16)


def test_as_unit_ignores_the_value_of_other_and_accepts_self():
    q = lq(3.0, "dB")
    assert_log(q.as_unit(lq(-7.0, "B")), count(ratio(3.0, "dB"), "B"), "B")
    assert_log(q.as_unit(q), count(ratio(3.0, "dB"), "dB"), "dB")
    assert_log(q.as_unit(other=LogQuarmel.unit("Np")), count(ratio(3.0, "dB"), "Np"), "Np")


def test_as_unit_of_a_huge_value_overflows_to_infinity():
    assert_log(lq(1e6, "dB").as_unit(LogQuarmel.unit("B")), INF, "B")


def test_as_number_without_other_is_the_logarithmic_value():
    q = lq(2.5, "dB")
    assert_same_float(q.as_number(), 2.5)
    assert_same_float(q.as_number(None), 2.5)
    assert_same_float(q.as_number(other=None), 2.5)
    assert_same_float(LogQuarmel.unit("dB").as_number(), 1.0)


def test_as_number_with_other_is_the_value_in_others_unit():
    one_db = LogQuarmel.unit("dB")
    assert_same_float(one_db.as_number(LogQuarmel.unit("B")), count(DECIBEL_BASE, "B"))
    assert one_db.as_number(LogQuarmel.unit("B")) == pytest.approx(0.1, rel=1e-15)
    assert_same_float(lq(2.0, "Np").as_number(lq(9.0, "stn")), count(ratio(2.0, "Np"), "stn"))


@pytest.mark.parametrize("method", ["as_unit", "as_number"])
@pytest.mark.parametrize(
    "other, type_name", [(3, "int"), (2.5, "float"), ("dB", "str"), ([1], "list")]
)
def test_other_must_be_a_log_quarmel(method, other, type_name):
    with pytest.raises(TypeError) as excinfo:
        getattr(LogQuarmel.unit("B"), method)(other)
    assert str(excinfo.value) == f"'{type_name}' object is not an instance of 'LogQuarmel'"
    assert notes_of(excinfo.value) == ["while processing 'other'"]


@pytest.mark.parametrize("method", ["as_unit", "as_number"])
def test_other_may_not_be_a_quarmel(method):
    with pytest.raises(TypeError) as excinfo:
        getattr(LogQuarmel.unit("B"), method)(Quarmel.unit("m"))
    assert str(excinfo.value).endswith("object is not an instance of 'LogQuarmel'")
    assert notes_of(excinfo.value) == ["while processing 'other'"]


def test_method_arity_errors_use_the_full_method_name():
    q = LogQuarmel.unit("B")
    with pytest.raises(TypeError) as too_many:
        q.as_number(q, q)
    assert str(too_many.value) == (
        "LogQuarmel.as_number() takes from 0 to 1 positional arguments but 2 were given"
    )
    with pytest.raises(TypeError) as missing:
        q.as_unit()
    assert str(missing.value) == (
        "LogQuarmel.as_unit() missing 1 required positional argument: 'other'"
    )
    with pytest.raises(TypeError) as keyword:
        q.round_sfig(n=3)
    assert str(keyword.value) == "LogQuarmel.round_sfig() got an unexpected keyword argument 'n'"


# ---------------------------------------------------------- float() and int()


@pytest.mark.parametrize(
    "value, symbol, as_float, as_int",
    [
        (1.0, "dB", DECIBEL_BASE, 1),
        (1.0, "B", 10.0, 10),
        (1.0, "Np", NEPER, 2),
        (2.0, "Np", NEPER**2.0, 7),
        (-1.0, "B", 0.1, 0),
        (9.0, "B", 1e9, 1000000000),
        (100.0, "B", 1e100, int(1e100)),
        (-INF, "B", 0.0, 0),
    ],
)
def test_float_is_the_ratio_and_int_truncates_it(value, symbol, as_float, as_int):
    q = lq(value, symbol)
    assert_same_float(float(q), as_float)
    assert_same_float(q.as_unitless(), as_float)
    assert type(int(q)) is int
    assert int(q) == as_int


@pytest.mark.parametrize("value, error", [(400.0, OverflowError), (NAN, ValueError)])
def test_int_of_a_non_finite_ratio_raises_as_int_of_a_float_does(value, error):
    with pytest.raises(error) as expected:
        int(float(lq(value, "B")))
    raises_exactly(error, str(expected.value), int, lq(value, "B"))


# -------------------------------------------------------------------- rounding

# Values whose ratio is exactly a halfway case (pow gives back the ratio bit for bit).
HALF_2_5 = (math.log(2.5) / math.log(10.0), "B")  # ratio 2.5
HALF_0_5 = (-math.log(2.0), "Np")  # ratio 0.5
HALF_12_5 = (math.log(12.5) / math.log(NEPER), "Np")  # ratio 12.5
HALF_1_25 = (math.log(1.25) / math.log(10.0), "B")  # ratio 1.25


@pytest.mark.parametrize(
    "value, symbol, ndigits, expected",
    [
        (1.0, "dB", None, 1.0),
        (1.0, "B", None, 10.0),
        (1.0, "dB", 2, 1.26),
        (1.0, "B", -1, 10.0),
        (3.0, "dB", 3, 1.995),
        (2.0, "B", -2, 100.0),
        (2.0, "B", -3, 0.0),
        (*HALF_2_5, None, 3.0),
        (*HALF_0_5, None, 1.0),
        (*HALF_12_5, None, 13.0),
        (*HALF_1_25, 1, 1.3),
        (1.0, "dB", True, 1.3),
        (1.0, "dB", 400, NAN),  # 10**400 is infinite: inf / inf
        (NAN, "B", None, NAN),
    ],
)
def test_round_returns_a_float_rounded_half_away_from_zero(value, symbol, ndigits, expected):
    q = lq(value, symbol)
    result = q.__round__() if ndigits is None else q.__round__(ndigits)
    assert_same_float(result, expected)
    assert_same_float(q.__round__(ndigits=ndigits), expected)


def test_builtin_round_calls_round_and_keeps_the_float():
    assert_same_float(round(LogQuarmel.unit("B")), 10.0)
    assert_same_float(round(LogQuarmel.unit("dB"), 2), 1.26)


@pytest.mark.parametrize(
    "ndigits, error", [("2", TypeError), (2.0, TypeError), (2**31, OverflowError)]
)
def test_round_rejects_non_int32_ndigits_with_a_note(ndigits, error):
    with pytest.raises(error) as excinfo:
        LogQuarmel.unit("dB").__round__(ndigits)
    assert notes_of(excinfo.value) == ["while processing 'ndigits'"]


@pytest.mark.parametrize(
    "value, symbol, n_sig_figs, expected",
    [
        (1.0, "dB", 3, 1.26),
        (0.5, "B", 2, 3.16),  # the magnitude of 0.5 asks for two decimals of the ratio
        (12.5, "dB", 3, 17.8),  # magnitude 1: one decimal of 17.78...
        (-20.0, "dB", 1, 0.0),  # magnitude 1: the ratio 0.01 rounds to tenths, not to 0.01
        (*HALF_2_5, 0, 3.0),  # magnitude of 0.398 is -1: no decimals, halfway goes up
        (2.0, "B", -1, 100.0),
        (0.0, "B", 3, NAN),
        (-0.0, "Np", 1, NAN),
        (INF, "B", 3, NAN),
        (-INF, "B", 3, NAN),
        (NAN, "B", 3, NAN),
        (0.0, "B", 2**31 - 1, NAN),
        (0.0, "B", -(2**31), NAN),
        (INF, "B", 2**31 - 1, NAN),
        (INF, "B", -(2**31), NAN),
        (5.0, "stn", -(2**31), NAN),
        (1e-5, "dB", 2**31 - 1, NAN),
    ],
)
def test_round_sfig_counts_figures_of_the_value_and_rounds_the_ratio(
    value, symbol, n_sig_figs, expected
):
    assert_same_float(lq(value, symbol).round_sfig(n_sig_figs), expected)


def test_round_sfig_rejects_non_int32_counts_with_a_note():
    for bad, error in [("3", TypeError), (None, TypeError), (-(2**31) - 1, OverflowError)]:
        with pytest.raises(error) as excinfo:
            LogQuarmel.unit("dB").round_sfig(bad)
        assert notes_of(excinfo.value) == ["while processing 'n_sig_figs'"]
    assert_same_float(LogQuarmel.unit("dB").round_sfig(n_sig_figs=True), 1.0)


def test_rounding_leaves_the_object_unchanged():
    q = lq(1.0, "dB")
    q.round_sfig(2)
    q.__round__(1)
    assert str(q) == "1 [dB]"


# ------------------------------------------------------------------ text form


@pytest.mark.parametrize(
    "value, symbol, text",
    [
        (3.0, "dB", "3 [dB]"),
        (0.5, "Np", "0.5 [Np]"),
        (-1.5, "stn", "-1.5 [stn]"),
        (0.0, "B", "0 [B]"),
        (-0.0, "B", "-0 [B]"),
        (1e21, "B", "1000000000000000000000 [B]"),
        (1e-7, "dB", "0.0000001 [dB]"),
        (0.1 + 0.2, "B", "0.30000000000000004 [B]"),
        (INF, "Np", "inf [Np]"),
        (-INF, "Np", "-inf [Np]"),
        (NAN, "stn", "NaN [stn]"),
    ],
)
def test_text_form_is_number_text_and_symbol(value, symbol, text):
    q = lq(value, symbol)
    assert str(q) == text
    assert repr(q) == text


# ------------------------------------------------------------------ operators

B1 = LogQuarmel.unit("B")
B2 = lq(2.0, "B")
DB3 = lq(3.0, "dB")
NP1 = LogQuarmel.unit("Np")


def evaluate(expression, **names):
    """Table entries are Python expressions over this module's names, so they read as
    written and name their own test cases."""
    return eval(expression, globals(), names)


def log_result(value, symbol):
    return ("log", value, symbol)


@pytest.mark.parametrize(
    "expression, expected",
    [
        # Two log quantities add and subtract in the left operand's unit.
        ("B1 + B1", log_result(2.0, "B")),
        ("B2 - B1", log_result(1.0, "B")),
        ("B1 - B1", log_result(0.0, "B")),
        ("DB3 + B1", log_result(3.0 + count(10.0, "dB"), "dB")),
        ("B1 + DB3", log_result(1.0 + count(ratio(3.0, "dB"), "B"), "B")),
        ("DB3 - B1", log_result(3.0 - count(10.0, "dB"), "dB")),
        ('NP1 + lq(12.0, "stn")', log_result(1.0 + count(ratio(12.0, "stn"), "Np"), "Np")),
        # With a number, sums and differences are plain ratios.
        ("B1 + 1", 11.0),
        ("1 + B1", 11.0),
        ("B1 - 1", 9.0),
        ("5 - B1", -5.0),
        ("0.5 + DB3", 0.5 + ratio(3.0, "dB")),
        ("DB3 - 0.25", ratio(3.0, "dB") - 0.25),
        # Scaling by a number keeps the log quantity's unit, on either side.
        ("2 * DB3", log_result(6.0, "dB")),
        ("DB3 * 2", log_result(6.0, "dB")),
        ("B1 * True", log_result(1.0, "B")),
        ("B1 * -0.0", log_result(-0.0, "B")),
        ("B1 * B1", 100.0),
        ("DB3 * NP1", ratio(3.0, "dB") * NEPER),
        ("B1 / 2", log_result(0.5, "B")),
        ("B1 / 0", log_result(INF, "B")),
        ("10 / B1", 1.0),
        ("DB3 / DB3", 1.0),
        ("B2 / B1", 10.0),
        ('1 / lq(-INF, "B")', INF),
        # Powers work on ratios; a modulus is accepted and ignored.
        ("B1**2", 100.0),
        ("2**B1", 1024.0),
        ("B1**B1", 1e10),
        ("pow(B1, 2, 7)", 100.0),
        ("pow(B1, 2, 2.5)", 100.0),
        ("pow(B1, 2, DB3)", 100.0),
        ("pow(2, B1, 7)", 1024.0),
        ("B1 ** -0.5", 10.0**-0.5),
        # Unary operators.
        ("-B1", log_result(-1.0, "B")),
        ('-lq(0.0, "dB")', log_result(-0.0, "dB")),
        ("abs(-B1)", 0.1),
        ("+DB3", log_result(3.0, "dB")),
        # Named methods.
        ("B1.__div__(2)", log_result(0.5, "B")),
        ("B1.__div__(2.5)", log_result(0.4, "B")),
        ("B1.__div__(B1)", 1.0),
        ("B1.__div__(other=B2)", 0.1),
        ("B1.__rdiv__(10)", 1.0),
        ("B1.__rdiv__(B2)", 10.0),
        ('lq(0.0, "B").exp()', NEPER),
        ("B2.log10()", 2.0),
        ("NP1.log()", 1.0),
        ("DB3.exp()", math.exp(ratio(3.0, "dB"))),
        ('lq(-INF, "B").log()', -INF),
    ],
)
def test_operator_table(expression, expected):
    result = evaluate(expression)
    if isinstance(expected, tuple):
        _, value, symbol = expected
        assert_log(result, value, symbol)
    else:
        assert_same_float(result, expected)


def test_operators_never_modify_their_operands():
    a, b = lq(2.0, "B"), lq(3.0, "dB")
    for expression in ("a + b", "a - b", "a * b", "a / b", "a**b", "-a", "+a", "abs(a)", "a * 4"):
        evaluate(expression, a=a, b=b)
    assert_log(a, 2.0, "B")
    assert_log(b, 3.0, "dB")
    assert +a is not a


@pytest.mark.parametrize(
    "name, twin", [("exp", "__exp__"), ("log", "__log__"), ("log10", "__log10__")]
)
def test_twins_run_the_same_operation(name, twin):
    for q in (DB3, lq(-2.0, "Np"), lq(NAN, "B")):
        assert same_float(getattr(q, name)(), getattr(q, twin)())


@pytest.mark.parametrize(
    "expression",
    [
        'B1 + "m"',
        '"m" + B1',
        "B1 - None",
        "B1 * 1j",
        "B1 / [1]",
        'pow(B1, 2, "x")',
        'B1**"2"',
    ],
)
def test_operators_reject_other_operands_with_the_interpreters_type_error(expression):
    with pytest.raises(TypeError) as excinfo:
        evaluate(expression)
    assert "cannot be coerced" not in str(excinfo.value)


def test_int32_limits_are_accepted_as_operands():
    assert_log(B1 * (-(2**31)), -2147483648.0, "B")
    assert_same_float(B1 + (2**31 - 1), 10.0 + 2147483647.0)


class Probe:
    """An operand whose str() runs a callback and records that it was called."""

    def __init__(self, callback=None):
        self.calls = 0
        self.callback = callback
        self.seen = []

    def __str__(self):
        self.calls += 1
        if self.callback:
            self.callback(self)
        return "probe"


def test_operators_drop_a_foreign_operand_without_asking_for_its_text():
    probe = Probe()
    with pytest.raises(TypeError):
        B1 + probe
    with pytest.raises(TypeError):
        probe * B1
    with pytest.raises(TypeError):
        pow(B1, 2, probe)
    assert (B1 == probe) is False
    assert (B1 != probe) is True
    assert probe.calls == 0


@pytest.mark.parametrize("method", ["__div__", "__rdiv__"])
@pytest.mark.parametrize(
    "other, text",
    [("3", "3"), ("m", "m"), (None, "None"), ([1, 2], "[1, 2]"), (1 + 2j, "(1+2j)")],
)
def test_division_methods_raise_the_coercion_error(method, other, text):
    with pytest.raises(TypeError) as excinfo:
        getattr(B1, method)(other)
    assert type(excinfo.value) is TypeError
    assert str(excinfo.value) == f"{text} cannot be coerced into a number"
    assert notes_of(excinfo.value) == ["while processing 'other'"]


def test_division_methods_raise_overflow_for_an_int_beyond_the_float_range():
    with pytest.raises(OverflowError) as excinfo:
        B1.__div__(1 << 1024)
    assert notes_of(excinfo.value) == ["while processing 'other'"]


def test_division_method_names_an_unprintable_operand(unraisable):
    class Unprintable:
        def __str__(self):
            raise ValueError("no text")

    operand = Unprintable()
    with pytest.raises(TypeError) as excinfo:
        B1.__rdiv__(operand)
    assert str(excinfo.value) == "<unprintable Unprintable object> cannot be coerced into a number"
    assert [(kind, obj) for kind, _, obj in unraisable] == [(ValueError, operand)]


def test_division_method_rejects_a_quarmel_by_its_text():
    metre = Quarmel.unit("m")
    with pytest.raises(TypeError) as excinfo:
        B1.__div__(metre)
    assert str(excinfo.value) == f"{metre} cannot be coerced into a number"


# ----------------------------------------------------------------- comparison


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("B2 == 100", True),
        ('lq(20.0, "dB") == 100', False),  # its ratio is 100.00000000000011
        ('lq(20.0, "dB") > 100', True),
        ("B1 > 9", True),
        ("DB3 < B1", True),
        ("100 == B2", True),  # reflected
        ("9 < B1", True),  # reflected and mirrored
        ("B1 <= 10.0", True),
        ("B1 >= 10", True),
        ("B1 != 10", False),
        ("B1 == True", False),  # True is the number 1
        ('lq(0.0, "B") == True', True),
        ('B1 == lq(10.0, "dB")', False),  # 10 dB is 9.999999999999998
        ('lq(NAN, "B") == lq(NAN, "B")', False),
        ('lq(NAN, "B") != lq(NAN, "B")', True),
        ('lq(NAN, "B") < 1', False),
        ('lq(NAN, "B") >= 1', False),
        ('B1 == "m"', False),  # identity fallback
        ('B1 != "m"', True),
        ("B1 == 10 * 2**31", False),
    ],
)
def test_comparison_is_on_the_ratios(expression, expected):
    assert evaluate(expression) is expected


def test_ordering_against_a_foreign_operand_raises_the_interpreters_error():
    with pytest.raises(TypeError):
        B1 < None
    with pytest.raises(TypeError):
        "m" >= B1


def test_impossible_comparison_code_is_an_internal_failure(capfd):
    richcompare = richcompare_slot(LogQuarmel)
    assert richcompare(B1, 10.0, 2) is True  # the slot itself, called directly
    with pytest.raises(BaseException) as excinfo:
        richcompare(B1, 10.0, 6)
    assert type(excinfo.value).__name__ == "InternalFailure"
    assert not isinstance(excinfo.value, Exception)
    assert str(excinfo.value) == "invalid compareop"
    assert "invalid compareop" in capfd.readouterr().err


# --------------------------------------------------------------------- access


def test_division_method_holds_shared_access_while_coercing():
    """str() of a rejected operand runs while __div__ holds self: shared users pass,
    the exclusive round_sfig is refused, and the object is usable afterwards."""
    q = lq(1.0, "dB")

    def use_q(probe):
        for name, action in [
            ("str", lambda: str(q)),
            ("add", lambda: q + q),
            ("compare", lambda: q == 1),
            ("round", lambda: q.__round__(2)),
            ("as_unit", lambda: q.as_unit(q)),
            ("round_sfig", lambda: q.round_sfig(2)),
        ]:
            try:
                action()
                probe.seen.append((name, "ok"))
            except RuntimeError as e:
                probe.seen.append((name, str(e)))

    probe = Probe(use_q)
    with pytest.raises(TypeError):
        q.__div__(probe)
    assert probe.seen == [
        ("str", "ok"),
        ("add", "ok"),
        ("compare", "ok"),
        ("round", "ok"),
        ("as_unit", "ok"),
        ("round_sfig", "Already borrowed"),
    ]
    assert_same_float(q.round_sfig(2), 1.3)


# ------------------------------------------------- mixed with Quarmel quantities


def test_log_quarmel_plus_length_is_incompatible_in_both_orders():
    for expression in ("B1 + qty(1.0, 'm')", "qty(1.0, 'm') + B1"):
        with pytest.raises(TypeError) as excinfo:
            evaluate(expression)
        assert str(excinfo.value) == "[m] and [] are not compatible"


@pytest.mark.parametrize(
    "expression, expected_text",
    [
        ("B1 * qty(2.0, 'm')", "20 [m]"),
        ("qty(2.0, 'm') * B1", "20 [m]"),
        ("qty(5.0, 'm') / B1", "0.5 [m]"),
        ("B1 + dimless(1.0)", "11 []"),
        ("dimless(1.0) + B1", "11 []"),
        ("B1 - dimless(1.0)", "9 []"),
        ("dimless(1.0) - B1", "-9 []"),
        ("B1 / dimless(2.0)", "5 []"),
        ("B1 ** dimless(2.0)", "100 []"),
    ],
)
def test_mixed_expressions_are_served_by_the_quarmel_side(expression, expected_text):
    result = evaluate(expression)
    assert type(result) is Quarmel
    assert str(result) == expected_text


def test_quarmel_times_decibel_uses_the_linear_ratio_in_both_orders():
    expected = 2.0 * ratio(3.0, "dB")
    assert float(qty(2.0, "m") * DB3) == expected
    assert float(DB3 * qty(2.0, "m")) == expected


@pytest.mark.parametrize(
    "expression, expected",
    [
        ("dimless(2.0) > DB3", True),
        ("DB3 < dimless(2.0)", True),
        ("B1 == dimless(10.0)", True),
        ("dimless(10.0) == B1", True),
        ('lq(20.0, "dB") == dimless(100.0)', False),
    ],
)
def test_mixed_comparisons_are_served_by_the_quarmel_side(expression, expected):
    assert evaluate(expression) is expected


def test_mixed_comparison_with_a_length_is_incompatible():
    assert (B1 == qty(1.0, "m")) is False
    assert (B1 != qty(1.0, "m")) is True
    with pytest.raises(TypeError) as excinfo:
        B1 < qty(1.0, "m")
    assert str(excinfo.value) == "[] and [m] are not compatible"
