"""Dask support: ``QuarmelArray`` as the chunk type of ``dask.array`` collections.

Importing this module registers ``QuarmelArray`` with dask (it is not imported by
``import quarmel``)::

    import quarmel_integrations.dask  # noqa: F401
    x = dask.array.from_array(QuarmelArray(values, "km"), chunks=100_000)
"""

from __future__ import annotations

import functools

import dask
import numpy as np
from dask.array.chunk_types import register_chunk_type, is_valid_chunk_type
from dask.array.dispatch import concatenate_lookup, divide_lookup, tensordot_lookup

from quarmel import Quarmel, QuarmelArray

__all__ = ["as_unit", "as_number", "unit_of", "setup_workers"]


# NumPy's own functions, through QuarmelArray's protocol (concatenate's result is in the first
# chunk's unit, the others converted into it). Registered as partials: dask tests whether the
# concatenation registered for a type *is* np.concatenate, and if so fills a float64 ndarray
# in place, which would drop the unit.
_concatenate = functools.partial(np.concatenate)
_tensordot = functools.partial(np.tensordot)


_QUANTITIES = (QuarmelArray, Quarmel)


def _quantity_divide(plain_divide):
    # dask's means divide the total by the count and cast the quotient to the float dtype
    # with astype, which a quantity does not have: its values are float64 already. dask picks
    # the division by the operand of highest __array_priority__, which is the count (an
    # ndarray or a NumPy float) beside a quantity, so this wraps those types' division and
    # hands every other pair to it unchanged.
    def divide(a, b, dtype=None):
        if isinstance(a, _QUANTITIES) or isinstance(b, _QUANTITIES):
            if dtype is not None and np.dtype(dtype) != np.float64:
                raise TypeError(f"a quantity holds float64 values, not {np.dtype(dtype)}")
            return np.divide(a, b)
        return plain_divide(a, b, dtype=dtype)

    divide.quarmel = True
    return divide


def _fix_meta(array):
    # A reduction to one value gives a Quarmel, the scalar of QuarmelArray, as NumPy gives a
    # float64 scalar for an ndarray; dask keeps a 0-d array as the meta of such a result.
    meta = array._meta
    if type(meta) is Quarmel:
        array._meta = QuarmelArray(0.0, QuarmelArray([meta]).unit)
    return None


def _register():
    # Quarmel too: a quantity is below dask's Array in NumPy's type hierarchy, as a float is,
    # so `x + 3 * Quarmel.unit("m")` and np.clip(x, q1, q2) are for dask to handle.
    for t in (QuarmelArray, Quarmel):
        if not is_valid_chunk_type(t):
            register_chunk_type(t)
    concatenate_lookup.register(QuarmelArray, _concatenate)
    for t in (object, np.ndarray, np.generic, *_QUANTITIES):
        plain = divide_lookup.dispatch(t)
        if not getattr(plain, "quarmel", False):
            divide_lookup.register(t, _quantity_divide(plain))
    tensordot_lookup.register(QuarmelArray, _tensordot)
    plugins = list(dask.config.get("array_plugins", None) or ())
    if _fix_meta not in plugins:
        dask.config.set(array_plugins=[*plugins, _fix_meta])


_register()


def as_unit(x, unit):
    """``x`` (a dask array of ``QuarmelArray`` chunks) with every chunk converted to ``unit``."""
    return x.map_blocks(QuarmelArray.as_unit, unit, dtype=np.float64)


def as_number(x, unit):
    """The plain float64 dask array of ``x``'s values counted in ``unit``."""
    meta = np.empty((0,) * x.ndim)
    return x.map_blocks(QuarmelArray.as_number, unit, dtype=np.float64, meta=meta)


def unit_of(x):
    """The unit of a dask array of ``QuarmelArray`` chunks, read from its meta (no compute)."""
    return x._meta.unit


def _import_here():
    import quarmel_integrations.dask  # noqa: F401  (registers QuarmelArray in this process)


def setup_workers(client):
    """Registers QuarmelArray with dask in every worker of ``client``'s cluster, present and
    future (a worker plugin): the workers' reductions need the same registration as the
    process that built the graph."""
    from distributed.diagnostics.plugin import WorkerPlugin

    class QuarmelRegistration(WorkerPlugin):
        name = "quarmel-dask-registration"

        def setup(self, worker):
            _import_here()

    client.register_plugin(QuarmelRegistration(), name=QuarmelRegistration.name)
