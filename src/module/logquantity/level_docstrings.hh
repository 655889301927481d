// What help() says about LevelQuarmel and each of its methods, below the text signature.
// Every example runs as a test (tests/test_docstrings.py), so what it shows is what it gives.
#pragma once

namespace quarmel::module::logquantity::level_doc {

// clang-format off
inline constexpr char kClass[] = R"doc(A level: decibels above a reference quantity (dBm, dBW, dBV, dBuV, dB SPL).

A LevelQuarmel stands for a quantity, not for a ratio: 13 dBm is the power
19.95 mW. Power levels (dBm above 1 mW, dBW above 1 W) count 10 log10 of
the power ratio; field levels (dBV above 1 V, dBuV above 1 uV, dB SPL above
20 uPa) count 20 log10 of the amplitude ratio. Make one with
LevelQuarmel.unit(reference) scaled by a number, or from a quantity with
LevelQuarmel.from_quantity. A level plus or minus a gain (a LogQuarmel) is
a level; a level minus a level of the same quantity is a LogQuarmel in dB;
two levels do not add.

>>> power = 13 * LevelQuarmel.unit("dBm")
>>> power.as_quantity()
19.952623149688797 [mW]
>>> power + 3 * LogQuarmel.unit("dB")
16 [dBm]
>>> power - LevelQuarmel.unit("dBW") * 0
-17 [dB]
)doc";

// Two spellings each are accepted for the micro and the SPL references. The result is 1 dB above
// the reference, so a multiplier gives any other level, for example 30 * unit("dBm").
inline constexpr char kUnit[] = R"doc(One decibel above a reference, by the reference's symbol.

Accepts "dBm" (1 mW), "dBW" (1 W), "dBV" (1 V), "dBuV" or "dBµV" (1 µV)
and "dB SPL" or "dBSPL" (20 µPa). Scale the result by a number for other
levels.

Args:
    reference: the reference's symbol, a str.

Returns:
    LevelQuarmel: 1 decibel above that reference.

Raises:
    LookupError: no reference has that symbol (the note lists them).
    TypeError: the argument is not a str.

Example:
    >>> 30 * LevelQuarmel.unit("dBm")
    30 [dBm]
)doc";

// Trace of the example: 2 W above 1 W is a power ratio of 2, and 10 log10(2) = 3.010299956639812
// dBW. A field reference would double this.
inline constexpr char kFromQuantity[] = R"doc(The level of a quantity above a reference.

10 log10(quantity / reference) for a power reference, 20 log10 for a field
reference.

Args:
    quantity: a Quarmel of the reference's dimension.
    reference: the reference's symbol (a str) or a LevelQuarmel.

Returns:
    LevelQuarmel: the level of quantity above reference.

Raises:
    TypeError: quantity's dimension is not the reference's ("[m] and [mW]
        are not compatible"), or an argument has the wrong type.
    LookupError: no reference has that symbol.

Example:
    >>> LevelQuarmel.from_quantity(2 * Quarmel.unit("W"), "dBW")
    3.010299956639812 [dBW]
)doc";

// 20 dBV is a field level, so the result is 1 V × 10 ** (20 / 20) = 10 V. A power level divides by
// 10 instead.
inline constexpr char kAsQuantity[] = R"doc(The quantity this level stands for, in its reference's unit.

dBm and dBW give mW and W, dBV and dBuV give V and uV, dB SPL gives Pa.

Returns:
    Quarmel: the reference times 10 ** (level / 10) for power levels, or
    10 ** (level / 20) for field levels.

Raises:
    RuntimeError: another thread holds the level exclusively.

Example:
    >>> (20 * LevelQuarmel.unit("dBV")).as_quantity()
    10 [V]
)doc";

// 1 W is 1000 mW, and 10 log10(1000) = 30, so 0 dBW becomes 30 dBm. Mixing a power reference with
// a field reference raises TypeError.
inline constexpr char kAsLevel[] = R"doc(The same level above another reference of the same quantity.

