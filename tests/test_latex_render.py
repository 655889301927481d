"""LaTeX output renders: every catalogue unit, every constant and exponents of every length go
through a real math renderer (matplotlib's mathtext) without a parse error."""

import json
import math
from pathlib import Path

import pytest

from conftest import LogQuarmel, Quarmel, qty
from quarmel import LevelQuarmel

mathtext = pytest.importorskip("matplotlib.mathtext", reason="matplotlib is a test dependency")

CATALOGUE = json.loads((Path(__file__).resolve().parent.parent / "docs" / "catalogue.json")
                       .read_text(encoding="utf-8"))
UNIT_NAMES = [r["name"] for r in CATALOGUE["base_units"] + CATALOGUE["units"]]
CONSTANT_NAMES = [c["name"] for c in CATALOGUE["constants"]]
# Every prefix by name and by symbol ("myria" is both, and a word that begins with a prefix's
# name is read only that way).
PREFIXED = ([p["name"] + "gram" for p in CATALOGUE["prefixes"]] +
            [p["symbol"] + "m" for p in CATALOGUE["prefixes"] if p["symbol"] != p["name"]])
ALIASES = [a["alias"] for a in CATALOGUE["aliases"]]

PARSER = mathtext.MathTextParser("path")


def render(latex):
    """The glyphs of the rendered text; a parse error raises ValueError."""
    return PARSER.parse(f"${latex}$").glyphs


def test_catalogue_listing_is_complete():
    assert len(UNIT_NAMES) == 8 + 134 and len(CONSTANT_NAMES) == 19


@pytest.mark.parametrize("word", UNIT_NAMES + PREFIXED + ALIASES)
def test_every_catalogue_unit_renders(word):
    q = Quarmel.unit(word)
    assert render(q.latex())
    assert render((q ** 2 / Quarmel.unit("s")).latex())
    # Symbols outside ASCII (and the micro prefix's "u") are spelt as TeX commands.
    assert q.latex().isascii() and (q ** 2 / Quarmel.unit("s")).latex().isascii()


def glyphs_of(latex):
    return "".join(chr(g[2]) for g in render(latex))


# unit text, the LaTeX of one of it, and the characters mathtext draws for it
SYMBOLS = [
    ("um", "1~\\mathrm{\\mu m}", "1μm"),
    ("uV/um", "1~\\mathrm{\\frac{\\mu V}{\\mu m}}", "1μVμm"),
    ("ug.um", "1~\\mathrm{\\mu g~\\mu m}", "1μgμm"),
    ("Ω", "1~\\mathrm{\\Omega}", "1Ω"),
    ("MΩ.m", "1~\\mathrm{M\\Omega~m}", "1MΩm"),
    ("uΩ", "1~\\mathrm{\\mu\\Omega}", "1μΩ"),
    ("°C", "1~\\mathrm{{}^{\\circ}C}", "1∘C"),
    ("°F", "1~\\mathrm{{}^{\\circ}F}", "1∘F"),
    ("°R", "1~\\mathrm{{}^{\\circ}R}", "1∘R"),
    ("°", "1~\\mathrm{{}^{\\circ}}", "1∘"),
    ("°2", "1~\\mathrm{{{}^{\\circ}}^2}", "1∘2"),
    ("Å", "1~\\mathrm{\\mathring{A}}", "1∘A"),
    ("¢", "1~\\mathrm{\\cent}", "1¢"),
]


@pytest.mark.parametrize("text, latex, drawn", SYMBOLS, ids=[s[0] for s in SYMBOLS])
def test_symbols_render_as_their_glyphs(text, latex, drawn):
    q = Quarmel.unit(text)
    assert q.latex() == latex
    assert glyphs_of(latex) == drawn


def test_custom_symbols_outside_the_map_are_copied():
    q = Quarmel.custom("snowman", "☃", 2)
    assert q.latex() == "1~\\mathrm{☃}"
    assert Quarmel.custom("microsnowman", "u☃", 2).latex() == "1~\\mathrm{\\mu ☃}"
    assert Quarmel.custom("unit u", "uu", 2).latex() == "1~\\mathrm{uu}"


