// The docstrings of QuarmelArray: what each method does, takes, returns and raises.
#pragma once

namespace quarmel::module::array::doc {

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

inline constexpr const char* kAsUnit =
    "The values converted into other's unit.\n\n"
    "Args:\n    other: a unit text, or a Quarmel whose unit is the target.\n\n"
    "Returns:\n    A new QuarmelArray in exactly that unit.\n\n"
    "Raises:\n    TypeError: the dimensions differ.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 2.5], \"km\").as_unit(\"m\")\n"
    "    [1000. 2500.] [m]\n";

inline constexpr const char* kAsNumber =
    "The values as a plain float64 ndarray, in other's unit when given.\n\n"
    "Args:\n    other: a unit text or a Quarmel; None gives the stored values.\n"
    "    scale: count in multiples of other (its value too), not of its unit.\n\n"
    "Returns:\n    An ndarray (the stored one, not a copy, when other is None).\n\n"
    "Raises:\n    TypeError: the dimensions differ.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 2.5], \"km\").as_number(\"m\")\n"
    "    array([1000., 2500.])\n";

inline constexpr const char* kArray =
    "The values as an ndarray, without the unit (np.asarray(a) calls this).\n\n"
    "Args:\n    dtype: the dtype wanted, or None for float64.\n"
    "    copy: True for a copy; otherwise the stored array where it serves.\n\n"
    "Returns:\n    An ndarray.\n\n"
    "Example:\n"
    "    >>> import numpy as np\n"
    "    >>> np.asarray(QuarmelArray([1.0, 2.0], \"m\"))\n"
    "    array([1., 2.])\n";

}  // namespace quarmel::module::array::doc
