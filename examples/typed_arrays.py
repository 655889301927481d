"""QuarmelArray under a type checker: `mypy --strict examples/typed_arrays.py` and pyright's strict
mode pass, and every assert_type below names the type the call really returns (running the file
checks that too). Needs NumPy, as QuarmelArray does."""

import copy
import pickle
from typing import Any, TypeVar, assert_type, cast

import numpy as np
import numpy.typing as npt

from quarmel import Quarmel, QuarmelArray


T = TypeVar("T")
A = TypeVar("A", bound=npt.NDArray[Any])


def checked(value: T, kind: type[T]) -> T:
    """The static type (assert_type) and the runtime type (isinstance) must agree."""
    assert isinstance(value, kind), f"{value!r} is a {type(value).__name__}, not {kind.__name__}"
    return value


def checked_array(value: A, dtype: type[np.generic]) -> A:
    """The same for an ndarray: an ndarray at run time, of the dtype the static type names."""
    assert isinstance(value, np.ndarray), f"{value!r} is not an ndarray"
    assert value.dtype == np.dtype(dtype), f"{value.dtype} is not {np.dtype(dtype)}"
    return value


def making() -> None:
    km = QuarmelArray([1.0, 2.0, 3.0], "km")
    assert_type(checked(km, QuarmelArray), QuarmelArray)
    assert_type(checked(QuarmelArray(np.arange(3), Quarmel.unit("m")), QuarmelArray), QuarmelArray)
    assert_type(checked(QuarmelArray([Quarmel.unit("m"), Quarmel.unit("km")]), QuarmelArray),
                QuarmelArray)
    assert_type(checked(QuarmelArray(km, "m", copy=True), QuarmelArray), QuarmelArray)
    assert_type(checked(QuarmelArray(5.0), QuarmelArray), QuarmelArray)
    assert_type(checked_array(km.value, np.float64), npt.NDArray[np.float64])
    assert_type(checked(km.unit, Quarmel), Quarmel)
    assert_type(km.shape, tuple[int, ...])
    assert km.shape == (3,)
    assert_type(checked(km.ndim, int), int)
    assert_type(checked(km.size, int), int)
    assert_type(checked(len(km), int), int)
    assert_type(km.dtype, np.dtype[np.float64])
    assert km.dtype == np.float64


def arithmetic() -> None:
    a = QuarmelArray([1.0, 2.0, 3.0], "km")
    c = QuarmelArray([500.0, 20.0, 3000.0], "m")
    x = np.arange(3.0)
    m = Quarmel.unit("m")
    # Every operand kind an array takes, on either side.
    for other in (c, m, 2.5, 3, "km", np.float64(2.0), np.int64(3), x):
        assert_type(checked(a * other, QuarmelArray), QuarmelArray)
        assert_type(checked(a / other, QuarmelArray), QuarmelArray)
    for other in (m, 2.5, 3, "km"):
        assert_type(checked(other * a, QuarmelArray), QuarmelArray)
        assert_type(checked(other / a, QuarmelArray), QuarmelArray)
    assert_type(checked(a + c, QuarmelArray), QuarmelArray)
    assert_type(checked(a - "m", QuarmelArray), QuarmelArray)
    assert_type(checked(m + a, QuarmelArray), QuarmelArray)
    assert_type(checked(a ** 2, QuarmelArray), QuarmelArray)
    assert_type(checked(-a, QuarmelArray), QuarmelArray)
    assert_type(checked(+a, QuarmelArray), QuarmelArray)
    assert_type(checked(abs(a), QuarmelArray), QuarmelArray)
    # A Quarmel meets an ndarray element-wise: a QuarmelArray, not an object array.
    assert_type(checked(m * x, QuarmelArray), QuarmelArray)
    assert_type(checked(x * m, QuarmelArray), QuarmelArray)
    assert_type(checked(x / m, QuarmelArray), QuarmelArray)
    # Comparisons give boolean ndarrays, also with a Quarmel on the left.
    assert_type(checked_array(a < c, np.bool_), npt.NDArray[np.bool_])
    assert_type(checked_array(a == c, np.bool_), npt.NDArray[np.bool_])
    assert_type(checked_array(a >= "m", np.bool_), npt.NDArray[np.bool_])
    assert_type(checked_array(m < a, np.bool_), npt.NDArray[np.bool_])
    assert_type(checked_array(m == a, np.bool_), npt.NDArray[np.bool_])
    assert_type(checked(m == m, bool), bool)