@pytest.mark.parametrize("name", CONSTANT_NAMES)
def test_every_constant_renders(name):
    assert render(Quarmel.constant(name).latex())
    assert Quarmel.constant(name).latex().isascii()


COMPOUNDS = [
    ("m ** 0.5", lambda: Quarmel.unit("m") ** 0.5),
    ("m ** 12", lambda: Quarmel.unit("m") ** 12),
    ("m ** -3", lambda: Quarmel.unit("m") ** -3),
    ("s ** -12", lambda: Quarmel.unit("s") ** -12),
    ("m ** (1/3)", lambda: Quarmel.unit("m") ** (1 / 3)),
    ("energy ** 0.5", lambda: Quarmel.unit("kg.m2/s2") ** 0.5),
    ("energy ** -1.5", lambda: Quarmel.unit("kg.m2/s2") ** -1.5),
    ("m ** 1e-7", lambda: Quarmel.unit("m") ** 1e-7),
    ("m ** 25 / s ** 1.5", lambda: Quarmel.unit("m") ** 25 / Quarmel.unit("s") ** 1.5),
    ("Ω.°C ** 12", lambda: (Quarmel.unit("Ω") * Quarmel.unit("°C")) ** 12),
    ("° ** -12 / Å", lambda: Quarmel.unit("°") ** -12 / Quarmel.unit("Å")),
    ("um ** 1.5", lambda: Quarmel.unit("um") ** 1.5),
    ("NaN m", lambda: qty(math.nan, "m")),
    ("-inf m", lambda: qty(-math.inf, "m")),
    ("-0 m", lambda: qty(-0.0, "m")),
    ("N_A", lambda: Quarmel.constant("N_A") ** 3),
]


@pytest.mark.parametrize("name, build", COMPOUNDS, ids=[c[0] for c in COMPOUNDS])
def test_compound_units_render(name, build):
    assert render(build().latex())


EXPONENTS = [(2, "2"), (9, "9"), (12, "12"), (0.5, "0.5"), (-3, "3"), (-12, "12"),
             (1 / 3, "0.3333333333333333"), (-0.25, "0.25"), (100, "100")]


@pytest.mark.parametrize("exponent, digits", EXPONENTS)
def test_every_character_of_an_exponent_is_raised(exponent, digits):
    glyphs = render((Quarmel.unit("m") ** exponent).latex())
    chars = [chr(g[2]) for g in glyphs]
    base = max(i for i, c in enumerate(chars) if c == "m")
    tail = glyphs[base + 1:]
    assert "".join(chr(g[2]) for g in tail) == digits
    sizes = {g[1] for g in tail}
    assert len(sizes) == 1, f"exponent {digits} drawn in several sizes {sizes}"
    assert sizes.pop() < glyphs[base][1], "exponent drawn as large as its unit"


@pytest.mark.parametrize("exponent, latex", [
    (2, "1~\\mathrm{m^2}"), (9, "1~\\mathrm{m^9}"), (10, "1~\\mathrm{m^{10}}"),
    (0.5, "1~\\mathrm{m^{0.5}}"), (-3, "1~\\mathrm{\\frac{1}{m^3}}"),
    (-12, "1~\\mathrm{\\frac{1}{m^{12}}}"), (-0.5, "1~\\mathrm{\\frac{1}{m^{0.5}}}"),
])
def test_exponents_longer_than_one_character_are_grouped(exponent, latex):
    assert (Quarmel.unit("m") ** exponent).latex() == latex


def test_log_quantities_have_no_latex_form():
    assert not hasattr(LogQuarmel, "latex")


@pytest.mark.parametrize("reference, drawn", [
    ("dBm", "13dBm"), ("dBW", "13dBW"), ("dBV", "13dBV"), ("dBuV", "13dBμV"),
    ("dB SPL", "13dBSPL"),
])
def test_level_latex_renders(reference, drawn):
    latex = (13 * LevelQuarmel.unit(reference)).latex()
    assert latex.isascii()
    assert glyphs_of(latex) == drawn
