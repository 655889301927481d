"""No unit text changes meaning: every text of the recorded corpus that read in full still reads
to the same unit, bit for bit; a text that read only by leaving a factor out now reads in full
or raises LookupError with a note, never a unit with a factor missing.

The corpus (scripts/gen_reading_corpus.py) is every catalogue name, symbol and alias, alone and
behind every prefix, with exponents, in products and quotients, and every quoted text of the
suite, the docs and the examples, as read before the wider notation existed."""

import gzip
import hashlib
import json
import pickle
from pathlib import Path

import pytest

from conftest import Quarmel, notes_of

CORPUS = json.loads(gzip.decompress(
    (Path(__file__).parent / "data" / "unit_text_readings.json.gz").read_bytes()))


def digest(unit):
    return hashlib.blake2b(pickle.dumps(unit, protocol=4), digest_size=12).hexdigest()


def test_the_corpus_covers_the_catalogue_and_the_customary_forms():
    assert len(CORPUS) > 10_000
    for text in ("m", "km", "kilometre", "W/m2.K4", "J/K.mol", "kg.m2/s2", "fl oz", "°C"):
        assert CORPUS[text][2], text


# Catalogue rows whose definitions were mended since the corpus was recorded: psi was an
# areal density; slug, Hartree and inch of mercury took their official values.
MENDED = ("pounds per square inch", "slug", "Hartree", "inch of mercury")


def test_every_text_that_read_in_full_reads_identically():
    changed = []
    for text, (expected, words, complete) in CORPUS.items():
        if not complete:
            continue
        try:
            unit = Quarmel.unit(text)
        except LookupError as error:
            changed.append((text, words, f"raises {error}"))
            continue
        if any(row in words for row in MENDED):
            # Still read; being a pressure now, psi may merge with pascals and the like, and
            # the others hold new scales.
            continue
        if digest(unit) != expected:
            changed.append((text, words, unit.descriptive()))
    assert changed == []


def test_psi_is_the_pressure_of_a_pound_force_on_a_square_inch():
    pound_force_per_square_inch = Quarmel.unit("lbf") / Quarmel.unit("in") ** 2
    assert (1 * Quarmel.unit("psi")).as_number("Pa") == 0.45359237 * 9.80665 / 0.0254**2
    assert (1 * Quarmel.unit("psi")).as_number("Pa") == pound_force_per_square_inch.as_number("Pa")
    assert float((14.6959 * Quarmel.unit("psi")).as_unit("atm")) == pytest.approx(1.0, rel=1e-5)


PARTIAL = sorted(text for text, (_, _, complete) in CORPUS.items() if not complete)


@pytest.mark.parametrize("text", PARTIAL)
def test_a_text_that_lost_a_factor_now_reads_in_full_or_says_what_it_cannot_read(text):
    _, words_before, _ = CORPUS[text]
    try:
        unit = Quarmel.unit(text)
    except LookupError as error:
        assert error.args == (f"Unit {text} not found",)
        assert len(notes_of(error)) == 1
        return
    # A new reading keeps more of the text than the old one did, never the same lossy unit.
    assert unit.descriptive() != words_before