def indexing() -> None:
    a = QuarmelArray([1.0, 2.0, 3.0], "km")
    assert_type(checked(a[0], Quarmel), Quarmel)
    assert_type(checked(a[np.int64(-1)], Quarmel), Quarmel)
    assert_type(checked(a[1:], QuarmelArray), QuarmelArray)
    assert_type(checked(a[...], QuarmelArray), QuarmelArray)
    assert_type(checked(a[a > "km"], QuarmelArray), QuarmelArray)
    assert_type(checked(a[[0, 2]], QuarmelArray), QuarmelArray)
    grid = QuarmelArray(np.ones((2, 3)), "s")
    assert_type(checked(grid[1, 2], Quarmel), Quarmel)
    assert_type(checked(grid[:, 0], QuarmelArray), QuarmelArray)
    for element in a:
        assert_type(checked(element, Quarmel), Quarmel)
    a[0] = 250 * Quarmel.unit("m")
    a[1:] = QuarmelArray([1.0, 2.0], "mi")
    a[a > "km"] = "km"


def methods() -> None:
    a = QuarmelArray([1.0, 2.5], "km/hr")
    assert_type(checked(a.as_unit("m/s"), QuarmelArray), QuarmelArray)
    assert_type(checked(a.as_unit(Quarmel.unit("mi/hr")), QuarmelArray), QuarmelArray)
    assert_type(checked_array(a.as_number("m/s"), np.float64), npt.NDArray[np.float64])
    assert_type(checked_array(a.as_number(), np.float64), npt.NDArray[np.float64])
    assert_type(checked_array(np.asarray(a), np.float64), npt.NDArray[np.float64])
    assert_type(checked_array(a.__array__(), np.float64), npt.NDArray[np.float64])
    assert_type(checked(a.as_base_units(), QuarmelArray), QuarmelArray)
    assert_type(checked(a.simplify(), QuarmelArray), QuarmelArray)
    assert_type(checked(round(a), QuarmelArray), QuarmelArray)
    assert_type(checked(round(a, 1), QuarmelArray), QuarmelArray)
    assert_type(checked(a.round_sfig(2), QuarmelArray), QuarmelArray)
    assert_type(checked(a.latex(), str), str)
    assert_type(checked(a.descriptive(), str), str)
    assert_type(checked(f"{a:.2f}", str), str)
    assert_type(checked(copy.copy(a), QuarmelArray), QuarmelArray)
    assert_type(checked(copy.deepcopy(a), QuarmelArray), QuarmelArray)
    back = pickle.loads(pickle.dumps(a, protocol=5))
    assert isinstance(back, QuarmelArray)


def numpy_functions() -> None:
    # NumPy's own annotations type its functions: they see an array-like (the values) and
    # promise an ndarray or a NumPy number, where the run time gives a QuarmelArray or a
    # Quarmel. Say what you know with cast.
    a = QuarmelArray([4.0, 9.0], "m2")
    root = cast(QuarmelArray, np.sqrt(a))
    assert_type(checked(root, QuarmelArray), QuarmelArray)
    total = cast(Quarmel, np.sum(a))
    assert_type(checked(total, Quarmel), Quarmel)
    joined = cast(QuarmelArray, np.concatenate([a, QuarmelArray([1.0], "cm2")]))
    assert_type(checked(joined, QuarmelArray), QuarmelArray)
    # A Quarmel on its own takes part in the ufunc protocol; NumPy types the result as Any.
    side: Any = np.sqrt(4 * Quarmel.unit("m2"))
    assert isinstance(side, Quarmel)


if __name__ == "__main__":
    making()
    arithmetic()
    indexing()
    methods()
    numpy_functions()
    print("every static type matched the runtime type")