Args:
    reference: the reference's symbol (a str) or a LevelQuarmel.

Returns:
    LevelQuarmel: the level above reference (0 dBW is 30 dBm).

Raises:
    TypeError: the two references measure different quantities ("[dBm]
        and [dBV] are not compatible"), or reference is neither a str nor
        a LevelQuarmel.
    LookupError: no reference has that symbol.

Example:
    >>> (0 * LevelQuarmel.unit("dBW")).as_level("dBm")
    30 [dBm]
)doc";

// The same conversion as as_level, but returning only the decibels as a float. Here 0 dBW counted
// above 1 mW is 30.0.
inline constexpr char kAsNumber[] = R"doc(The level in decibels as a plain float, above its own reference or another.

Args:
    reference: None (the level as held), or a reference's symbol or a
        LevelQuarmel to count above.

Returns:
    float: the decibels.

Raises:
    TypeError: the references measure different quantities.
    LookupError: no reference has that symbol.

Example:
    >>> (0 * LevelQuarmel.unit("dBW")).as_number("dBm")
    30.0
)doc";

// The doubled backslash is doctest's repr of the one backslash in the returned string. Because the
// C++ literal is raw, it keeps both characters.
inline constexpr char kLatex[] = R"doc(The level as LaTeX: its number, then the reference in \mathrm.

A space in the reference becomes "~" and the micro of dBuV is \mu.

Returns:
    str: the number text, "~" and the reference.

Raises:
    RuntimeError: another thread holds the level exclusively.

Example:
    >>> (94 * LevelQuarmel.unit("dB SPL")).latex()
    '94~\\mathrm{dB~SPL}'
)doc";

// 13.333 dBm with ".1f" gives 13.3. The spec applies to the decibels, never to the quantity the
// level stands for.
inline constexpr char kFormat[] = R"doc(format(x, spec) and f"{x:spec}": the decibels formatted, then the reference.

The format string applies to the decibels as it does for a float. An empty
format string gives str(x).

Args:
    format_spec: a float format string such as ".2f".

Returns:
    str: the formatted decibels, a space and the reference in brackets.

Raises:
    TypeError: format_spec is not a str.
    ValueError: the format string is not valid for a float.

Example:
    >>> f"{13.333 * LevelQuarmel.unit('dBm'):.1f}"
    '13.3 [dBm]'
)doc";

// The reference is stored by its symbol, so it must still resolve through unit() when the level is
// unpickled.
inline constexpr char kReduce[] = R"doc(What pickle stores: the reconstruction helper and the level's state.

The state keeps the decibels bit for bit and the reference by its symbol.

Returns:
    tuple: (Quarmel._reconstruct, (state,)).

Raises:
    RuntimeError: another thread holds the level exclusively.

Example:
    >>> import pickle
    >>> pickle.loads(pickle.dumps(13 * LevelQuarmel.unit("dBm")))
    13 [dBm]
)doc";

inline constexpr char kCopy[] = R"doc(copy.copy(x): a new, independent level equal to this one.

Returns:
    LevelQuarmel: the copy.

Raises:
    RuntimeError: another thread holds the level exclusively.

Example:
    >>> import copy
    >>> copy.copy(13 * LevelQuarmel.unit("dBm"))
    13 [dBm]
)doc";

// As with LogQuarmel, memo goes unused because a level refers to no other objects to copy.
inline constexpr char kDeepcopy[] = R"doc(copy.deepcopy(x): the same as a copy, as it refers to no objects.

Args:
    memo: the memo dictionary of copy.deepcopy; not used.

Returns:
    LevelQuarmel: the copy.

Raises:
    RuntimeError: another thread holds the level exclusively.

Example:
    >>> import copy
    >>> copy.deepcopy([13 * LevelQuarmel.unit("dBm")])
    [13 [dBm]]
)doc";
// clang-format on

}  // namespace quarmel::module::logquantity::level_doc
