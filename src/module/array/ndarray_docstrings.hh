// The docstrings of QuarmelArray's ndarray methods. Each example runs as shown.
#pragma once

namespace quarmel::module::array::doc {

inline constexpr const char* kTranspose =
    "The array with its axes permuted, as ndarray.transpose: a view in the same unit.\n\n"
    "Args:\n    axes: a tuple of axis numbers, or None to reverse the axes.\n\n"
    "Returns:\n    A QuarmelArray viewing the same values.\n\n"
    "Raises:\n    ValueError: axes that are not a permutation of the array's axes.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([[1.0, 2.0]], \"m\").transpose((1, 0))\n"
    "    [[1.]\n"
    "     [2.]] [m]\n";

inline constexpr const char* kAstype =
    "The array as float64, the only dtype whose values keep the unit's meaning.\n\n"
    "Args:\n    dtype: float64 (any spelling NumPy reads as float64).\n"
    "    order: taken for ndarray's signature; float64 needs no cast.\n"
    "    casting: taken for ndarray's signature; float64 needs no cast.\n"
    "    copy: False gives the array itself.\n\n"
    "Returns:\n    The array itself (copy=False) or a copy in the same unit.\n\n"
    "Raises:\n    TypeError: any other dtype.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 2.0], \"m\").astype(\"float64\")\n"
    "    [1. 2.] [m]\n";

// The methods that call the NumPy function of their name.

inline constexpr const char* kSumMethod =
    "The sum of the elements, as numpy.sum(a, *args, **kwargs) gives it.\n\n"
    "The same as the function in every respect (axis, dtype, keepdims, out, initial, where),\n"
    "so libraries that call ndarray's method on their chunks (dask's reductions) keep the\n"
    "unit. The sum uses NumPy's pairwise summation on the stored values.\n\n"
    "Args:\n"
    "    args: numpy.sum's positional arguments after the array.\n"
    "    kwargs: numpy.sum's keyword arguments.\n\n"
    "Returns:\n"
    "    A Quarmel for a whole-array sum, otherwise a QuarmelArray, in the array's unit.\n\n"
    "Raises:\n"
    "    TypeError: an initial value or out= in an incompatible unit.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([[1.0, 2.0], [3.0, 4.0]], \"km\").sum(axis=0)\n"
    "    [4. 6.] [km]\n";

inline constexpr const char* kReshapeMethod =
    "The array in another shape, as numpy.reshape(a, *args, **kwargs) gives it.\n\n"
    "The values keep their unit; the result is a view when NumPy's reshape gives one.\n\n"
    "Args:\n"
    "    args: numpy.reshape's positional arguments after the array (the shape).\n"
    "    kwargs: numpy.reshape's keyword arguments.\n\n"
    "Returns:\n"
    "    A QuarmelArray of the new shape in the same unit.\n\n"
    "Raises:\n"
    "    ValueError: a shape that does not hold the same number of elements.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 2.0, 3.0, 4.0], \"s\").reshape(2, 2)\n"
    "    [[1. 2.]\n"
    "     [3. 4.]] [s]\n";

inline constexpr const char* kCopyMethod =
    "A copy of the array, as numpy.copy(a, *args, **kwargs) gives it.\n\n"
    "The values are copied, the unit is shared (units never change).\n\n"
    "Args:\n"
    "    args: numpy.copy's positional arguments after the array (order).\n"
    "    kwargs: numpy.copy's keyword arguments.\n\n"
    "Returns:\n"
    "    A new QuarmelArray with its own values in the same unit.\n\n"
    "Raises:\n"
    "    TypeError: an argument numpy.copy does not take.\n\n"
    "Example:\n"
    "    >>> a = QuarmelArray([1.0, 2.0], \"m\")\n"
    "    >>> b = a.copy()\n"
    "    >>> b[0] = a[1] * 2.5\n"
    "    >>> a, b\n"
    "    ([1. 2.] [m], [5. 2.] [m])\n";

inline constexpr const char* kSqueezeMethod =
    "The array without its axes of length one, as numpy.squeeze(a, *args, **kwargs) gives it.\n\n"
    "The values keep their unit; the result is a view of the same values.\n\n"
    "Args:\n"
    "    args: numpy.squeeze's positional arguments after the array (axis).\n"
    "    kwargs: numpy.squeeze's keyword arguments.\n\n"
    "Returns:\n"
    "    A QuarmelArray in the same unit.\n\n"
    "Raises:\n"
    "    ValueError: an axis given whose length is not one.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([[1.0], [2.0]], \"kg\").squeeze()\n"
    "    [1. 2.] [kg]\n";

}  // namespace quarmel::module::array::doc
