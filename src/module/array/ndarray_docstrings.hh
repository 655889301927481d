// The docstrings of QuarmelArray's ndarray methods. Each example runs as shown.
#pragma once

namespace quarmel::module::array::doc {

// Docstring of transpose. In the example, axes (1, 0) turn the shape (1, 2) into (2, 1), so the
// row of 1 and 2 prints as a column. The result is a view that shares the original's values.
inline constexpr const char* kTranspose =
    "The array with its axes permuted, as ndarray.transpose: a view in the same unit.\n\n"
    "Args:\n    axes: a tuple of axis numbers, or None to reverse the axes.\n\n"
    "Returns:\n    A QuarmelArray viewing the same values.\n\n"
    "Raises:\n    ValueError: axes that are not a permutation of the array's axes.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([[1.0, 2.0]], \"m\").transpose((1, 0))\n"
    "    [[1.]\n"
    "     [2.]] [m]\n";

// Docstring of astype. Any dtype NumPy reads as float64 is accepted and every other dtype raises
// TypeError, since other dtypes would not keep the unit's meaning. order and casting are accepted
// only to match ndarray's signature.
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

// Docstring of the reshape method. The example's four seconds fill a 2 by 2 shape row by row. A
// shape with a different element count, such as 3 by 2, raises ValueError.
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

// Docstring of squeeze. The shape (2, 1) drops its length-one axis and becomes (2,). Naming an
// axis whose length is not one raises ValueError.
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

// Docstring of mean. (1 + 2 + 6) / 3 gives 3 km. A whole-array mean returns a scalar Quarmel,
// printed as 3 without a decimal point, rather than a 0-d array.
inline constexpr const char* kMeanMethod =
    "The arithmetic mean of the elements, as numpy.mean(a, *args, **kwargs) gives it.\n\n"
    "In the array's unit; NumPy's pairwise sum of the stored values over the count.\n\n"
    "Args:\n"
    "    args: numpy.mean's positional arguments after the array.\n"
    "    kwargs: numpy.mean's keyword arguments.\n\n"
    "Returns:\n"
    "    A Quarmel for a whole-array mean, otherwise a QuarmelArray, in the array's unit.\n\n"
    "Raises:\n"
    "    TypeError: out= that is not a QuarmelArray of a compatible unit.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 2.0, 6.0], \"km\").mean()\n"
    "    3 [km]\n";

// Docstring of min. As in NumPy, a NaN anywhere makes the result NaN. An initial value in another
// unit is converted into the array's unit before it is compared. The example's minimum of 3, 1, 2
// is 1 s.
inline constexpr const char* kMinMethod =
    "The smallest element, as numpy.min(a, *args, **kwargs) gives it.\n\n"
    "NaN wins, as in NumPy; an initial value is converted into the array's unit.\n\n"
    "Args:\n"
    "    args: numpy.min's positional arguments after the array.\n"
    "    kwargs: numpy.min's keyword arguments.\n\n"
    "Returns:\n"
    "    A Quarmel for a whole-array minimum, otherwise a QuarmelArray, in the array's unit.\n\n"
    "Raises:\n"
    "    TypeError: an initial value or out= in an incompatible unit.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([3.0, 1.0, 2.0], \"s\").min()\n"
    "    1 [s]\n";

// Docstring of max, the mirror of min. NaN likewise wins, and the largest of 3, 1, 2 is 3 s.
inline constexpr const char* kMaxMethod =
    "The largest element, as numpy.max(a, *args, **kwargs) gives it.\n\n"
    "NaN wins, as in NumPy; an initial value is converted into the array's unit.\n\n"
    "Args:\n"
    "    args: numpy.max's positional arguments after the array.\n"
    "    kwargs: numpy.max's keyword arguments.\n\n"
    "Returns:\n"
    "    A Quarmel for a whole-array maximum, otherwise a QuarmelArray, in the array's unit.\n\n"
    "Raises:\n"
    "    TypeError: an initial value or out= in an incompatible unit.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([3.0, 1.0, 2.0], \"s\").max()\n"
    "    3 [s]\n";

// Docstring of std, which keeps the array's unit. With NumPy's default ddof of 0, [1, 3] m has
// mean 2 and squared deviations 1 and 1. The variance is 2 / 2 = 1, so the deviation is its root,
// 1 m.
inline constexpr const char* kStdMethod =
    "The standard deviation, as numpy.std(a, *args, **kwargs) gives it.\n\n"
    "In the array's unit (ddof, axis and keepdims as NumPy takes them).\n\n"
    "Args:\n"
    "    args: numpy.std's positional arguments after the array.\n"
    "    kwargs: numpy.std's keyword arguments.\n\n"
    "Returns:\n"
    "    A Quarmel for a whole-array deviation, otherwise a QuarmelArray, in the array's unit.\n\n"
    "Raises:\n"
    "    TypeError: a mean or out= in an incompatible unit.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 3.0], \"m\").std()\n"
    "    1 [m]\n";

// Docstring of var, whose unit is the square of the array's unit. The same [1, 3] m used in the
// std example therefore gives a variance of 1 m2, not 1 m.
inline constexpr const char* kVarMethod =
    "The variance, as numpy.var(a, *args, **kwargs) gives it.\n\n"
    "In the square of the array's unit.\n\n"
    "Args:\n"
    "    args: numpy.var's positional arguments after the array.\n"
    "    kwargs: numpy.var's keyword arguments.\n\n"
    "Returns:\n"
    "    A Quarmel for a whole-array variance, otherwise a QuarmelArray, in the unit squared.\n\n"
    "Raises:\n"
    "    TypeError: a mean or out= in an incompatible unit.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 3.0], \"m\").var()\n"
    "    1 [m2]\n";

// Docstring of ptp. The range stays in the array's own unit because a difference of two values
// keeps their unit. For 3, 1, 2 kg it is 3 - 1 = 2 kg.
inline constexpr const char* kPtpMethod =
    "The range of the elements (maximum minus minimum), as numpy.ptp(a, ...) gives it.\n\n"
    "In the array's unit.\n\n"
    "Args:\n"
    "    args: numpy.ptp's positional arguments after the array.\n"
    "    kwargs: numpy.ptp's keyword arguments.\n\n"
    "Returns:\n"
    "    A Quarmel for a whole-array range, otherwise a QuarmelArray, in the array's unit.\n\n"
    "Raises:\n"
    "    TypeError: out= that is not a QuarmelArray of a compatible unit.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([3.0, 1.0, 2.0], \"kg\").ptp()\n"
    "    2 [kg]\n";

// Docstring of argmin. Its result is an index, not a quantity, so it carries no unit and out= must
// be a plain ndarray. The smallest of 3, 1, 2 sits at index 1.
inline constexpr const char* kArgminMethod =
    "The index of the smallest element, as numpy.argmin(a, *args, **kwargs) gives it.\n\n"
    "Indices have no unit.\n\n"
    "Args:\n"
    "    args: numpy.argmin's positional arguments after the array.\n"
    "    kwargs: numpy.argmin's keyword arguments.\n\n"
    "Returns:\n"
    "    An int for the whole array, otherwise an ndarray of indices.\n\n"
    "Raises:\n"
    "    TypeError: out= that is not an ndarray.\n\n"
    "Example:\n"
    "    >>> int(QuarmelArray([3.0, 1.0, 2.0], \"s\").argmin())\n"
    "    1\n";

// Docstring of argmax, the counterpart of argmin. The largest of 3, 1, 2 sits at index 0. When
// several elements tie for largest, NumPy returns the first of them.
inline constexpr const char* kArgmaxMethod =
    "The index of the largest element, as numpy.argmax(a, *args, **kwargs) gives it.\n\n"
    "Indices have no unit.\n\n"
    "Args:\n"
    "    args: numpy.argmax's positional arguments after the array.\n"
    "    kwargs: numpy.argmax's keyword arguments.\n\n"
    "Returns:\n"
    "    An int for the whole array, otherwise an ndarray of indices.\n\n"
    "Raises:\n"
    "    TypeError: out= that is not an ndarray.\n\n"
    "Example:\n"
    "    >>> int(QuarmelArray([3.0, 1.0, 2.0], \"s\").argmax())\n"
    "    0\n";

// Docstring of cumsum. Each running sum stays in the array's unit, so [1, 2, 3] m gives 1, then 1
// + 2 = 3, then 3 + 3 = 6 m.
inline constexpr const char* kCumsumMethod =
    "The running sums of the elements, as numpy.cumsum(a, *args, **kwargs) gives them.\n\n"
    "In the array's unit.\n\n"
    "Args:\n"
    "    args: numpy.cumsum's positional arguments after the array.\n"
    "    kwargs: numpy.cumsum's keyword arguments.\n\n"
    "Returns:\n"
    "    A QuarmelArray in the array's unit.\n\n"
    "Raises:\n"
    "    TypeError: out= that is not a QuarmelArray of a compatible unit.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 2.0, 3.0], \"m\").cumsum()\n"
    "    [1. 3. 6.] [m]\n";

// Docstring of clip. The bounds are converted into the array's unit first, so 600 cm becomes 6 m.
// With a lower bound of 2 m, the values 1, 5, 9 m become 2, 5, 6 m. A bare number as a bound is
// accepted only for a dimensionless array.
inline constexpr const char* kClipMethod =
    "The elements limited to bounds, as numpy.clip(a, *args, **kwargs) gives them.\n\n"
    "The bounds are quantities, converted into the array's unit; a plain number is refused\nunless "
    "the array is dimensionless.\n\n"
    "Args:\n"
    "    args: numpy.clip's positional arguments after the array.\n"
    "    kwargs: numpy.clip's keyword arguments.\n\n"
    "Returns:\n"
    "    A QuarmelArray in the array's unit.\n\n"
    "Raises:\n"
    "    TypeError: a bound in an incompatible unit, or a plain number.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 5.0, 9.0], \"m\").clip(Quarmel.unit(\"m\") * 2, "
    "Quarmel.unit(\"cm\") * 600)\n"
    "    [2. 5. 6.] [m]\n";

// Docstring of any. The result is a truth value, so it has no unit. [0, 2] m holds one nonzero
// element, which gives NumPy's True scalar, shown as np.True_.
inline constexpr const char* kAnyMethod =
    "Whether any element is nonzero, as numpy.any(a, *args, **kwargs) gives it.\n\n"
    "A truth value has no unit.\n\n"
    "Args:\n"
    "    args: numpy.any's positional arguments after the array.\n"
    "    kwargs: numpy.any's keyword arguments.\n\n"
    "Returns:\n"
    "    A bool (numpy.bool) for the whole array, otherwise an ndarray of bools.\n\n"
    "Raises:\n"
    "    TypeError: out= that is not an ndarray.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([0.0, 2.0], \"m\").any()\n"
    "    np.True_\n";

// Docstring of all. The same [0, 2] m contains a zero element, so the answer is NumPy's False
// scalar, shown as np.False_.
inline constexpr const char* kAllMethod =
    "Whether every element is nonzero, as numpy.all(a, *args, **kwargs) gives it.\n\n"
    "A truth value has no unit.\n\n"
    "Args:\n"
    "    args: numpy.all's positional arguments after the array.\n"
    "    kwargs: numpy.all's keyword arguments.\n\n"
    "Returns:\n"
    "    A bool (numpy.bool) for the whole array, otherwise an ndarray of bools.\n\n"
    "Raises:\n"
    "    TypeError: out= that is not an ndarray.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([0.0, 2.0], \"m\").all()\n"
    "    np.False_\n";

// Docstring of dot. The result's unit is the product of the two units, so N times m gives N.m. The
// value is 1 * 3 + 2 * 4 = 11, and two one-dimensional vectors give a scalar Quarmel.
inline constexpr const char* kDotMethod =
    "The dot product with another array, as numpy.dot(a, *args, **kwargs) gives it.\n\n"
    "In the product of the two units.\n\n"
    "Args:\n"
    "    args: numpy.dot's positional arguments after the array.\n"
    "    kwargs: numpy.dot's keyword arguments.\n\n"
    "Returns:\n"
    "    A Quarmel for two vectors, otherwise a QuarmelArray.\n\n"
    "Raises:\n"
    "    TypeError: out= that is not a QuarmelArray.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 2.0], \"N\").dot(QuarmelArray([3.0, 4.0], \"m\"))\n"
    "    11 [N.m]\n";

// Docstring of ravel. The default row-major order reads [[1, 2], [3, 4]] as 1, 2, 3, 4. The result
// is a view where NumPy can give one and a copy otherwise.
inline constexpr const char* kRavelMethod =
    "The elements in one dimension, as numpy.ravel(a, *args, **kwargs) gives them.\n\n"
    "A view of the same values where NumPy gives one, in the array's unit.\n\n"
    "Args:\n"
    "    args: numpy.ravel's positional arguments after the array.\n"
    "    kwargs: numpy.ravel's keyword arguments.\n\n"
    "Returns:\n"
    "    A one-dimensional QuarmelArray in the array's unit.\n\n"
    "Raises:\n"
    "    ValueError: an order NumPy does not know.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([[1.0, 2.0], [3.0, 4.0]], \"m\").ravel()\n"
    "    [1. 2. 3. 4.] [m]\n";

// Docstring of flatten, which always copies where ravel may return a view. Order "F" reads the
// columns first, so [[1, 2], [3, 4]] becomes 1, 3, 2, 4.
inline constexpr const char* kFlattenMethod =
    "A copy of the elements in one dimension, as ndarray.flatten gives it.\n\n"
    "Always a copy, in the array's unit.\n\n"
    "Args:\n"
    "    args: ndarray.flatten's positional arguments (order).\n"
    "    kwargs: ndarray.flatten's keyword arguments.\n\n"
    "Returns:\n"
    "    A one-dimensional QuarmelArray with its own values in the array's unit.\n\n"
    "Raises:\n"
    "    ValueError: an order NumPy does not know.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([[1.0, 2.0], [3.0, 4.0]], \"m\").flatten(\"F\")\n"
    "    [1. 3. 2. 4.] [m]\n";

// Docstring of tolist. Where ndarray.tolist nests floats, here each leaf is a Quarmel in the
// array's unit. A 0-d array gives a single Quarmel rather than a list.
inline constexpr const char* kTolistMethod =
    "The elements as nested Python lists of Quarmel, as ndarray.tolist nests floats.\n\n"
    "Each element is a Quarmel of its value in the array's unit; a 0-d array gives one\n"
    "Quarmel.\n\n"
    "Returns:\n"
    "    A list (nested as the array's dimensions) of Quarmel, or a Quarmel.\n\n"
    "Raises:\n"
    "    MemoryError: the list cannot be made.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([[1.0, 2.0], [3.0, 4.0]], \"m\").tolist()\n"
    "    [[1 [m], 2 [m]], [3 [m], 4 [m]]]\n";

// Docstring of item. item(1, 0) picks row 1, column 0 of [[1, 2], [3, 4]], which is 3 m. A flat
// index counts in row-major order, so item(2) would pick the same 3. Without arguments, only a
// one-element array is accepted.
inline constexpr const char* kItemMethod =
    "One element as a Quarmel, as ndarray.item picks it.\n\n"
    "Without arguments the array must hold exactly one element.\n\n"
    "Args:\n"
    "    args: ndarray.item's arguments: a flat index or one index per dimension.\n\n"
    "Returns:\n"
    "    A Quarmel in the array's unit.\n\n"
    "Raises:\n"
    "    ValueError: no index given and the array has more than one element.\n"
    "    IndexError: an index out of range.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([[1.0, 2.0], [3.0, 4.0]], \"m\").item(1, 0)\n"
    "    3 [m]\n";

}  // namespace quarmel::module::array::doc
