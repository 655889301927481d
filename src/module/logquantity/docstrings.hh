// What help() says about LogQuarmel and each of its methods, below the text signature.
// Every example runs as a test (tests/test_docstrings.py), so what it shows is what it gives.
#pragma once

namespace quarmel::module::logquantity::doc {

// clang-format off
inline constexpr char kClass[] = R"doc(A logarithmic ratio in bel (B), decibel (dB), neper (Np) or semitone (stn).

A LogQuarmel holds a logarithmic value in one of these units and stands for
its linear ratio, base ** value (20 dB is a ratio of 100). Make one with
LogQuarmel.unit(symbol) and scale it by a number. Two of them add and
subtract as their ratios multiply and divide; with plain numbers, float(),
abs(), powers and comparisons work on the ratio. Every LogQuarmel is true,
also 0 dB: it stands for a ratio of 1, not for nothing.

>>> gain = 20 * LogQuarmel.unit("dB")
>>> gain + 10 * LogQuarmel.unit("dB")
30 [dB]
>>> float(gain)
100.00000000000011
)doc";

// Only these eight spellings are accepted. The LookupError text quoted here must match what the
// lookup raises, because doctest compares output text.
inline constexpr char kUnit[] = R"doc(One of a logarithmic unit, by its symbol or name.

Accepts exactly "B", "bel", "dB", "decibel", "Np", "neper", "stn" and
"semitone".

Args:
    unit_name_or_symbol: the unit's symbol or name, a str.

Returns:
    LogQuarmel: the value 1.0 in that unit.

Raises:
    LookupError: no logarithmic unit has that name ("Logarithmic ratio
        unit <text> not found").
    TypeError: the argument is not a str.
    UnicodeEncodeError: the text holds lone surrogates.

Example:
    >>> 3 * LogQuarmel.unit("dB")
    3 [dB]
)doc";

// 2 B is a ratio of 100, which is 20 dB. The printed 19.999999999999996 carries the conversion's
// rounding, so any change to how the conversion is computed changes this expected line.
inline constexpr char kAsUnit[] = R"doc(The same ratio expressed in the logarithmic unit of other.

Only other's unit is used; its value does not matter. The quantity itself
is not changed.

Args:
    other: a LogQuarmel in the target unit.

Returns:
    LogQuarmel: a new logarithmic quantity in other's unit.

Raises:
    TypeError: other is not a LogQuarmel (the note names 'other').
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> (2 * LogQuarmel.unit("B")).as_unit(LogQuarmel.unit("dB"))
    19.999999999999996 [dB]
)doc";

// 2 B is a ratio of 100, and its value in Np is ln(100) = 4.605170185988092. Without other, the
// held value is returned, not the ratio.
inline constexpr char kAsNumber[] = R"doc(The logarithmic value as a plain float, in this unit or in other's.

Without other (or with None) this is the value as held (20 for 20 dB, not
the ratio); with other, the value this ratio has in other's unit.

Args:
    other: None, or a LogQuarmel in the target unit.

Returns:
    float: the logarithmic value.

Raises:
    TypeError: other is not a LogQuarmel or None (the note names 'other').
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> (20 * LogQuarmel.unit("dB")).as_number()
    20.0
    >>> (2 * LogQuarmel.unit("B")).as_number(LogQuarmel.unit("Np"))
    4.605170185988092
)doc";

// For 2 B the base is 10 and the value is 2, so the result is 10 ** 2 = 100.0.
inline constexpr char kAsUnitless[] = R"doc(The linear ratio this quantity stands for, as float() gives it.

Returns:
    float: base ** value (10 ** 2 for 2 B).

Raises:
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> (2 * LogQuarmel.unit("B")).as_unitless()
    100.0
)doc";

// Trace of the example: 1 dB has value 1, magnitude 0, so three figures give 2 decimals. Its ratio
// 10 ** 0.1 = 1.2589... rounds to 1.26. For 0.5 B (magnitude -1), two figures also give 2
// decimals, hence 3.16.
inline constexpr char kRoundSfig[] = R"doc(The ratio rounded to n_sig_figs significant figures, as a float.

The number of decimals comes from the magnitude of the logarithmic value,
while the number rounded is the ratio (halves away from zero): for 0.5 B,
ratio 3.1622776601683795, two figures give 3.16. A logarithmic value of
zero, infinity or NaN gives NaN.

Args:
    n_sig_figs: the number of significant figures, an int.

Returns:
    float: the rounded ratio.

Raises:
    TypeError: n_sig_figs is not an int.
    OverflowError: n_sig_figs is outside the 32-bit range.
    RuntimeError: another thread is using the quantity.

Example:
    >>> LogQuarmel.unit("dB").round_sfig(3)
    1.26
)doc";

// 1 B divided by 2 keeps the unit, giving 0.5 B. 2 B (ratio 100) divided by 1 B (ratio 10) gives
// the float 10.0.
inline constexpr char kDiv[] = R"doc(self / other, as a method.

