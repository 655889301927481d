// The docstrings of QuarmelArray: what each method does, takes, returns and raises.
#pragma once

namespace quarmel::module::array::doc {

// The class docstring, installed as Py_tp_doc. Its first line, "name(params)\n--\n\n", is the
// layout CPython reads as the text signature, so inspect.signature shows values, unit and copy.
// The defaults written there match kNewParams, and the list and copy rules follow construct's
// paths.
inline constexpr const char* kClass =
    "QuarmelArray(values, unit=None, copy=False)\n--\n\n"
    "A NumPy array of float64 values bound to one unit.\n\n"
    "Element-wise operations give, element for element, what the same Quarmel\n"
    "operation gives. A float64 ndarray is used without a copy (as np.asarray does)\n"
    "unless copy is true; integers, booleans and other floats are copied to float64.\n"
    "unit is a unit text or a Quarmel whose unit is taken. A list of Quarmel values\n"
    "becomes an array in the first one's unit (or in unit, when given).\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 2.0, 3.0], \"km/hr\")\n"
    "    [1. 2. 3.] [km/hr]\n";

// Used by as_unit, whose result is always a freshly allocated array, even when the units match. In
// the example the km-to-m conversion multiplies each element by 1000, so 1.0 and 2.5 become 1000
// and 2500.
inline constexpr const char* kAsUnit =
    "The values converted into other's unit.\n\n"
    "Args:\n    other: a unit text, or a Quarmel whose unit is the target.\n\n"
    "Returns:\n    A new QuarmelArray in exactly that unit.\n\n"
    "Raises:\n    TypeError: the dimensions differ.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 2.5], \"km\").as_unit(\"m\")\n"
    "    [1000. 2500.] [m]\n";

// With scale true the converted values are also divided by other's own value. For example, [1.0,
// 2.5] km against a Quarmel of 500 m gives [2., 5.] rather than [1000., 2500.]. Without other, the
// stored ndarray is returned, and writing to it changes the array.
inline constexpr const char* kAsNumber =
    "The values as a plain float64 ndarray, in other's unit when given.\n\n"
    "Args:\n    other: a unit text or a Quarmel; None gives the stored values.\n"
    "    scale: count in multiples of other (its value too), not of its unit.\n\n"
    "Returns:\n    An ndarray (the stored one, not a copy, when other is None).\n\n"
    "Raises:\n    TypeError: the dimensions differ.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 2.5], \"km\").as_number(\"m\")\n"
    "    array([1000., 2500.])\n";

// is_compatible hands other straight to quantity::compatible_with. The accepted types and errors
// listed here are those of that shared test, the same one Quarmel uses.
inline constexpr const char* kIsCompatible =
    "Whether other has the array's dimension, as Quarmel.is_compatible tells.\n\n"
    "Args:\n    other: a Quarmel, a QuarmelArray, a unit text, a LogQuarmel, a float or an int.\n\n"
    "Returns:\n    bool: True when the dimensions are the same.\n\n"
    "Raises:\n    LookupError: other is a text that names no unit.\n"
    "    TypeError: other cannot be coerced into a unit.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 2.5], \"km\").is_compatible(\"mi\")\n"
    "    True\n";

// copy counts only when it is the True object. With dtype=object, copy=False is refused with
// ValueError, because the Quarmel elements are always built anew; any other dtype is left to
// ndarray.__array__ for the cast.
inline constexpr const char* kArray =
    "The values as an ndarray, without the unit (np.asarray(a) calls this).\n\n"
    "With dtype=object the elements are Quarmels, each in the array's unit.\n\n"
    "Args:\n    dtype: the dtype wanted, or None for float64.\n"
    "    copy: True for a copy; otherwise the stored array where it serves.\n\n"
    "Returns:\n    An ndarray.\n\n"
    "Example:\n"
    "    >>> import numpy as np\n"
    "    >>> np.asarray(QuarmelArray([1.0, 2.0], \"m\"))\n"
    "    array([1., 2.])\n";

// NumPy's array functions (functions.cc).
inline constexpr const char* kArrayFunction =
    "NumPy's array-function protocol: np.concatenate, np.mean, np.dot ... on QuarmelArrays.\n\n"
    "Each supported function has a unit rule. Operands that are values of one kind\n"
    "(concatenate's arrays, where's x and y, clip's bounds, interp's x and xp) are\n"
    "converted into the first quantity's unit (TypeError when the dimensions differ; a\n"
    "plain number or array among them counts as dimensionless, as for Quarmel), NumPy's\n"
    "own implementation runs on the plain values, and the result gets the rule's unit:\n"
    "the same unit (sum, mean, sort, reshape ...), none (argsort, isclose, nonzero ...),\n"
    "the unit squared (var), to the number of factors (prod), products (dot, einsum,\n"
    "cross, trapezoid), quotients (gradient) or 1/unit (linalg.inv). Reductions use\n"
    "NumPy's pairwise summation. An operand already in the reference unit is used as\n"
    "stored. Parameters that are not values (axis, indices, percentile's q) take plain\n"
    "numbers or dimensionless quantities; weights count in their own unit. meshgrid keeps\n"
    "each axis's unit; polyfit returns plain coefficients of the values in x's and y's own\n"
    "units (x**k's coefficient counts in y_unit / x_unit**k). out= takes a QuarmelArray,\n"
    "into whose unit the result is converted (an ndarray for results without unit).\n"
    "fft.fft (complex) and cumprod (a unit per element) are refused. A function without\n"
    "a rule raises TypeError naming it; an array type other than ndarray gets\n"
    "NotImplemented.\n\n"
    "Args:\n"
    "    func: the NumPy function called.\n"
    "    types: the types of the operands that implement this protocol.\n"
    "    args: the call's positional arguments.\n"
    "    kwargs: the call's keyword arguments.\n\n"
    "Returns:\n"
    "    The function's result with its unit: a QuarmelArray, a Quarmel or plain values.\n\n"
    "Raises:\n"
    "    TypeError: incompatible units, or a function without a unit rule.\n\n"
    "Example:\n"
    "    >>> import numpy as np\n"
    "    >>> np.concatenate([QuarmelArray([1.0], \"km\"), QuarmelArray([500.0], \"m\")])\n"
    "    [1.  0.5] [km]\n";

}  // namespace quarmel::module::array::doc
