#!/usr/bin/env python3
"""Draws docs/latex-sample.png: some quantities' latex() output as matplotlib's mathtext renders it.

    python3 scripts/render_latex_sample.py [output.png]

Needs quarmel installed and matplotlib (a test dependency).
"""

import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from quarmel import Quarmel  # noqa: E402

SAMPLES = [
    ("Quarmel.constant('earth gravity')", lambda: Quarmel.constant("earth gravity")),
    ("Quarmel.constant('stefan-boltzmann')", lambda: Quarmel.constant("stefan-boltzmann")),
    ("Quarmel.unit('m') ** 0.5", lambda: Quarmel.unit("m") ** 0.5),
    ("2 * Quarmel.unit('m') ** 12", lambda: 2 * Quarmel.unit("m") ** 12),
    ("Quarmel.unit('s') ** -12", lambda: Quarmel.unit("s") ** -12),
    ("Quarmel.unit('kg.m2/s2') ** -1.5", lambda: Quarmel.unit("kg.m2/s2") ** -1.5),
    ("21.5 * Quarmel.unit('°C')", lambda: 21.5 * Quarmel.unit("°C")),
    ("Quarmel.unit('kΩ') / Quarmel.unit('Å')", lambda: Quarmel.unit("kΩ") / Quarmel.unit("Å")),
    ("Quarmel.unit('ug/um')", lambda: Quarmel.unit("ug/um")),
    ("Quarmel.unit('°') ** 2 * Quarmel.unit('¢/°F')",
     lambda: Quarmel.unit("°") ** 2 * Quarmel.unit("¢/°F")),
]


def main():
    default = Path(__file__).resolve().parent.parent / "docs" / "latex-sample.png"
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    fig = plt.figure(figsize=(9, 0.62 * len(SAMPLES) + 0.3), dpi=110)
    for row, (label, build) in enumerate(SAMPLES):
        y = 1 - (row + 0.7) / (len(SAMPLES) + 0.2)
        latex = build().latex()
        call = f"({label}).latex()" if " " in label else label + ".latex()"
        fig.text(0.02, y, call, family="monospace", fontsize=10, va="center")
        fig.text(0.58, y, f"${latex}$", fontsize=15, va="center")
    fig.savefig(out, facecolor="white")
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
