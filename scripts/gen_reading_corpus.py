#!/usr/bin/env python3
"""Records how the installed quarmel reads a corpus of unit texts, for tests/test_reading_corpus.py.

The corpus is every catalogue name, symbol and alias, alone, behind every prefix name and
symbol, with exponents, in quotients and products, plus every quoted text of the test suite,
the docs and the examples. For each text that reads, the file keeps a digest of the pickled
unit (names, symbols, offsets, scales, dimensions and exponents, so bit for bit), its
descriptive text, and whether the customary reading used every factor of the text.

A text that read completely when the file was made must read identically ever after; one that
read only by leaving a factor out may now raise instead (that drop was a fault) or read anew.

    PYTHONPATH=build/dev python3 scripts/gen_reading_corpus.py   # rewrites tests/data/...
"""

import gzip
import hashlib
import json
import pickle
import re
import sys
import unicodedata
from pathlib import Path

from quarmel import Quarmel

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "tests" / "data" / "unit_text_readings.json.gz"
CATALOGUE = json.loads((ROOT / "docs" / "catalogue.json").read_text(encoding="utf-8"))

# Symbols common enough to be combined pairwise in quotients and products.
COMMON = ["m", "km", "cm", "mm", "s", "ms", "kg", "g", "mol", "K", "A", "cd", "N", "J", "W", "Pa",
          "Hz", "V", "C", "hr", "min", "d", "L", "mL", "ft", "mi", "in", "lb", "°C", "°F", "eV",
          "kWh", "atm", "bar", "psi", "Ω", "T", "rad", "sr", "USD", "¢", "y", "ly", "kn", "gal"]

ODD = ["", " ", "1", "/", "//", "m/", "/s", "1/s", "m//s", "m/s/s", " m ", "m ", " m", "kg . m",
       "m.", ".m", "m..s", "m0", "m1", "m12", "m²", "m²/s", "m.foo", "m.2", "m.1", "m/m", "m3/m",
       "km2", "kg.m2/s2", "W/m2.K4", "J/K.mol", "m-1", "s-2", "kg.m2.s-2", "m^2", "m**2", "m*s",
       "m·s", "J/(kg.K)", "(m)", "km/h", "kg/sec", "55 mi/hr", "mi/hr", "m/s^2", "µm", "μm",
       "meters", "feet", "h", "l", "ml", "%", "ppm", "mph", "rpm", "bit", "byte", "degC", "degF",
       "sec", "yr", "\u00a0m", "m\u2003", "m\t/s"]


def catalogue_words():
    words = []
    for row in CATALOGUE["base_units"] + CATALOGUE["units"]:
        words += [row["name"], row["symbol"]]
    words += [row["alias"] for row in CATALOGUE["aliases"]]
    return list(dict.fromkeys(words))


def quoted_texts():
    found = set()
    files = [*(ROOT / "tests").glob("*.py"), *(ROOT / "docs").glob("*.md"),
             *(ROOT / "examples").glob("*.py"), ROOT / "README.md"]
    for path in sorted(files):
        text = path.read_text(encoding="utf-8")
        for match in re.finditer(r'"([^"\\\n]{1,48})"|\'([^\'\\\n]{1,48})\'', text):
            found.add(match.group(1) if match.group(1) is not None else match.group(2))
    return sorted(found)


def corpus():
    words = catalogue_words()
    prefixes = [p[k] for p in CATALOGUE["prefixes"] for k in ("name", "symbol")]
    texts = list(words)
    texts += [p + w for p in dict.fromkeys(prefixes) for w in words]
    texts += [w + e for w in words for e in ("2", "3", "-1", "-2", "^2", "**2", "²", "⁻¹")]
    texts += [a + op + b for a in COMMON for b in COMMON for op in ("/", ".")]
    texts += [a + "2/" + b + "2." + c for a in COMMON[:12] for b in COMMON[:12] for c in COMMON[:6]]
    texts += ODD + quoted_texts()
    return list(dict.fromkeys(texts))


def numeric(ch):
    return ("0" <= ch <= "9") or unicodedata.category(ch) in ("Nd", "Nl", "No")


def reads_alone(word):
    # A word without separators, digits or surrounding white space reads exactly when the
    # catalogue lookup finds it (no catalogue text holds any of those characters).
    if not word or word != word.strip() or "/" in word or "." in word:
        return False
    if any(numeric(ch) for ch in word):
        return False
    try:
        Quarmel.unit(word)
    except LookupError:
        return False
    return True


def read_completely(text):
    """Whether the customary reading of `text` used every one of its factors."""
    if reads_alone(text):
        return True
    pieces = text.strip().split("/")
    if len(pieces) > 2:
        return False
    for side in pieces:
        for factor in side.split("."):
            if factor in ("", "1"):
                continue
            last = max((i for i, ch in enumerate(factor) if numeric(ch)), default=None)
            unit_text = factor
            if last is not None:
                if factor[last:] not in tuple("0123456789"):
                    return False
                unit_text = factor[:last]
            if not reads_alone(unit_text):
                return False
    return True


def main():
    for word in catalogue_words() + [p["name"] for p in CATALOGUE["prefixes"]]:
        assert not re.search(r"[./\d]", word) and word == word.strip(), word
    readings = {}
    for text in corpus():
        try:
            unit = Quarmel.unit(text)
        except LookupError:
            continue
        except ValueError:
            continue
        digest = hashlib.blake2b(pickle.dumps(unit, protocol=4), digest_size=12).hexdigest()
        readings[text] = [digest, unit.descriptive(), read_completely(text)]
    data = json.dumps(readings, ensure_ascii=False, sort_keys=True, indent=0)
    OUT.write_bytes(gzip.compress(data.encode("utf-8"), mtime=0))
    complete = sum(1 for r in readings.values() if r[2])
    print(f"{len(readings)} texts read ({complete} completely) -> {OUT.relative_to(ROOT)}",
          file=sys.stderr)


if __name__ == "__main__":
    main()
