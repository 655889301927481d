"""ndarray's methods that name a NumPy function (sum, reshape, mean, min, std, ...): a
QuarmelArray gives by the method exactly what the function gives, as array libraries call the
method on their chunks; and the element methods (tolist, item, flatten) keep the unit."""

import pytest

np = pytest.importorskip("numpy", reason="QuarmelArray needs NumPy")

from quarmel import Quarmel, QuarmelArray  # noqa: E402

A = QuarmelArray(np.array([[0.26, -0.0, 4.47], [1e-310, 3.5, -7.25]]), "km/hr")
COLUMN = QuarmelArray([[1.5], [2.5]], "s")


def state(q):
    return q.__reduce__()[1]


def assert_same(result, expected):
    assert type(result) is type(expected)
    if isinstance(expected, Quarmel):
        assert state(result) == state(expected)
        return
    assert result.shape == expected.shape
    assert state(result.unit) == state(expected.unit)
    assert np.array_equal(result.value.view(np.uint64), expected.value.view(np.uint64))


# (array, method, positional arguments, keywords, the NumPy call giving the same result)
CASES = [
    (A, "sum", (), {}, lambda a: np.sum(a)),
    (A, "sum", (0,), {}, lambda a: np.sum(a, 0)),
    (A, "sum", (), {"axis": 1, "keepdims": True}, lambda a: np.sum(a, axis=1, keepdims=True)),
    (A, "sum", (), {"axis": (0, 1), "dtype": "f8"}, lambda a: np.sum(a, axis=(0, 1))),
    (A, "reshape", (3, 2), {}, lambda a: np.reshape(a, (3, 2))),
    (A, "reshape", ((3, 2),), {}, lambda a: np.reshape(a, (3, 2))),
    (A, "reshape", (-1,), {"order": "F"}, lambda a: np.reshape(a, -1, order="F")),
    (A, "reshape", (1, 2, 3), {"order": "C"}, lambda a: np.reshape(a, (1, 2, 3))),
    (A, "copy", (), {}, lambda a: np.copy(a)),
    (A, "copy", ("F",), {}, lambda a: np.copy(a, order="F")),
    (COLUMN, "squeeze", (), {}, lambda a: np.squeeze(a)),
    (COLUMN, "squeeze", (), {"axis": 1}, lambda a: np.squeeze(a, axis=1)),
    (A, "mean", (), {}, lambda a: np.mean(a)),
    (A, "mean", (1,), {"keepdims": True}, lambda a: np.mean(a, 1, keepdims=True)),
    (A, "min", (), {}, lambda a: np.min(a)),
    (A, "min", (), {"axis": 0}, lambda a: np.min(a, axis=0)),
    (A, "max", (), {}, lambda a: np.max(a)),
    (A, "max", (1,), {}, lambda a: np.max(a, 1)),
    (A, "std", (), {}, lambda a: np.std(a)),
    (A, "std", (), {"axis": 0, "ddof": 1}, lambda a: np.std(a, axis=0, ddof=1)),
    (A, "var", (), {}, lambda a: np.var(a)),
    (A, "var", (1,), {}, lambda a: np.var(a, 1)),
    (A, "ptp", (), {}, lambda a: np.ptp(a)),
    (A, "ptp", (), {"axis": 1}, lambda a: np.ptp(a, axis=1)),
    (A, "cumsum", (), {}, lambda a: np.cumsum(a)),
    (A, "cumsum", (), {"axis": 0}, lambda a: np.cumsum(a, axis=0)),
    (A, "clip", (Quarmel.unit("m/s") * 0.5, Quarmel.unit("km/hr") * 4.0), {},
     lambda a: np.clip(a, Quarmel.unit("m/s") * 0.5, Quarmel.unit("km/hr") * 4.0)),
    (A, "dot", (A.transpose(),), {}, lambda a: np.dot(a, a.transpose())),
    (A, "ravel", (), {}, lambda a: np.ravel(a)),
    (A, "ravel", ("F",), {}, lambda a: np.ravel(a, "F")),
]

