"""pandas support: the extension dtype ``quarmel[<unit>]`` and its array, backed by a QuarmelArray.

Importing this module registers the dtype with pandas (so ``pd.Series(values,
dtype="quarmel[km/hr]")`` and ``.astype("quarmel[m/s]")`` work) and the ``.quarmel`` Series
accessor. Every element-wise operation is QuarmelArray's own, run on the one QuarmelArray that
holds the column, so a Series gives the bits, units and errors the array gives.
"""

from __future__ import annotations

import math
import numbers
import operator
import re

import numpy as np
import pandas as pd
from pandas.api.extensions import (
    ExtensionArray,
    ExtensionDtype,
    register_extension_dtype,
    register_series_accessor,
    take,
)
from pandas.api.indexers import check_array_indexer
from pandas.api.types import is_list_like, pandas_dtype

from quarmel import Quarmel, QuarmelArray

__all__ = ["QuarmelDtype", "QuarmelExtensionArray", "QuarmelSeriesAccessor"]

_NO_VALUES = np.empty(0)
_NAME = re.compile(r"quarmel\[(.*)\]\Z", re.DOTALL)
_QUANTITY_TEXT = re.compile(r"\s*(\S+)\s*(?:\[(.*)\])?\s*\Z", re.DOTALL)
_PANDAS_BOXES = (pd.Series, pd.DataFrame, pd.Index)


def _unit_of(unit) -> Quarmel:
    """The unit (a Quarmel of value 1) that `unit` names: a unit text, a Quarmel, or None."""
    if unit is None or unit == "":
        return QuarmelArray(_NO_VALUES).unit
    return QuarmelArray(_NO_VALUES, unit).unit


def _unit_text(unit: Quarmel) -> str:
    # The array's own rendering of its unit, which names the unit as stored (a Quarmel's str
    # would show the simplified unit): "[] [km/hr]" for no values.
    text = repr(QuarmelArray(_NO_VALUES, unit))
    return text[4:-1]


def _is_missing(value) -> bool:
    """True for the scalars pandas counts as missing (None, NaN, pd.NA, NaT)."""
    if value is None or value is pd.NA or value is pd.NaT:
        return True
    if isinstance(value, (float, np.floating)):
        return value != value
    return False


def _is_number(value) -> bool:
    return isinstance(value, (numbers.Real, np.number)) and not isinstance(value, np.timedelta64)


@register_extension_dtype
class QuarmelDtype(ExtensionDtype):
    """``quarmel[<unit>]``: float64 values in one unit, each element a Quarmel.

    ``QuarmelDtype("km/hr")``, ``QuarmelDtype(Quarmel.unit("m"))`` or the string form. Two
    dtypes are equal when their units render the same (``quarmel[km/hr]`` and
    ``quarmel[kilometer/hour]`` are one dtype). Missing values are NaN.
    """

    type = Quarmel
    kind = "O"
    na_value = np.nan
    _is_numeric = True
    _metadata = ("unit_text",)

    def __init__(self, unit=None):
        self._unit = _unit_of(unit)
        self.unit_text = _unit_text(self._unit)

    @classmethod
    def _from_unit(cls, unit: Quarmel) -> QuarmelDtype:
        dtype = cls.__new__(cls)
        dtype._unit = unit
        dtype.unit_text = _unit_text(unit)
        return dtype

    @property
    def unit(self) -> Quarmel:
        """The unit, as a Quarmel of value 1."""
        return self._unit

    @property
    def name(self) -> str:
        return f"quarmel[{self.unit_text}]"

    def __repr__(self) -> str:
        return self.name

    def __reduce__(self):
        # The unit itself travels (a Quarmel pickles exactly), not its text.
        return QuarmelDtype, (self._unit,)

    @classmethod
    def construct_array_type(cls):
        return QuarmelExtensionArray

    @classmethod
    def construct_from_string(cls, string):
        if not isinstance(string, str):
            raise TypeError(f"'construct_from_string' expects a string, got {type(string)}")
        match = _NAME.match(string)
        if match is None:
            raise TypeError(f"Cannot construct a '{cls.__name__}' from '{string}'")
        # An unknown unit raises the engine's LookupError here, naming the unit, rather than
        # pandas' "data type not understood".
        return cls(match.group(1))

    @classmethod
    def is_dtype(cls, dtype) -> bool:
        try:
            return super().is_dtype(dtype)
        except LookupError:
            return False

    def __eq__(self, other) -> bool:
        if isinstance(other, str):
            try:
                other = self.construct_from_string(other)
            except (TypeError, LookupError):
                return False
        if isinstance(other, QuarmelDtype):
            return self.unit_text == other.unit_text
        return False

    def __hash__(self) -> int:
        return hash(self.name)

    def _get_common_dtype(self, dtypes):
        # Columns in compatible units join in the first one's unit, as np.concatenate joins
        # QuarmelArrays; anything else becomes object (each element a Quarmel, none unitless).
        if not all(isinstance(t, QuarmelDtype) for t in dtypes):
            return None
        first = dtypes[0]
        for t in dtypes[1:]:
            try:
                QuarmelArray(_NO_VALUES, t.unit).as_unit(first.unit)
            except TypeError:
                return None
        return first


