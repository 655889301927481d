// The docstring of __array_ufunc__, shared by QuarmelArray and Quarmel.
#pragma once

namespace quarmel::module::array::doc {

inline constexpr const char* kArrayUfunc =
    "__array_ufunc__($self, ufunc, method, /, *inputs, **kwargs)\n--\n\n"
    "NumPy's ufunc protocol: np.add(a, b), np.sqrt(a), np.add.reduce(a) and the like\n"
    "on QuarmelArray and Quarmel operands, each ufunc with its unit rule.\n\n"
    "Arithmetic and comparisons give what the operators give, element for element.\n"
    "maximum, minimum, hypot, copysign and similar count the other operand in the\n"
    "first quantity's unit. exp, log and the trigonometric functions take\n"
    "dimensionless values (angles included) and give plain values; sqrt and cbrt\n"
    "take the IEEE root of each value. reduce and accumulate: add keeps the unit,\n"
    "multiply.reduce raises it to the number of elements combined. out= must be a\n"
    "QuarmelArray for a quantity result (converted into its unit) and an ndarray for\n"
    "plain results. A ufunc without a rule returns NotImplemented, so NumPy raises a\n"
    "TypeError naming it rather than dropping the unit.\n\n"
    "Returns:\n    A QuarmelArray, Quarmel, ndarray, float or bool; NotImplemented for\n"
    "    ufuncs, methods and operands without a rule.\n\n"
    "Example:\n"
    "    >>> import numpy as np\n"
    "    >>> np.sqrt(QuarmelArray([4.0, 9.0], \"m^2\"))\n"
    "    [2. 3.] [m]\n";

}  // namespace quarmel::module::array::doc
