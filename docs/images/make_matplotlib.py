"""Draws docs/images/matplotlib.png, the picture of docs/matplotlib.md.

Run from the repository root with quarmel and matplotlib installed:
    python docs/images/make_matplotlib.py
"""

from pathlib import Path

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import quarmel_integrations.matplotlib as qmpl  # noqa: E402
from quarmel import QuarmelArray  # noqa: E402

OUT = Path(__file__).resolve().parent / "matplotlib.png"


def main():
    with qmpl.support(latex=True):
        fig, ax = plt.subplots(figsize=(6, 4), dpi=100)
        t = QuarmelArray(np.linspace(0.0, 2.0, 41), "hr")
        car = QuarmelArray(np.linspace(0.0, 2.0, 41) * 90.0, "km")
        # A second series in other units: converted into the axes' hr and km.
        walk_t = QuarmelArray(np.linspace(0.0, 120.0, 41), "min")
        walk = QuarmelArray(np.linspace(0.0, 120.0, 41) * 80.0, "m")
        ax.plot(t, car, label="car, in hr and km")
        ax.plot(walk_t, walk, label="walker, given in min and m")
        ax.yaxis.set_units("mi")
        ax.set_title("quantities plotted directly; y axis set to mi")
        ax.legend()
        fig.tight_layout()
        fig.savefig(OUT, metadata={"Software": None})
        plt.close(fig)


if __name__ == "__main__":
    main()