def _as_float_array(values) -> np.ndarray:
    """float64 values of a numeric array-like, NaN where pandas sees a missing value."""
    if isinstance(values, ExtensionArray):
        return values.to_numpy(dtype=np.float64, na_value=np.nan)
    return np.asarray(values, dtype=np.float64)


def _numbers_of(values) -> np.ndarray:
    """The float64 buffer that `values` holds, if any (to tell whether a result shares it)."""
    if isinstance(values, QuarmelExtensionArray):
        return values._numbers
    if isinstance(values, QuarmelArray):
        return values.value
    if isinstance(values, np.ndarray):
        return values
    return _NO_VALUES


def _quantities(values, unit: Quarmel | None) -> QuarmelArray:
    """A QuarmelArray of `values` in `unit` (None: the first quantity's unit, or none).

    Numbers count in `unit` (a column's numbers are in its unit); Quarmels are converted into
    it; missing values become NaN.
    """
    if isinstance(values, (pd.Series, pd.Index)):
        values = values.array
    if isinstance(values, QuarmelExtensionArray):
        values = values._data
    if isinstance(values, QuarmelArray):
        if values.ndim != 1:
            values = QuarmelArray(values.value.reshape(-1), values.unit)
        # Values already in the unit stay as they are; others are converted by the engine.
        if unit is None or _unit_text(values.unit) == _unit_text(unit):
            return values
        return values.as_unit(unit)
    if isinstance(values, Quarmel):
        values = [values]
    # Numbers, not truth values: a column of booleans is no column of quantities.
    if isinstance(values, np.ndarray) and values.dtype.kind in "iuf":
        return QuarmelArray(values.reshape(-1), _unit_of(unit) if unit is None else unit)
    if isinstance(values, ExtensionArray) and values.dtype.kind in "iuf":
        return QuarmelArray(_as_float_array(values), _unit_of(unit) if unit is None else unit)
    items = list(values)
    if unit is None:
        first = next((x for x in items if isinstance(x, Quarmel)), None)
        unit = _unit_of(first)
    out = np.empty(len(items))
    quantities = []
    quantities_at = []
    for i, x in enumerate(items):
        if isinstance(x, Quarmel):
            quantities.append(x)
            quantities_at.append(i)
        elif _is_missing(x):
            out[i] = np.nan
        elif _is_number(x) and not isinstance(x, (bool, np.bool_)):
            out[i] = x
        elif isinstance(x, str):
            try:
                out[i] = float(x)
            except ValueError:
                raise TypeError(
                    f"a quarmel column holds quantities and numbers, not {x!r}"
                ) from None
        else:
            raise TypeError(
                f"a quarmel column holds quantities and numbers, not {type(x).__name__}"
            )
    if quantities:
        # The engine converts the quantities, as QuarmelArray's constructor does.
        out[quantities_at] = QuarmelArray(quantities, unit).value
    return QuarmelArray(out, unit)


def _sequence_operand(values, unit=None):
    """An operand for QuarmelArray's operators from a sequence: numbers stay an ndarray (they
    count as dimensionless), quantities become a QuarmelArray in the first one's unit (with
    missing entries NaN); NotImplemented for anything else."""
    values = values if isinstance(values, np.ndarray) else np.asarray(values, dtype=object)
    if values.dtype.kind in "biuf":
        return values
    flat = values.ravel()
    if len(flat) == 0 and unit is not None:
        # No element to take a unit from: the other operand's unit, which converts nothing.
        return QuarmelArray(np.empty(values.shape), unit)
    first = next((x for x in flat if isinstance(x, Quarmel)), None)
    if first is not None:
        unit = _unit_of(first)
        nan = np.nan * unit
        # Numbers among the quantities count as dimensionless, as in QuarmelArray's constructor.
        return QuarmelArray([nan if _is_missing(x) else x for x in flat], unit)
    if all(_is_missing(x) or _is_number(x) for x in flat):
        return np.array([np.nan if _is_missing(x) else x for x in flat], dtype=np.float64)
    return NotImplemented


