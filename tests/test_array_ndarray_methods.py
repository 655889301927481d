"""ndarray's methods that name a NumPy function (sum, reshape, copy, squeeze): a QuarmelArray
gives by the method exactly what the function gives, as array libraries call the method on
their chunks."""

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
]


@pytest.mark.parametrize(("array", "method", "args", "kwargs", "function"), CASES,
                         ids=[f"{c[1]}{c[2]}{c[3]}" for c in CASES])
def test_method_gives_what_the_function_gives(array, method, args, kwargs, function):
    result = getattr(array, method)(*args, **kwargs)
    assert_same(result, function(array))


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
