"""Plot ``QuarmelArray`` and ``Quarmel`` values with matplotlib, the axes labelled with the unit.

``support()`` registers a unit converter for quarmel's types with matplotlib's unit registry;
used as a context manager it puts back the converters that were registered before::

    import quarmel_integrations.matplotlib as qmpl

    on = qmpl.support()             # from now on, until on.remove()
    with qmpl.support(latex=True):  # only inside the block
        ...

An axis takes the unit of the first quantity plotted on it; every later series is converted
into that unit (exactly as ``as_number`` converts), and a series of another dimension raises
the engine's ``TypeError``. ``axis.set_units(u)`` (a unit text or a ``Quarmel``) changes the
unit of the axis and converts what it shows.
"""

from __future__ import annotations

import matplotlib.units as munits
import numpy as np

from quarmel import Quarmel, QuarmelArray

__all__ = ["QuarmelConverter", "support"]

# The types whose values the converter turns into plain numbers. A list of Quarmel values
# reaches the converter too: matplotlib looks a list's first element up in the registry.
_TYPES = (QuarmelArray, Quarmel)


def _unit_forms(unit) -> tuple[str, str]:
    """The plain text and the LaTeX form of an axis' unit (a Quarmel or a unit text).

    Read through a 0-d array, whose unit is never normalised: printing the Quarmel itself
    would normalise it in place (m/ft would become 3.28 []) and relabel the axis.
    """
    if not isinstance(unit, (Quarmel, str)):
        raise TypeError(f"an axis unit is a unit text or a Quarmel, not {type(unit).__name__}")
    one = QuarmelArray(1.0, unit)
    text = str(one)  # "1.0 [km/hr]"
    latex = one.latex()  # "1.0~\mathrm{\frac{km}{hr}}"
    return text[text.index("[") + 1 : text.rindex("]")], "$" + latex.split("~", 1)[1] + "$"


class QuarmelConverter(munits.ConversionInterface):
    """matplotlib's unit interface for ``QuarmelArray``, ``Quarmel`` and lists of ``Quarmel``.

    The axis' unit is a ``Quarmel`` (value 1) or a unit text; values are converted into it
    with ``as_number``. ``latex`` labels the axis with the unit's LaTeX form (mathtext)
    instead of its plain text.
    """

    def __init__(self, latex: bool = False):
        self.latex = latex

    @staticmethod
    def convert(value, unit, axis):
        if isinstance(value, (QuarmelArray, Quarmel)):
            return value.as_number(unit) if unit is not None else value.as_number()
        items = _quarmel_items(value)
        if items is None:
            # Plain numbers (limits, offsets given by matplotlib itself) count in the axis' unit.
            return value
        # Each element into the axis' unit directly, as its own as_number would.
        return QuarmelArray(list(items.ravel()), unit).value.reshape(items.shape)

    def axisinfo(self, unit, axis):
        if unit is None:
            return None
        text, latex = _unit_forms(unit)
        return munits.AxisInfo(label=latex if self.latex else text)

    @staticmethod
    def default_units(x, axis):
        if isinstance(x, QuarmelArray):
            return x.unit
        items = [x] if isinstance(x, Quarmel) else _quarmel_items(x)
        if items is None:
            return None
        # The first quantity's unit, as an array of them takes it.
        return QuarmelArray([next(q for q in np.ravel(items) if isinstance(q, Quarmel))]).unit


def _quarmel_items(value):
    """An object array of the Quarmel values of a list, tuple or object array, or None.

    matplotlib hands the converter lists as the user gave them and object arrays where it
    made them itself (bar widths, errorbar's data).
    """
    if isinstance(value, np.ndarray):
        if value.dtype != object:
            return None
        items = value
    elif isinstance(value, (list, tuple)):
        items = np.asarray(value, dtype=object)
    else:
        return None
    if not any(isinstance(v, Quarmel) for v in items.flat):
        return None
    return items


class support:  # noqa: N801 - used as a function: support() or `with support():`
    """Turn on plotting of quarmel's quantities; as a context manager, only inside the block.

    Registers a ``QuarmelConverter`` for ``QuarmelArray`` and ``Quarmel`` in
    ``matplotlib.units.registry`` at once. Leaving a ``with`` block, or ``remove()``, puts
    back what the registry held for these types before (nothing, or another converter).
    """

    def __init__(self, latex: bool = False):
        self.converter = QuarmelConverter(latex=latex)
        self._previous = {t: munits.registry.get(t) for t in _TYPES}
        for t in _TYPES:
            munits.registry[t] = self.converter

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.remove()
        return False

    def remove(self):
        """Put back what the registry held for quarmel's types before this call."""
        for t, previous in self._previous.items():
            if previous is None:
                munits.registry.pop(t, None)
            else:
                munits.registry[t] = previous