class QuarmelExtensionArray(ExtensionArray):
    """A pandas ExtensionArray holding one 1-d QuarmelArray.

    ``QuarmelExtensionArray(QuarmelArray(...))`` wraps an array without copying it;
    ``pd.array(values, dtype="quarmel[m]")`` builds one from numbers (in that unit),
    Quarmels (converted into it) and missing values (NaN).
    """

    __array_priority__ = 1000
    _readonly = False

    def __init__(self, values, dtype=None, copy: bool = False):
        unit = None
        if dtype is not None:
            dtype = pandas_dtype(dtype) if isinstance(dtype, str) else dtype
            if not isinstance(dtype, QuarmelDtype):
                dtype = QuarmelDtype(dtype)
            unit = dtype.unit
        data = _quantities(values, unit)
        if copy and np.may_share_memory(data.value, _numbers_of(values)):
            data = QuarmelArray(data.value, data.unit, copy=True)
        self._data = data
        self._numbers = data.value
        self._dtype = dtype if dtype is not None else QuarmelDtype._from_unit(data.unit)

    @classmethod
    def _simple_new(cls, data: QuarmelArray, dtype: QuarmelDtype | None = None):
        self = cls.__new__(cls)
        self._data = data
        self._numbers = data.value
        self._dtype = dtype if dtype is not None else QuarmelDtype._from_unit(data.unit)
        return self

    def __getstate__(self):
        return {"data": self._data, "dtype": self._dtype, "readonly": self._readonly}

    def __setstate__(self, state):
        # `_numbers` is the QuarmelArray's own buffer, never a second copy of it.
        self._data = state["data"]
        self._numbers = self._data.value
        self._dtype = state["dtype"]
        self._readonly = state["readonly"]

    # --- construction -------------------------------------------------------------------------

    @classmethod
    def _from_sequence(cls, scalars, *, dtype=None, copy: bool = False):
        return cls(scalars, dtype=dtype, copy=copy)

    @classmethod
    def _from_scalars(cls, scalars, *, dtype):
        # Results of element-wise Python functions become a quarmel column only when every
        # element is a quantity (or missing): a list of bools stays bools.
        if not all(isinstance(x, Quarmel) or _is_missing(x) for x in scalars):
            raise TypeError("not all elements are quantities")
        if not any(isinstance(x, Quarmel) for x in scalars) and dtype is None:
            raise TypeError("no quantity to take a unit from")
        return cls(scalars, dtype=dtype)

    def _cast_pointwise_result(self, values):
        # Quantities from an element-wise function become a quarmel column in the first one's
        # unit (a product of metres gives quarmel[m2]); anything else goes to pandas' inference.
        items = list(values)
        if any(isinstance(x, Quarmel) for x in items) and all(
            isinstance(x, Quarmel) or _is_missing(x) for x in items
        ):
            try:
                return type(self)(items)
            except TypeError:
                pass
        return super()._cast_pointwise_result(values)

    def map(self, mapper, na_action=None):
        # pandas 3.1 passes an element-wise result through _cast_pointwise_result itself; 3.0
        # leaves it an object array. Casting here gives both the same column.
        from pandas.core.algorithms import map_array

        result = map_array(self, mapper, na_action=na_action)
        if isinstance(result, np.ndarray):
            return self._cast_pointwise_result(result)
        return result

    @classmethod
    def _from_sequence_of_strings(cls, strings, *, dtype=None, copy: bool = False):
        # Numbers in the dtype's unit, or the text of a Quarmel ("1.5 [km]"), as to_csv writes.
        items = []
        for text in strings:
            if _is_missing(text) or text.strip() in ("", "NaN", "nan"):
                items.append(np.nan)
                continue
            match = _QUANTITY_TEXT.match(text)
            if match is None:
                raise ValueError(f"not a number or a quantity: {text!r}")
            number, unit = float(match.group(1)), match.group(2)
            items.append(number if unit is None else QuarmelArray([number], _unit_of(unit))[0])
        return cls(items, dtype=dtype)

    @classmethod
    def _from_factorized(cls, values, original):
        return cls._simple_new(QuarmelArray(values, original._dtype.unit), original._dtype)

    # --- the array ------------------------------------------------------------------------------

    @property
    def dtype(self) -> QuarmelDtype:
        return self._dtype

    @property
    def quantities(self) -> QuarmelArray:
        """The QuarmelArray holding the values (not a copy)."""
        return self._data

    def __len__(self) -> int:
        return len(self._numbers)

    @property
    def nbytes(self) -> int:
        return self._numbers.nbytes

    def __getitem__(self, item):
        if isinstance(item, (int, np.integer)):
            value = self._numbers[item]
            if value != value:
                return self._dtype.na_value
            return self._data[item]
        if isinstance(item, tuple):
            # A 1-d array takes at most one index beside an Ellipsis.
            rest = [x for x in item if x is not Ellipsis]
            if len(rest) > 1:
                raise IndexError("too many indices for array")
            item = rest[0] if rest else slice(None)
            if isinstance(item, (int, np.integer)):
                return self[item]
        if not isinstance(item, slice):
            item = check_array_indexer(self, item)
        result = self._simple_new(self._data[item], self._dtype)
        if isinstance(item, slice):
            result._readonly = self._readonly
        return result

    def __setitem__(self, key, value) -> None:
        if self._readonly:
            raise ValueError("Cannot modify read-only array")
        if not isinstance(key, (int, np.integer, slice)):
            key = check_array_indexer(self, key)
        if isinstance(value, Quarmel):
            # The engine converts into the column's unit, or raises its TypeError.
            self._data[key] = value
            return
        if _is_missing(value):
            self._numbers[key] = np.nan
            return
        if _is_number(value) and not isinstance(value, (bool, np.bool_)):
            self._numbers[key] = value
            return
        if is_list_like(value) and not isinstance(value, str):
            if isinstance(key, (int, np.integer)):
                raise ValueError("setting an array element with a sequence.")
            self._numbers[key] = _quantities(value, self._dtype.unit).value
            return
        raise TypeError(
            f"Invalid value '{value!r}' for dtype '{self._dtype}': a quarmel column holds "
            "quantities and numbers"
        )

    def __iter__(self):
        for i in range(len(self)):
            yield self[i]

    def __contains__(self, item) -> bool:
        if _is_missing(item):
            return item is self._dtype.na_value and bool(self.isna().any())
        if not isinstance(item, Quarmel):
            return False
        try:
            return bool((self._data == item).any())
        except TypeError:
            return False

    def isna(self) -> np.ndarray:
        return np.isnan(self._numbers)

    def copy(self):
        copied = QuarmelArray(self._numbers, self._data.unit, copy=True)
        return self._simple_new(copied, self._dtype)

    def _fill_number(self, fill_value) -> float:
        if _is_missing(fill_value):
            return np.nan
        if isinstance(fill_value, Quarmel):
            return float(QuarmelArray([fill_value], self._dtype.unit).value[0])
        if _is_number(fill_value):
            return float(fill_value)
        raise TypeError(f"Invalid value '{fill_value!r}' for dtype '{self._dtype}'")

    def take(self, indices, *, allow_fill: bool = False, fill_value=None):
        if allow_fill:
            fill_value = self._fill_number(fill_value)
        values = take(self._numbers, indices, allow_fill=allow_fill, fill_value=fill_value)
        return self._simple_new(QuarmelArray(values, self._data.unit), self._dtype)

    @classmethod
    def _concat_same_type(cls, to_concat):
        to_concat = list(to_concat)
        dtype = to_concat[0]._dtype
        parts = [
            a._numbers if a._dtype == dtype else a._data.as_unit(dtype.unit).value
            for a in to_concat
        ]
        return cls._simple_new(QuarmelArray(np.concatenate(parts), dtype.unit), dtype)

    def _values_for_factorize(self):
        return self._numbers, np.nan

    def _values_for_argsort(self) -> np.ndarray:
        return self._numbers

    def _hash_pandas_object(self, *, encoding, hash_key, categorize):
        from pandas.util import hash_array

        return hash_array(self._numbers, encoding=encoding, hash_key=hash_key, categorize=False)

    def unique(self):
        uniques = QuarmelArray(pd.unique(self._numbers), self._data.unit)
        return self._simple_new(uniques, self._dtype)

    def isin(self, values) -> np.ndarray:
        listed = isinstance(values, (list, tuple, set, frozenset))
        if listed or (isinstance(values, np.ndarray) and values.dtype == object):
            # A quantity of another dimension is unequal to every value of the column (as ==
            # finds it): it matches nothing, and the others still match.
            unit = self._dtype.unit
            values = [v for v in values if not isinstance(v, Quarmel) or v.is_compatible(unit)]
        try:
            wanted = _quantities(values, self._dtype.unit).value
        except TypeError:
            return np.zeros(len(self), dtype=bool)
        return np.isin(self._numbers, wanted)

    def value_counts(self, dropna: bool = True):
        counts = pd.Series(self._numbers, copy=False).value_counts(dropna=dropna, sort=False)
        index = pd.Index(self._from_factorized(counts.index.to_numpy(), self))
        return pd.Series(counts.to_numpy(), index=index, name=counts.name)

    def _mode(self, dropna: bool = True):
        modes = pd.Series(self._numbers, copy=False).mode(dropna=dropna).to_numpy()
        return self._from_factorized(modes, self)

    def searchsorted(self, value, side="left", sorter=None):
        if isinstance(value, Quarmel) or _is_missing(value) or _is_number(value):
            wanted = self._fill_number(value)
        else:
            wanted = _quantities(value, self._dtype.unit).value
        return self._numbers.searchsorted(wanted, side=side, sorter=sorter)

    def _quantile(self, qs, interpolation):
        values = pd.Series(self._numbers, copy=False).quantile(qs, interpolation=interpolation)
        return self._from_factorized(values.to_numpy(), self)

    def round(self, decimals: int = 0):
        # Quarmel's rounding (halfway away from zero), which QuarmelArray's round() applies.
        return self._simple_new(round(self._data, decimals), self._dtype)

    def _rank(self, *, axis=0, method="average", na_option="keep", ascending=True, pct=False):
        return (
            pd.Series(self._numbers, copy=False)
            .rank(method=method, na_option=na_option, ascending=ascending, pct=pct)
            .to_numpy()
        )

    def _formatter(self, boxed: bool = False):
        if boxed:
            # In a Series or DataFrame the dtype line names the unit: the cells show numbers.
            return lambda x: "NaN" if _is_missing(x) else repr(float(x))
        return lambda x: "NaN" if _is_missing(x) else repr(x)

    # --- conversions ----------------------------------------------------------------------------

    def astype(self, dtype, copy: bool = True):
        dtype = pandas_dtype(dtype)
        if isinstance(dtype, QuarmelDtype):
            if dtype == self._dtype:
                return self.copy() if copy else self
            return self._simple_new(self._data.as_unit(dtype.unit), dtype)
        if isinstance(dtype, np.dtype):
            if dtype.kind == "f":
                return self._numbers.astype(dtype, copy=copy)
            if dtype.kind in "iu" and np.isnan(self._numbers).any():
                raise ValueError("Cannot convert non-finite values (NA or inf) to integer")
            if dtype.kind in "biuc":
                return self._numbers.astype(dtype)
            if dtype.kind == "O":
                return self._objects()
        return super().astype(dtype, copy=copy)

    def _objects(self) -> np.ndarray:
        out = np.empty(len(self), dtype=object)
        out[:] = list(self)
        return out

    def __array__(self, dtype=None, copy=None):
        if dtype is None or np.dtype(dtype).kind == "O":
            if copy is False:
                raise ValueError("a quarmel column becomes an array of Quarmel objects by copy")
            return self._objects()
        dtype = np.dtype(dtype)
        if copy is False and dtype != self._numbers.dtype:
            raise ValueError(f"the values become {dtype} by copy")
        values = self._numbers if copy is False else self._numbers.astype(dtype, copy=bool(copy))
        if self._readonly and np.shares_memory(values, self._numbers):
            values = values.view()
            values.flags.writeable = False
        return values

    def to_numpy(self, dtype=None, copy: bool = False, na_value=pd.api.extensions.no_default):
        if dtype is None or np.dtype(dtype).kind == "O":
            result = self._objects()
        else:
            dtype = np.dtype(dtype)
            result = self._numbers.astype(dtype, copy=copy)
            if result is self._numbers and na_value is pd.api.extensions.no_default:
                if self._readonly:
                    result = result.view()
                    result.flags.writeable = False
                return result
            if result is self._numbers:
                result = result.copy()
        if na_value is not pd.api.extensions.no_default:
            result[self.isna()] = na_value
        return result

    def _values_for_json(self) -> np.ndarray:
        return self._numbers

    # --- operators ------------------------------------------------------------------------------

    def _operand(self, other):
        """What QuarmelArray's operators take for `other`, or NotImplemented."""
        if isinstance(other, _PANDAS_BOXES):
            return NotImplemented
        if isinstance(other, QuarmelExtensionArray):
            return other._data
        if isinstance(other, (QuarmelArray, Quarmel, str)) or _is_number(other):
            return other
        if isinstance(other, ExtensionArray):
            if other.dtype.kind in "biuf":
                return _as_float_array(other)
            return NotImplemented
        if isinstance(other, np.ndarray) and other.dtype.kind in "biuf":
            return other
        if is_list_like(other):
            return _sequence_operand(other, self._data.unit)
        return NotImplemented

    def _wrap(self, result):
        if isinstance(result, QuarmelArray):
            return self._simple_new(result)
        if isinstance(result, tuple):
            return tuple(self._wrap(r) for r in result)
        return result

    def _binary(self, other, op):
        operand = self._operand(other)
        if operand is NotImplemented:
            return NotImplemented
        return self._wrap(op(self._data, operand))

    def _compare(self, other, op):
        operand = self._operand(other)
        if operand is NotImplemented:
            if isinstance(other, _PANDAS_BOXES):
                return NotImplemented
            # pandas' rule for values that cannot be compared: nothing is equal to them.
            if op is operator.eq:
                return np.zeros(len(self), dtype=bool)
            if op is operator.ne:
                return np.ones(len(self), dtype=bool)
            raise TypeError(f"'{op.__name__}' not supported between {self._dtype} and {other!r}")
        return op(self._data, operand)

    def __add__(self, other):
        return self._binary(other, operator.add)

    def __radd__(self, other):
        return self._binary(other, lambda a, b: b + a)

    def __sub__(self, other):
        return self._binary(other, operator.sub)

    def __rsub__(self, other):
        return self._binary(other, lambda a, b: b - a)

    def __mul__(self, other):
        return self._binary(other, operator.mul)

    def __rmul__(self, other):
        return self._binary(other, lambda a, b: b * a)

    def __truediv__(self, other):
        return self._binary(other, operator.truediv)

    def __rtruediv__(self, other):
        return self._binary(other, lambda a, b: b / a)

    def _no_operator(symbol):
        # Quantities have no // or % operators (QuarmelArray neither; np.floor_divide and
        # np.remainder are its ufuncs): refuse here, so that NumPy's reflected operator of an
        # ndarray operand does not run the ufunc in the operator's place.
        def refuse(self, other):
            if isinstance(other, _PANDAS_BOXES):
                return NotImplemented
            raise TypeError(
                f"unsupported operand type(s) for {symbol}: '{type(self).__name__}' "
                f"and '{type(other).__name__}'"
            )

        return refuse

    __floordiv__ = __rfloordiv__ = _no_operator("//")
    __mod__ = __rmod__ = _no_operator("%")
    __divmod__ = __rdivmod__ = _no_operator("divmod()")
    del _no_operator

    def __pow__(self, other):
        return self._binary(other, operator.pow)

    def __rpow__(self, other):
        return self._binary(other, lambda a, b: b**a)

    def __eq__(self, other):
        return self._compare(other, operator.eq)

    def __ne__(self, other):
        return self._compare(other, operator.ne)

    def __lt__(self, other):
        return self._compare(other, operator.lt)

    def __le__(self, other):
        return self._compare(other, operator.le)

    def __gt__(self, other):
        return self._compare(other, operator.gt)

    def __ge__(self, other):
        return self._compare(other, operator.ge)

    def __neg__(self):
        return self._simple_new(-self._data, self._dtype)

    def __pos__(self):
        return self._simple_new(+self._data, self._dtype)

    def __abs__(self):
        return self._simple_new(abs(self._data), self._dtype)

    __hash__ = None

    def __array_ufunc__(self, ufunc, method, *inputs, **kwargs):
        boxes = inputs + tuple(kwargs.get("out", ()))
        if any(isinstance(x, _PANDAS_BOXES) for x in boxes):
            return NotImplemented

        objects = [x for x in inputs if isinstance(x, np.ndarray) and x.dtype.kind == "O"]
        if objects and ufunc in (np.floor_divide, np.remainder, np.divmod):
            # What NumPy does with an object array (the reflected // and % of one): the
            # elements' own operator, which a Quarmel does not have.
            raise TypeError(
                f"unsupported operand type(s) for {ufunc.__name__}: an object array and "
                f"'{type(self).__name__}'"
            )

        def unwrap(x):
            if isinstance(x, QuarmelExtensionArray):
                return x._data
            if isinstance(x, np.ndarray) and x.dtype.kind == "O":
                operand = _sequence_operand(x, self._data.unit)
                return x if operand is NotImplemented else operand
            return x

        outs = kwargs.get("out")
        if outs:
            kwargs["out"] = tuple(unwrap(x) for x in outs)
        result = getattr(ufunc, method)(*(unwrap(x) for x in inputs), **kwargs)
        if outs:
            # The results were written into the out operands, which hold them as given.
            return outs[0] if len(outs) == 1 else tuple(outs)
        return self._wrap(result)

    # --- reductions -----------------------------------------------------------------------------

    def _reduce(self, name, *, skipna: bool = True, keepdims: bool = False, **kwargs):
        result = self._reduction(name, skipna, kwargs)
        if keepdims:
            if isinstance(result, Quarmel):
                return self._simple_new(QuarmelArray([result]))
            return pd.arrays.NumpyExtensionArray(np.array([result]))
        if isinstance(result, Quarmel) and math.isnan(float(result)):
            # A missing result is the dtype's missing value, as a missing element is.
            return self._dtype.na_value
        return result

    def sum(self, *, skipna: bool = True, min_count: int = 0, **kwargs):
        return self._reduce("sum", skipna=skipna, min_count=min_count, **kwargs)

    def prod(self, *, skipna: bool = True, min_count: int = 0, **kwargs):
        return self._reduce("prod", skipna=skipna, min_count=min_count, **kwargs)

    def mean(self, *, skipna: bool = True, **kwargs):
        return self._reduce("mean", skipna=skipna, **kwargs)

    def median(self, *, skipna: bool = True, **kwargs):
        return self._reduce("median", skipna=skipna, **kwargs)

    def min(self, *, skipna: bool = True, **kwargs):
        return self._reduce("min", skipna=skipna, **kwargs)

    def max(self, *, skipna: bool = True, **kwargs):
        return self._reduce("max", skipna=skipna, **kwargs)

    def std(self, *, skipna: bool = True, ddof: int = 1, **kwargs):
        return self._reduce("std", skipna=skipna, ddof=ddof, **kwargs)

    def var(self, *, skipna: bool = True, ddof: int = 1, **kwargs):
        return self._reduce("var", skipna=skipna, ddof=ddof, **kwargs)

    def sem(self, *, skipna: bool = True, ddof: int = 1, **kwargs):
        return self._reduce("sem", skipna=skipna, ddof=ddof, **kwargs)

    def skew(self, *, skipna: bool = True, **kwargs):
        return self._reduce("skew", skipna=skipna, **kwargs)

    def kurt(self, *, skipna: bool = True, **kwargs):
        return self._reduce("kurt", skipna=skipna, **kwargs)

    def any(self, *, skipna: bool = True, **kwargs):
        return self._reduce("any", skipna=skipna, **kwargs)

    def all(self, *, skipna: bool = True, **kwargs):
        return self._reduce("all", skipna=skipna, **kwargs)

    def _reduction(self, name, skipna, kwargs):
        data = self._data
        if skipna:
            missing = np.isnan(self._numbers)
            if missing.any():
                data = data[~missing]
        count = len(data)
        ddof = kwargs.get("ddof", 1)
        if name == "count":
            return int(np.count_nonzero(~np.isnan(self._numbers)))
        if name == "sum":
            if count < kwargs.get("min_count", 0):
                return np.sum(data[:0]) * np.nan
            return np.sum(data)
        if name == "prod":
            if count < kwargs.get("min_count", 0):
                return np.prod(data[:0]) * np.nan
            return np.prod(data)
        if name in ("mean", "median", "min", "max"):
            if count == 0:
                return np.sum(data) * np.nan
            return {"mean": np.mean, "median": np.median, "min": np.min, "max": np.max}[name](data)
        if name in ("std", "var", "sem"):
            if count <= ddof:
                # Too few values: missing, in the unit the result would have.
                if name == "var":
                    return np.var(QuarmelArray([0.0], data.unit)) * np.nan
                return np.sum(data[:0]) * np.nan
            if name == "var":
                return np.var(data, ddof=ddof)
            std = np.std(data, ddof=ddof)
            return std if name == "std" else std / math.sqrt(count)
        if name in ("any", "all"):
            return bool(getattr(np, name)(data))
        if name in ("skew", "kurt"):
            # Dimensionless, and unchanged by the unit's scale and offset: the values' own.
            return getattr(pd.Series(data.value, copy=False), name)(skipna=False)
        raise TypeError(f"'{self._dtype}' does not support operation '{name}'")

    def _accumulate(self, name, *, skipna: bool = True, **kwargs):
        if name not in ("cumsum", "cummin", "cummax"):
            raise TypeError(
                f"'{self._dtype}' does not support operation '{name}': "
                "each element would need a unit of its own"
            )
        ufunc = {"cumsum": np.add, "cummin": np.minimum, "cummax": np.maximum}[name]
        missing = np.isnan(self._numbers)
        if not (skipna and missing.any()):
            return self._simple_new(ufunc.accumulate(self._data), self._dtype)
        # Missing values stay missing and leave the running result as it was.
        neutral = {"cumsum": 0.0, "cummin": np.inf, "cummax": -np.inf}[name]
        values = np.where(missing, neutral, self._numbers)
        result = ufunc.accumulate(QuarmelArray(values, self._data.unit))
        result.value[missing] = np.nan
        return self._simple_new(result, self._dtype)

    def _grouped_numbers(self, ids, ngroups):
        """The values in this column's unit, grouped as pandas' group codes say (-1: dropped)."""
        codes = pd.Categorical.from_codes(ids, categories=range(ngroups))
        return pd.Series(self._numbers, copy=False).groupby(codes, observed=False)

    def _groupby_op(self, *, how, has_dropped_na, min_count, ngroups, ids, **kwargs):
        # pandas' own group algorithms on the values in this column's unit: the results are
        # the float64 column's, bit for bit, in the unit the operation gives.
        if how in ("prod", "cumprod", "ohlc"):
            raise TypeError(
                f"'{self._dtype}' does not support operation '{how}'"
                + (": each group would get a unit of its own" if how != "ohlc" else "")
            )
        grouped = self._grouped_numbers(ids, ngroups)
        if how == "rank":
            return grouped.rank(
                method=kwargs.get("ties_method", "average"),
                ascending=kwargs.get("ascending", True),
                na_option=kwargs.get("na_option", "keep"),
                pct=kwargs.get("pct", False),
            ).to_numpy()
        if how in ("sum", "min", "max", "first", "last"):
            kwargs["min_count"] = min_count
        result = getattr(grouped, how)(**kwargs)
        if how in ("any", "all"):
            return result.to_numpy(dtype=bool)
        if how in ("idxmin", "idxmax"):
            # Positions in the column (its index here is the default one), -1 for none.
            return result.to_numpy(dtype=np.float64, na_value=-1).astype(np.intp)
        values = result.to_numpy(dtype=np.float64)
        if how in ("skew", "kurt"):
            return values
        unit = self._data.unit
        if how == "var":
            return self._simple_new(QuarmelArray(values, unit * unit))
        return self._simple_new(QuarmelArray(values, unit), self._dtype)

    def _groupby_quantile(self, *, qs, interpolation, ids, ngroups, starts, ends):
        # pandas hands the values sorted by group, group i at starts[i]:ends[i] (the labels in
        # `ids` are in the original order); the result is each group's quantiles in turn.
        lengths = np.asarray(ends) - np.asarray(starts)
        codes = np.full(len(self), -1, dtype=np.intp)
        offsets = np.repeat(np.asarray(starts) - (np.cumsum(lengths) - lengths), lengths)
        codes[offsets + np.arange(lengths.sum())] = np.repeat(np.arange(ngroups), lengths)
        grouped = self._grouped_numbers(codes, ngroups)
        values = grouped.quantile(list(qs), interpolation=interpolation).to_numpy(np.float64)
        return self._simple_new(QuarmelArray(values, self._data.unit), self._dtype)

    def interpolate(
        self, *, method, axis, index, limit, limit_direction, limit_area, copy, **kwargs
    ):
        # Interpolation is affine in the values, so the values in this column's unit (an
        # offset unit included) interpolate to the same quantities as in any other unit.
        filled = pd.Series(self._numbers, index=index, copy=True).interpolate(
            method=method,
            limit=limit,
            limit_direction=limit_direction,
            limit_area=limit_area,
            **kwargs,
        )
        values = filled.to_numpy(dtype=np.float64)
        if not copy:
            self._numbers[:] = values
            return self
        return self._simple_new(QuarmelArray(values, self._data.unit), self._dtype)


