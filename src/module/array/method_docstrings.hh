// The docstrings of QuarmelArray's quantity methods, pickling and copying.
// Each example runs as shown.
#pragma once

namespace quarmel::module::array::doc {

// Docstring of as_base_units, which converts each element into base units. In its example one
// kilometre per hour is 1000 m over 3600 s, so 1.0 gives 0.27777778 m/s and 2.0 gives twice that,
// 0.55555556, printed at NumPy's eight decimals.
inline constexpr const char* kAsBaseUnits =
    "The values converted into the base units of the array's unit.\n\n"
    "Each element is what Quarmel.as_base_units gives for it.\n\n"
    "Returns:\n    A new QuarmelArray in base units.\n\n"
    "Raises:\n    ValueError: the base units cannot be represented.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 2.0], \"km/hr\").as_base_units()\n"
    "    [0.27777778 0.55555556] [m/s]\n";

// Docstring of simplify. In its example kg.m2/s2 is a joule, so kg.m2.W/s2.J reduces to W with a
// factor of one. That is why the values 1 and 2 come back unchanged beside the new unit.
inline constexpr const char* kSimplify =
    "The values converted into the fully simplified form of the array's unit.\n\n"
    "The unit is simplified once for the whole array (the search may give up the\n"
    "interpreter lock while it waits); each element is what Quarmel.simplify gives\n"
    "for it. The array itself is not changed.\n\n"
    "Returns:\n    A new QuarmelArray in the simplified unit.\n\n"
    "Raises:\n    ValueError: the simplified unit cannot be represented.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([1.0, 2.0], \"kg.m2.W/s2.J\").simplify()\n"
    "    [1. 2.] [W]\n";

// Docstring of latex. Adjacent literals join into one Returns line. Each doubled backslash in the
// C++ source is a single backslash in the Python text, so the expected output reads
// \mathrm{\frac{m}{s^2}} as Python prints it.
inline constexpr const char* kLatex =
    "The array as LaTeX math text: NumPy's printing of the values, \"~\" and the unit.\n\n"
    "As Quarmel.latex does for one value, the values are first normalised into the\n"
    "quick normalisation of the unit (into a new array: the array itself, and views\n"
    "of its memory, are not changed), and the unit is written as it then is, without\n"
    "the full simplification.\n\n"
    "Returns:\n    str: NumPy's text of the normalised values, \"~\" and the unit in "
    "\\mathrm{...}.\n\n"
    "Raises:\n    ValueError: the unit cannot be normalised.\n\n"
    "Example:\n"
    "    >>> print(QuarmelArray([9.81, 1.62], \"m/s2\").latex())\n"
    "    [9.81 1.62]~\\mathrm{\\frac{m}{s^2}}\n";

// Docstring of descriptive, the word form that matches latex. In the example m/s2 is written with
// unit names as meter/second2, after the values as NumPy prints them, with one space between.
inline constexpr const char* kDescriptive =
    "The array in words: NumPy's printing of the values, a space and the unit's names.\n\n"
    "As Quarmel.descriptive does for one value, the values are first normalised into\n"
    "the quick normalisation of the unit (into a new array: the array itself is not\n"
    "changed), and the unit is written as it then is.\n\n"
    "Returns:\n    str: NumPy's text of the normalised values, a space and the unit's names.\n\n"
    "Raises:\n    ValueError: the unit cannot be normalised.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([9.81, 1.62], \"m/s2\").descriptive()\n"
    "    '[9.81 1.62] [meter/second2]'\n";

// Docstring of round(). Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3, where Python's
// own float rounding would give 2 and -2. With no ndigits, 1.25 gives 1.
inline constexpr const char* kRound =
    "round(a) and round(a, ndigits): the values rounded, each as Quarmel's round().\n\n"
    "Each value is first normalised into the quick normalisation of the unit, as\n"
    "Quarmel's round() normalises the quantity first; the normalised value is then\n"
    "rounded to ndigits decimals (halves away from zero). The array itself is not\n"
    "changed.\n\n"
    "Args:\n    ndigits: the number of decimals (negative rounds to tens, hundreds,\n"
    "        ...), or None for whole numbers.\n\n"
    "Returns:\n    A new QuarmelArray in the normalised unit.\n\n"
    "Raises:\n    TypeError: ndigits is not an int.\n"
    "    OverflowError: ndigits does not fit in 32 bits.\n\n"
    "Example:\n"
    "    >>> round(QuarmelArray([2.5, -2.5, 1.25], \"m\"))\n"
    "    [ 3. -3.  1.] [m]\n";

// Docstring of round_sfig. At three figures 12345.6 becomes 12300 and 0.00123456 becomes 0.00123,
// while the zero becomes NaN. NumPy therefore prints these mixed magnitudes in e-notation, with
// nan padded to the column width.
inline constexpr const char* kRoundSfig =
    "The values rounded to n_sig_figs significant figures, each as Quarmel.round_sfig.\n\n"
    "Each value is first normalised into the quick normalisation of the unit, then\n"
    "rounded (halves away from zero). A zero, infinite or NaN value gives NaN.\n\n"
    "Args:\n    n_sig_figs: the number of significant figures, an int.\n\n"
    "Returns:\n    A new QuarmelArray in the normalised unit.\n\n"
    "Raises:\n    TypeError: n_sig_figs is not an int.\n"
    "    OverflowError: n_sig_figs does not fit in 32 bits.\n\n"
    "Example:\n"
    "    >>> QuarmelArray([12345.6, 0.00123456, 0.0], \"m\").round_sfig(3)\n"
    "    [1.23e+04 1.23e-03      nan] [m]\n";

// Docstring of __format__. Each element is formatted as a single Quarmel would be, so .2f applied
// to 1.0 and 2.0 km gives 1.00 and 2.00, and the unit stays km because km is already fully
// simplified.
inline constexpr const char* kFormat =
    "format(a, spec) and f\"{a:spec}\": each value formatted as Quarmel formats its number.\n\n"
    "Each element is shown as format(q, spec) shows a Quarmel q: its value normalised\n"
    "and converted into the fully simplified unit, formatted as a float. The elements\n"
    "are laid out as NumPy prints an array (brackets, spaces, line breaks, and \"...\"\n"
    "for arrays above NumPy's print threshold), then a space and the unit. An empty\n"
    "format string gives str(a).\n\n"
    "Args:\n    format_spec: a float format string such as \".2f\" or \",.1e\".\n\n"
    "Returns:\n    str: the formatted values, a space and the unit in brackets.\n\n"
    "Raises:\n    ValueError: the format string is not valid for a float.\n\n"
    "Example:\n"
    "    >>> f\"{QuarmelArray([1.0, 2.0], 'km'):.2f}\"\n"
    "    '[1.00 2.00] [km]'\n";

// Docstring of __copy__. Because the result shares no memory, writing into the copy leaves the
// original's values as they were.
inline constexpr const char* kCopy =
    "copy.copy(a): a new QuarmelArray with a copy of the values, in the same unit.\n\n"
    "Returns:\n    A new QuarmelArray that shares no memory with a.\n\n"
    "Example:\n"
    "    >>> import copy\n"
    "    >>> copy.copy(QuarmelArray([1.0, 2.0], \"m\"))\n"
    "    [1. 2.] [m]\n";

// Docstring of __deepcopy__, documented to behave as __copy__ because the array holds no other
// objects to copy. memo is accepted only to fit copy.deepcopy's call.
inline constexpr const char* kDeepcopy =
    "copy.deepcopy(a): the same as copy.copy(a); the array holds no other objects.\n\n"
    "Args:\n    memo: the memo dictionary of copy.deepcopy (not used).\n\n"
    "Returns:\n    A new QuarmelArray with a copy of the values, in the same unit.\n\n"
    "Example:\n"
    "    >>> import copy\n"
    "    >>> copy.deepcopy(QuarmelArray([1.0, 2.0], \"m\"))\n"
    "    [1. 2.] [m]\n";

// Docstring of __reduce_ex__. Protocol 2 gets an int because that protocol has no bytes type, and
// protocols 0 and 1 get base64 text. Protocol 5 can hand a PickleBuffer out of band to the
// pickler's buffer_callback.
inline constexpr const char* kReduceEx =
    "Pickling support: (QuarmelArray._reconstruct, (state,)).\n\n"
    "The state holds the shape, the memory order, the values as little-endian\n"
    "float64 bytes and the unit as Quarmel's pickles carry it (catalogue units by\n"
    "name). How the values travel\n"
    "depends on the protocol, so that each stays compact: protocol 5 and above a\n"
    "pickle.PickleBuffer (out of band when the pickler has a buffer_callback), 3 and 4\n"
    "bytes, 2 an int (pickle has no bytes there), 0 and 1 base64 text.\n\n"
    "Args:\n    protocol: the pickle protocol.\n\n"
    "Returns:\n    tuple: the reconstruction helper and its arguments.\n\n"
    "Example:\n"
    "    >>> import pickle\n"
    "    >>> pickle.loads(pickle.dumps(QuarmelArray([1.0, 2.0], \"m\")))\n"
    "    [1. 2.] [m]\n";

// Docstring of __reduce__, documented as __reduce_ex__(4), so its state carries the values as
// plain bytes. The example unpacks the one-element argument tuple and calls the helper directly.
inline constexpr const char* kReduce =
    "Pickling support: __reduce_ex__ with protocol 4 (the values as bytes).\n\n"
    "Returns:\n    tuple: the reconstruction helper and its arguments.\n\n"
    "Example:\n"
    "    >>> helper, (state,) = QuarmelArray([1.0], \"m\").__reduce__()\n"
    "    >>> helper(state)\n"
    "    [1.] [m]\n";

// Docstring of _reconstruct, the helper that both reduce methods return. The promise that damaged
// state builds nothing means every check must run before the array exists. Wrong types raise
// TypeError and wrong values raise ValueError.
inline constexpr const char* kReconstruct =
    "For unpickling only: the QuarmelArray a pickled state describes.\n\n"
    "Every part of the state is checked; damaged data raises and builds nothing.\n\n"
    "Args:\n    state: the state that __reduce_ex__ made.\n\n"
    "Returns:\n    A new QuarmelArray.\n\n"
    "Raises:\n    TypeError: a part of the state has the wrong type.\n"
    "    ValueError: a part of the state has a wrong value.\n\n"
    "Example:\n"
    "    >>> a = QuarmelArray([1.0, 2.0], \"m\")\n"
    "    >>> helper, (state,) = a.__reduce_ex__(4)\n"
    "    >>> helper(state)\n"
    "    [1. 2.] [m]\n";

}  // namespace quarmel::module::array::doc
