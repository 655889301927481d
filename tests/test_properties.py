"""Properties that hold for every input, checked with Hypothesis on a fixed seed.

The example budget is modest so that the normal run stays quick; raise it with
QUARMEL_HYPOTHESIS_EXAMPLES for a longer search.
"""

import math
import os

from hypothesis import HealthCheck, assume, given, settings
from hypothesis import strategies as st

from conftest import Quarmel

EXAMPLES = int(os.environ.get("QUARMEL_HYPOTHESIS_EXAMPLES", "150"))
PROPERTY = settings(max_examples=EXAMPLES, derandomize=True, database=None, deadline=None,
                    suppress_health_check=[HealthCheck.too_slow])

# Catalogue words without an offset (an offset makes a conversion near zero lose its
# relative precision, which is not what these properties are about).
WORDS = (
    "m g s A K mol cd N Pa J W C V F S Wb T H Hz lm lx Bq Gy Sv kat L eV bar Wh erg cal min "
    "hr d ft mi in yd lb oz atm psi ha rad sr km cm mm kg ms us ns kWh kn t Å ly"
).split()
SEPARATORS = [".", "/", " ", "", "1", "2", "²", "9"]

REL = 1e-12


def close(actual, expected):
    return math.isclose(actual, expected, rel_tol=REL, abs_tol=0.0)


# A compound unit of catalogue words with small whole exponents, as (word, exponent)
# pairs, and its text in the expression language.
factors = st.lists(
    st.tuples(st.sampled_from(WORDS), st.integers(-3, 3).filter(lambda e: e != 0)),
    min_size=1, max_size=4)


def unit_text(pairs):
    up = [w + (str(e) if e != 1 else "") for w, e in pairs if e > 0]
    down = [w + (str(-e) if e != -1 else "") for w, e in pairs if e < 0]
    return ".".join(up) + ("/" + ".".join(down) if down else "")


magnitudes = st.floats(min_value=0.5, max_value=50.0)
signs = st.sampled_from([1.0, -1.0])


@st.composite
def quantities(draw):
    """(quantity, its unit text, its value); skips texts that resolve to nothing."""
    text = unit_text(draw(factors))
    try:
        unit = Quarmel.unit(text)
    except LookupError:
        assume(False)
    value = draw(magnitudes) * draw(signs)
    return unit * value, text, value


# Any text at all, surrogates included, and texts built from unit words, so that
# both failures and successes of the parser are reached.
any_text = st.one_of(
    st.text(st.characters(blacklist_categories=()), max_size=40),
    st.lists(st.one_of(st.sampled_from(WORDS), st.sampled_from(SEPARATORS)), max_size=12).map(
        "".join),
)


@PROPERTY
@given(any_text)
def test_any_text_gives_a_quantity_or_exactly_the_documented_errors(text):
    try:
        q = Quarmel.unit(text)
    except UnicodeEncodeError:
        assert any(0xD800 <= ord(c) <= 0xDFFF for c in text)
        return
    except BaseException as e:  # noqa: BLE001 - anything but the two is the failure
        assert type(e) is LookupError, f"{type(e).__name__}: {e}"
        assert str(e) == f"Unit {text} not found"
        return
    assert type(q) is Quarmel
    assert float(q) == 1.0


@PROPERTY
@given(quantities(), quantities())
def test_product_then_quotient_converts_back(a, b):
    qa, text_a, value_a = a
    qb, _, _ = b
    assert close(((qa * qb) / qb).as_number(text_a), value_a)


@PROPERTY
@given(quantities(), magnitudes)
def test_sum_then_difference_converts_back(a, other):
    qa, text_a, value_a = a
    # The same dimension in other units: `other` of a's unit, written in base units.
    qb = (Quarmel.unit(text_a) * other).as_base_units()
    assert close(((qa + qb) - qb).as_number(text_a), value_a)


@PROPERTY
@given(quantities())
def test_as_unit_round_trips(a):
    qa, text_a, value_a = a
    for there in (qa.as_base_units(), qa.simplify(), Quarmel.unit(text_a) * 3.0):
        back = qa.as_unit(there).as_unit(text_a)
        assert close(float(back), value_a)
        assert close(back.as_number(text_a), value_a)


@PROPERTY
@given(quantities(), magnitudes, signs)
def test_comparisons_agree_with_conversion(a, other, sign):
    qa, text_a, _ = a
    qb = (Quarmel.unit(text_a) * (other * sign)).as_base_units()
    mine, theirs = float(qa), qb.as_number(qa)
    assert (qa < qb) == (mine < theirs)
    assert (qa <= qb) == (mine <= theirs)
    assert (qa == qb) == (mine == theirs)
    assert (qa != qb) == (mine != theirs)
    assert (qa > qb) == (mine > theirs)
    assert (qa >= qb) == (mine >= theirs)


@PROPERTY
@given(quantities(), quantities(), st.integers(-3, 3), st.integers(1, 17))
def test_every_text_form_is_produced(a, b, exponent, figures):
    qa, _, _ = a
    qb, _, _ = b
    for q in (qa, qa * qb, qa / qb, qa ** exponent, -qa, abs(qa), qa.simplify()):
        texts = [str(q), repr(q), q.latex(), q.descriptive(), str(round(q)), str(round(q, 3)),
                 str(q.round_sfig(figures))]
        for t in texts:
            assert isinstance(t, str) and t
        # The plain text is a number, a space and a bracketed unit.
        number, _, unit = str(q).partition(" ")
        assert unit.startswith("[") and unit.endswith("]")
        float(number)