By a number, the logarithmic value is divided and the unit kept; by
another LogQuarmel, the ratios divide into a float. Unlike the / operator,
an operand that cannot be used raises here instead of returning
NotImplemented.

Args:
    other: a float, an int or a LogQuarmel.

Returns:
    LogQuarmel for a number, float for a LogQuarmel.

Raises:
    TypeError: other is not a number or LogQuarmel (the note names
        'other').
    OverflowError: other is an int beyond the float range.
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> LogQuarmel.unit("B").__div__(2)
    0.5 [B]
    >>> (2 * LogQuarmel.unit("B")).__div__(LogQuarmel.unit("B"))
    10.0
)doc";

// 1 B stands for a ratio of 10, so 10 divided by it is 1.0. The result is always a float here.
inline constexpr char kRdiv[] = R"doc(other / self, as a method: other divided by this ratio, as a float.

Unlike the / operator, an operand that cannot be used raises here instead
of returning NotImplemented.

Args:
    other: a float, an int or a LogQuarmel (its ratio).

Returns:
    float: other (or its ratio) divided by this quantity's ratio.

Raises:
    TypeError: other is not a number or LogQuarmel (the note names
        'other').
    OverflowError: other is an int beyond the float range.
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> LogQuarmel.unit("B").__rdiv__(10)
    1.0
)doc";

// 1 dB is a ratio of 1.2589..., which rounds to 1.26 at two decimals. Without ndigits the result
// is still a float, unlike round() on a plain float.
inline constexpr char kRound[] = R"doc(round(x) and round(x, ndigits): the ratio rounded, as a float.

The ratio is rounded to ndigits decimals, halves away from zero; the
result is a float also without ndigits.

Args:
    ndigits: the number of decimals, or None for a whole number.

Returns:
    float: the rounded ratio.

Raises:
    TypeError: ndigits is not an int or None.
    OverflowError: ndigits is outside the 32-bit range.
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> round(LogQuarmel.unit("dB"), 2)
    1.26
)doc";

// 0 B stands for a ratio of 1, so the example prints e ** 1.
inline constexpr char kExp[] = R"doc(e raised to the ratio, as a float.

exp() and __exp__() are the same method.

Returns:
    float: math.exp of the linear ratio.

Raises:
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> (0 * LogQuarmel.unit("B")).exp()
    2.718281828459045
)doc";

// 1 Np is a ratio of e, whose natural logarithm is 1.0.
inline constexpr char kLog[] = R"doc(The natural logarithm of the ratio, as a float.

log() and __log__() are the same method.

Returns:
    float: math.log of the linear ratio.

Raises:
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> LogQuarmel.unit("Np").log()
    1.0
)doc";

// 2 B is a ratio of 100, and log10(100) is 2.0.
inline constexpr char kLog10[] = R"doc(The base-10 logarithm of the ratio, as a float.

log10() and __log10__() are the same method.

Returns:
    float: math.log10 of the linear ratio.

Raises:
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> (2 * LogQuarmel.unit("B")).log10()
    2.0
)doc";

// The spec formats the held logarithmic value (3), not its ratio, and the bracketed symbol follows
// after a space.
inline constexpr char kFormat[] = R"doc(format(x, spec) and f"{x:spec}": the logarithmic value formatted.

The format string applies to the logarithmic value as it does for a
float, and the unit symbol follows it. An empty format string gives str(x).

Args:
    format_spec: a float format string such as ".2f".

Returns:
    str: the formatted value, a space and the symbol in brackets.

Raises:
    TypeError: format_spec is not a str.
    ValueError: the format string is not valid for a float.
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> f"{3 * LogQuarmel.unit('dB'):.2f}"
    '3.00 [dB]'
)doc";

// The reconstruction helper is Quarmel._reconstruct, shared with Quarmel itself. The round trip in
// the example must print the same 3 [dB].
inline constexpr char kReduce[] = R"doc(What pickle stores: the reconstruction helper and the quantity's state.

The state keeps the value bit for bit and the unit by name.

Returns:
    tuple: (Quarmel._reconstruct, (state,)).

Raises:
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> import pickle
    >>> pickle.loads(pickle.dumps(3 * LogQuarmel.unit("dB")))
    3 [dB]
)doc";

inline constexpr char kCopy[] = R"doc(copy.copy(x): a new, independent logarithmic quantity equal to this one.

Returns:
    LogQuarmel: the copy.

Raises:
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> import copy
    >>> copy.copy(3 * LogQuarmel.unit("dB"))
    3 [dB]
)doc";

// memo is accepted only to fit copy.deepcopy's call. A list is copied in the example, to show that
// deepcopy reaches the element.
inline constexpr char kDeepcopy[] = R"doc(copy.deepcopy(x): the same as a copy, as it refers to no objects.

Args:
    memo: the memo dictionary of copy.deepcopy; not used.

Returns:
    LogQuarmel: the copy.

Raises:
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> import copy
    >>> copy.deepcopy([3 * LogQuarmel.unit("dB")])
    [3 [dB]]
)doc";
// clang-format on

}  // namespace quarmel::module::logquantity::doc