# Methods whose results have no unit: the same plain values as the function's.
PLAIN_CASES = [
    (A, "argmin", (), {}, lambda a: np.argmin(a)),
    (A, "argmax", (), {"axis": 0}, lambda a: np.argmax(a, axis=0)),
    (A, "any", (), {}, lambda a: np.any(a)),
    (A, "all", (), {"axis": 1}, lambda a: np.all(a, axis=1)),
]


@pytest.mark.parametrize(("array", "method", "args", "kwargs", "function"), CASES,
                         ids=[f"{c[1]}{c[2]}{c[3]}" for c in CASES])
def test_method_gives_what_the_function_gives(array, method, args, kwargs, function):
    result = getattr(array, method)(*args, **kwargs)
    assert_same(result, function(array))


@pytest.mark.parametrize(("array", "method", "args", "kwargs", "function"), PLAIN_CASES,
                         ids=[f"{c[1]}{c[2]}{c[3]}" for c in PLAIN_CASES])
def test_plain_method_gives_what_the_function_gives(array, method, args, kwargs, function):
    result = getattr(array, method)(*args, **kwargs)
    expected = function(array)
    assert type(result) is type(expected)
    np.testing.assert_array_equal(result, expected)
    np.testing.assert_array_equal(result, function(array.value))


def test_tolist_nests_quantities_as_ndarray_nests_floats():
    nested = A.tolist()
    assert len(nested) == 2 and len(nested[0]) == 3
    for i, row in enumerate(nested):
        for j, q in enumerate(row):
            assert type(q) is Quarmel
            assert state(q) == state(A[i, j])
    assert state(QuarmelArray(2.5, "s").tolist()) == state(QuarmelArray([2.5], "s")[0])
    assert QuarmelArray(np.zeros((0, 2)), "m").tolist() == []


@pytest.mark.parametrize("dtype", [object, "O", np.dtype(object)])
def test_an_object_array_holds_quantities(dtype):
    objects = np.asarray(A, dtype=dtype)
    assert objects.dtype == object and objects.shape == A.shape
    for index in np.ndindex(A.shape):
        assert state(objects[index]) == state(A[index])
    with pytest.raises(ValueError):
        A.__array__(dtype, copy=False)


@pytest.mark.parametrize(("args", "index"), [((1, 2), (1, 2)), ((4,), (1, 1)), ((-1,), (1, 2))])
def test_item_gives_the_element_as_a_quantity(args, index):
    assert state(A.item(*args)) == state(A[index])


@pytest.mark.parametrize(("call", "error"), [
    (lambda: A.item(), ValueError),
    (lambda: A.item(6), IndexError),
    (lambda: A.flatten("X"), ValueError),
])
def test_element_methods_raise_ndarrays_errors(call, error):
    with pytest.raises(error):
        call()


@pytest.mark.parametrize("order", ["C", "F"])
def test_flatten_copies_in_the_same_unit(order):
    flat = A.flatten(order)
    assert_same(flat, QuarmelArray(A.value.flatten(order), A.unit))
    assert not np.shares_memory(flat.value, A.value)


def test_the_values_are_numpys_on_the_stored_values():
    assert np.sum(A.value, axis=0).tobytes() == A.sum(axis=0).value.tobytes()
    assert state(A.sum(axis=0).unit) == state(A.unit)
    assert A.reshape(3, 2).value.tobytes() == A.value.reshape(3, 2).tobytes()


def test_copy_owns_its_values_and_reshape_is_a_view():
    c = A.copy()
    c[0, 0] = 9 * Quarmel.unit("km/hr")
    assert A.value[0, 0] == 0.26
    r = A.reshape(6)
    assert np.shares_memory(r.value, A.value)
    assert not np.shares_memory(c.value, A.value)


@pytest.mark.parametrize(("call", "error"), [
    (lambda: A.reshape(4, 4), ValueError),
    (lambda: COLUMN.squeeze(axis=0), ValueError),
    (lambda: A.sum(initial=1 * Quarmel.unit("s")), TypeError),
    (lambda: A.sum(axis=5), np.exceptions.AxisError),
])
def test_errors_are_the_functions_errors(call, error):
    with pytest.raises(error):
        call()
