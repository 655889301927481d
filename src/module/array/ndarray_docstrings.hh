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

}  // namespace quarmel::module::array::doc