@register_series_accessor("quarmel")
class QuarmelSeriesAccessor:
    """``series.quarmel``: the unit of a quarmel column and its conversions."""

    def __init__(self, series: pd.Series):
        if not isinstance(series.dtype, QuarmelDtype):
            raise AttributeError(
                f"the .quarmel accessor needs a quarmel[<unit>] column, not {series.dtype}"
            )
        self._series = series

    @property
    def unit(self) -> Quarmel:
        """The column's unit, as a Quarmel of value 1."""
        return self._series.dtype.unit

    @property
    def quantities(self) -> QuarmelArray:
        """The QuarmelArray holding the column (not a copy)."""
        return self._series.array._data

    def as_unit(self, unit) -> pd.Series:
        """A new Series in `unit` (a unit text or a Quarmel), converted by the engine."""
        array = self._series.array
        return pd.Series(
            array._simple_new(array._data.as_unit(unit)),
            index=self._series.index,
            name=self._series.name,
            copy=False,
        )

    def as_number(self, unit=None) -> pd.Series:
        """A float64 Series of the values in `unit` (None: the column's own unit)."""
        data = self._series.array._data
        values = data.as_number() if unit is None else data.as_number(unit)
        return pd.Series(values, index=self._series.index, name=self._series.name, copy=False)
