// The docstring of __array_ufunc__, shared by QuarmelArray and Quarmel.
#pragma once

namespace quarmel::module::array::doc {

// The opening line (the method's name, a parenthesised signature, then a line of two dashes and a
// blank line) is the form CPython splits off a builtin's docstring as __text_signature__. That
// lets inspect.signature report the parameters, with $self marking the bound instance and left out
// of what it shows. Everything after the blank line becomes __doc__, which is what help() prints.
// Keep that first line matching the arguments the method really accepts.
inline constexpr const char* kArrayUfunc =
    "__array_ufunc__($self, ufunc, method, *inputs, **kwargs)\n--\n\n"
    "NumPy's ufunc protocol: each ufunc on quantities, with its unit rule.\n\n"
    "NumPy calls this for np.add(a, b), np.sqrt(q), ndarray * q, np.add.reduce(a)\n"
    "and the like. Arithmetic and comparisons give what the operators give, element\n"
    "for element. maximum, minimum, hypot, copysign and similar count the other\n"
    "operand in the first quantity's unit. exp, log and the trigonometric functions\n"
    "take dimensionless values (angles included) and give plain values; sqrt and\n"
    "cbrt take the IEEE root of each value. add.reduce keeps the unit,\n"
    "multiply.reduce raises it to the number of elements combined.\n\n"
    "Args:\n"
    "    ufunc: the NumPy ufunc called.\n"
    "    method: \"__call__\", \"reduce\", \"accumulate\" or \"outer\".\n"
    "    *inputs: QuarmelArrays, Quarmels, numbers and ndarrays (without unit).\n"
    "    **kwargs: out= (a QuarmelArray for a quantity result, converted into its\n"
    "        unit; an ndarray for plain results); dtype= (float64); for reduce and\n"
    "        accumulate also axis=, keepdims=, initial= and where=.\n\n"
    "Returns:\n"
    "    A QuarmelArray, Quarmel, ndarray, float or bool; NotImplemented for a ufunc,\n"
    "    method or operand without a rule, so that NumPy raises a TypeError naming\n"
    "    the ufunc rather than dropping the unit.\n\n"
    "Raises:\n"
    "    TypeError: the units of the operands, or of out=, are not compatible.\n"
    "    ValueError: the result's unit cannot be represented.\n\n"
    "Example:\n"
    "    >>> import numpy as np\n"
    "    >>> np.sqrt(Quarmel.unit(\"m\") * 4)\n"
    "    2 [m0.5]\n"
    "    >>> np.arange(3.0) * Quarmel.unit(\"km\")\n"
    "    [0. 1. 2.] [km]\n";

}  // namespace quarmel::module::array::doc
