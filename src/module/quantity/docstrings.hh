// What help() says about Quarmel and each of its methods, below the text signature.
// Every example runs as a test (tests/test_docstrings.py), so what it shows is what it gives.
#pragma once

namespace quarmel::module::quantity::doc {

// clang-format off
inline constexpr char kClass[] = R"doc(A physical quantity: a 64-bit float value bound to a compound unit.

Quantities come from the class methods, not from calling the class:
Quarmel.unit(text), Quarmel.constant(name), Quarmel.custom(name, abbr,
definition) and Quarmel.empty(); numbers multiply in. Arithmetic checks
dimensions, as_unit() and as_number() convert, and str() shows the unit in
its simplest form. As for every Python number, a quantity whose value is
zero (0.0 or -0.0) is false, and any other value, NaN included, is true.

>>> speed = 90 * Quarmel.unit("km/hr")
>>> speed.as_unit("m/s")
25 [m/s]
>>> speed + Quarmel.unit("s")
Traceback (most recent call last):
TypeError: [km/hr] and [s] are not compatible
>>> bool(0 * speed)
False
)doc";

// Backs unit(), whose text_argument name "unit_name_or_symbol" must stay equal to the Args entry
// here; the examples compare exact repr text, so any change to how units print changes these lines
// too.
inline constexpr char kUnit[] = R"doc(One of the unit a text names.

Reads a unit expression (names, symbols and prefixes joined by ".", "*"
or "/", with exponents and parentheses: "km/h", "kg.m2/s2", "m/s^2",
"J/(kg*K)", "degree Celsius") and returns the quantity 1 of that unit.
Multiply by a number to get other amounts. No part of the text is ever
left out: it reads in full or raises.

Args:
    unit_name_or_symbol: the unit expression, a str.

Returns:
    Quarmel: the value 1.0 in the unit.

Raises:
    LookupError: some part of the text cannot be read ("Unit <text> not
        found"); a note names that part and the nearest catalogue words.
    TypeError: the argument is not a str.
    UnicodeEncodeError: the text holds lone surrogates.
    ValueError: the unit would hold more than 1024 single units.

Read from a quantity rather than from the class, q.unit is that
quantity's unit instead: 1 of it, as a Quarmel (as QuarmelArray.unit).

Example:
    >>> Quarmel.unit("km/hr")
    1 [km/hr]
    >>> 90 * Quarmel.unit("km/hr")
    90 [km/hr]
    >>> (9.8 * Quarmel.unit("m/s2")).unit
    1 [m/s2]
)doc";

// The "m/ft" example here and the one in kSimplifyInplace show the same quantity before and after
// normalising (1 m/ft against 3.280839895013123 []), so the two texts must change together.
inline constexpr char kValue[] = R"doc(The value as a float, counted in the quantity's own unit (see unit).

Value and unit are read as the quantity holds them, as QuarmelArray's value and
unit are: a quantity made by arithmetic is already in its normalised unit,
while one made by Quarmel.unit() keeps the unit as written ("m/ft" is 1
m/ft where str() shows 3.280839895013123 []) until printing or round()
normalises it in place. q.value * q.unit equals q.

>>> (90 * Quarmel.unit("km/hr")).value
90.0)doc";

// The names and their order in the example ('mass*length/time^2') are the exact string the
// property returns; the doctest compares it character for character, so a reordering of dimension
// names breaks it.
inline constexpr char kDimensionality[] = R"doc(What the quantity measures, over the base dimensions, as a str.

The names are currency, current, luminous_intensity, temperature, mass,
length, substance and time; exponents other than 1 follow "^"; the
dimensionless quantity gives "dimensionless".

>>> (3 * Quarmel.unit("N")).dimensionality
'mass*length/time^2'
>>> Quarmel.unit("km/hr").dimensionality
'length/time')doc";

// The two examples each test one table lookup, speed and pressure; renaming a kind in the table
// changes what these lines must show.
inline constexpr char kKind[] = R"doc(The kind of quantity its dimension is known as, or None.

"speed", "pressure", "energy" and the like, from a table of common kinds;
where several share a dimension (energy and torque), the commoner is named.

>>> Quarmel.unit("mi/hr").kind
'speed'
>>> Quarmel.unit("psi").kind
'pressure')doc";

// The accepted kinds follow coerce_unit_operand: a float or an int becomes a dimensionless
// quantity and a LogQuarmel becomes its linear ratio, so each of these is compatible only with a
// dimensionless quantity.
inline constexpr char kIsCompatible[] = R"doc(Whether other measures the same kind of thing: the same dimension.

Compatible quantities can be added, compared by order and converted into
each other's units; the values do not matter.

Args:
    other: a Quarmel, a QuarmelArray, a unit text, a LogQuarmel, a float
        or an int (numbers and log quantities are dimensionless).

Returns:
    bool: True when the dimensions are the same.

Raises:
    LookupError: other is a text that names no unit (with a note, as for
        Quarmel.unit()).
    TypeError: other cannot be coerced into a unit (the note names 'other').
    OverflowError: other is an int outside the 32-bit range.
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> speed = 55 * Quarmel.unit("mi/hr")
    >>> speed.is_compatible("m/s"), speed.is_compatible(Quarmel.unit("kg"))
    (True, False)
)doc";

// Backs constant(), which reads constant_name with text_argument and builds through from_constant
// and new_or_raise, so a missing name surfaces as the core's lookup error.
inline constexpr char kConstant[] = R"doc(A physical constant by its name.

Looks the name up in the catalogue of constants (exactly as written: "c",
"earth gravity", ...) and returns its value in its unit.

Args:
    constant_name: the constant's name, a str.

Returns:
    Quarmel: the constant.

Raises:
    LookupError: no constant has that name ("Constant <name> not found").
    TypeError: the argument is not a str.
    UnicodeEncodeError: the text holds lone surrogates.

Example:
    >>> Quarmel.constant("c")
    299792458 [m/s]
)doc";

// Backs parse(), whose one argument is noted as "text"; the "1/mol" case shows the rule that a
// number running straight into an operator belongs to the unit, so the value is 1 and the unit is
// 1/mol.
inline constexpr char kParse[] = R"doc(A quantity written as text: a number, then its unit.

Reads "55 mi/hr", "-40 °F", "6.02214076e23 1/mol" or "1.5e-3 kg.m/s2": a
decimal number ([+-]digits[.digits][e[+-]digits], nothing else: no "inf",
"nan", "_" or hexadecimal), white space or not ("3m"), then a unit
expression as Quarmel.unit() reads it. The value is the number in that unit
as written. A number alone ("1e3") is a dimensionless quantity, and a unit
alone ("km/hr") is 1 of it. White space around the text is ignored. A number
that runs straight into an operator is part of the unit ("1/mol" is 1 of
1/mol).

Args:
    text: the quantity, a str.

Returns:
    Quarmel: the number in the unit.

Raises:
    LookupError: the unit part cannot be read ("Unit <part> not found"), or
        the text is empty; a note names the part and the nearest catalogue
        words, as for Quarmel.unit().
    TypeError: the argument is not a str.
    UnicodeEncodeError: the text holds lone surrogates.
    ValueError: the unit would hold more than 1024 single units.

Example:
    >>> Quarmel.parse("55 mi/hr")
    55 [mi/hr]
    >>> Quarmel.parse("-40 °F")
    -40 [°F]
    >>> Quarmel.parse("1e3")
    1000 []
)doc";

// Matches empty(), which builds a default record with no conversion and no error path, hence the
// "Raises: Nothing." entry; the example multiplies that 1 by 5 to give 5 [].
inline constexpr char kEmpty[] = R"doc(The plain number 1: a dimensionless quantity with no unit.

Returns:
    Quarmel: the value 1.0 with the empty unit, shown as [].

Raises:
    Nothing.

Example:
    >>> Quarmel.empty() * 5
    5 []
)doc";

// Backs custom(): definition_arguments checks name, abbr and definition in that order, and
// definition takes any operand coerce_unit_operand accepts, so the Raises list follows its failure
// paths; core::custom has no refusal, so no ValueError is listed, unlike kDefine.
inline constexpr char kCustom[] = R"doc(One of a new unit of your own, defined by what it measures.

The new unit is exactly as large as definition (its value and its units are
folded into one scale; an offset such as that of °C is dropped). The unit is
not added to the catalogue: it lives in the returned quantity and in what is
computed from it (Quarmel.define also makes unit texts read it).

Args:
    name: the unit's name, used by descriptive(), a str.
    abbr: the unit's symbol, used by str() and latex(), a str.
    definition: how large one of the unit is: a Quarmel, a unit text, a
        float, an int or a LogQuarmel (its ratio).

Returns:
    Quarmel: the value 1.0 in the new unit.

Raises:
    TypeError: name or abbr is not a str, or definition cannot be coerced
        into a unit (the note names the parameter).
    UnicodeEncodeError: name or abbr holds lone surrogates.
    LookupError: definition is a text that names no unit.
    OverflowError: definition is an int beyond the float range.

Example:
    >>> smoot = Quarmel.custom("smoot", "smt", 1.702 * Quarmel.unit("m"))
    >>> (2 * smoot).as_unit("m")
    3.404 [m]
)doc";

// Backs to_compact(), which builds a new quantity from self's record through new_or_raise; the
// three examples cover a prefixed result (1500 m as 1.5 km), the micro prefix written "u" and a
// compound unit returned unchanged.
inline constexpr char kToCompact[] = R"doc(This quantity with the SI prefix that puts its value between 1 and 1000.

For a quantity in one SI unit to the first power (meter, gram, second,
newton, volt, liter, electronvolt, ..., prefixed or not), the prefix among
the powers of 1000 (quecto to quetta) that makes the value's magnitude at
least 1 and below 1000; past the outermost prefixes, the outermost one.
Any other unit (a compound unit, a power, hours, °C) and a value that is
zero, infinite or not a number come back unchanged. Micro is written "u",
as the catalogue writes it. The quantity itself is not changed.

Returns:
    Quarmel: a new quantity, prefixed or as it was.

Raises:
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> (1500 * Quarmel.unit("m")).to_compact()
    1.5 [km]
    >>> (0.0000012 * Quarmel.unit("s")).to_compact()
    1.2 [us]
    >>> (90 * Quarmel.unit("km/hr")).to_compact()
    90 [km/hr]
)doc";

// Backs define(), which shares definition_arguments with custom but passes through new_or_raise
// because core::define can refuse; the first example is such a refusal, so the exact ValueError
// message is part of what the doctest checks.
inline constexpr char kDefine[] = R"doc(One of a new unit that every unit text reads from now on.

As custom, and in addition name and abbr read as the new unit in every
unit text of the process afterwards, on every thread: in Quarmel.unit,
as_unit, str operands and the like. A defined unit takes no prefix
("ksmoot" reads as nothing), and pickles carry its full definition, so
they load in a process that never defined it.

Defining never changes what a text reads as: a word that reads as a
unit already (a catalogue word, a prefixed one, "m2", "N.m"), that is a
catalogue word in other letter case ("KG", "DB"), or
that holds white space, digits, operators or brackets is refused.
Defining the same unit again (same name, symbol and size) gives the same
unit; another definition for a name or symbol already defined is
refused. At most 256 units can be defined in a process.

Args:
    name: the unit's name, read in unit texts and used by descriptive(),
        a str.
    abbr: the unit's symbol, read in unit texts and used by str() and
        latex(), a str (it may equal name).
    definition: how large one of the unit is: a Quarmel, a unit text, a
        float, an int or a LogQuarmel (its ratio); it must come to a
        positive, finite amount.

Returns:
    Quarmel: the value 1.0 in the new unit.

Raises:
    ValueError: the definition is refused (the message says why).
    TypeError: name or abbr is not a str, or definition cannot be coerced
        into a unit (the note names the parameter).
    UnicodeEncodeError: name or abbr holds lone surrogates.
    LookupError: definition is a text that names no unit.
    OverflowError: definition is an int beyond the float range.

Example:
    >>> Quarmel.define("quarterinch", "qin", 0.25 * Quarmel.unit("in"))
    Traceback (most recent call last):
    ValueError: Unit quarterinch (qin) cannot be defined: 'qin' is a prefixed catalogue word
    >>> Quarmel.define("quarterinch", "qtrin", 0.25 * Quarmel.unit("in"))
    1 [qtrin]
    >>> Quarmel.unit("qtrin").as_unit("in")
    0.25 [in]
)doc";

// Backs as_unit(), which coerces other through unit_operand_argument and keeps only its unit, so
// any number or unit text can name the target; 100 °C to K gives 100 + 273.15 = 373.15, the offset
// applied.
inline constexpr char kAsUnit[] = R"doc(This quantity expressed in the unit of other.

Only other's unit is used, taken as it is; its value does not matter. When
both units are single units, offsets are applied (20 °C is 293.15 K).
The quantity itself is not changed.

Args:
    other: the target unit: a unit text, a Quarmel, a LogQuarmel, a float
        or an int.

Returns:
    Quarmel: a new quantity in other's unit.

Raises:
    TypeError: the dimensions differ ("[m] and [s] are not compatible"), or
        other cannot be coerced into a unit (the note names 'other').
    LookupError: other is a text that names no unit.
    OverflowError: other is an int beyond the float range.
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> (3 * Quarmel.unit("km")).as_unit("m")
    3000 [m]
    >>> (100 * Quarmel.unit("°C")).as_unit("K")
    373.15 [K]
)doc";

// Backs as_number(): other is coerced first, then scale through bool_argument, before any
// conversion, which is why both are checked even for other None; with scale=True, 2 hr against 30
// min gives 120 / 30 = 4.0.
inline constexpr char kAsNumber[] = R"doc(The value as a plain float, in this quantity's unit or in other's.

Without other (or with None) this is the value as the quantity holds it,
whatever scale says. With other, the value converted to other's unit, as
as_unit() converts it. With scale=True the result is also divided by
other's value, giving the ratio self / other: other may then carry an
amount, such as 30 minutes.

Args:
    other: None, or the target unit: a unit text, a Quarmel, a LogQuarmel,
        a float or an int.
    scale: whether to divide by other's value; a bool (NumPy booleans are
        accepted too).

Returns:
    float: the number.

Raises:
    TypeError: the dimensions differ, other cannot be coerced into a unit,
        or scale is not a bool (the note names the parameter). Both
        arguments are checked, also when other is None.
    LookupError: other is a text that names no unit.
    OverflowError: other is an int beyond the float range.
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> (1500 * Quarmel.unit("m")).as_number("km")
    1.5
    >>> (2 * Quarmel.unit("hr")).as_number(30 * Quarmel.unit("min"), scale=True)
    4.0
)doc";

// Backs as_unitless(), which passes unitless_value through float_or_raise, so a quantity with a
// dimension raises instead of giving a number; km/m gives 1000 because both units' scales are
// applied.
inline constexpr char kAsUnitless[] = R"doc(The value of a dimensionless quantity as a plain float.

Units that cancel are applied (km/m counts 1000), so the result is the pure
number the quantity stands for.

Returns:
    float: the quantity converted to the empty unit.

Raises:
    TypeError: the quantity has a dimension ("[m] and [] are not
        compatible").
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> (Quarmel.unit("km") / Quarmel.unit("m")).as_unitless()
    1000.0
)doc";

// Backs as_base_units() through new_or_raise; the example works as 36 × 1000 m / 3600 s = 10 m/s.
inline constexpr char kAsBaseUnits[] = R"doc(This quantity in base units: m, kg, s, A, K, mol, cd and USD.

Offsets are not applied: 20 °C becomes 20 K, a temperature difference.
The quantity itself is not changed.

Returns:
    Quarmel: a new quantity in base units.

Raises:
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> (36 * Quarmel.unit("km/hr")).as_base_units()
    10 [m/s]
)doc";

// n_sig_figs goes through int32_argument, hence the OverflowError for values outside the 32-bit
// range; 12345.6 at 3 figures keeps 123 and fills the two lower places with zeros, giving 12300.
inline constexpr char kRoundSfig[] = R"doc(A copy rounded to n_sig_figs significant figures.

The quantity is first normalised in place, as printing does, and its
normalised value is rounded (halves away from zero). A zero, infinite or
NaN value gives NaN.

Args:
    n_sig_figs: the number of significant figures, an int.

Returns:
    Quarmel: a new, rounded quantity in the same unit.

Raises:
    TypeError: n_sig_figs is not an int.
    OverflowError: n_sig_figs is outside the 32-bit range.
    RuntimeError: another thread is using the quantity.

Example:
    >>> (12345.6 * Quarmel.unit("m")).round_sfig(3)
    12300 [m]
)doc";

// In the example the kg.m2/s2 and J units are both energy with ratio 1, so they cancel and leave
// watt with the value still 1, while descriptive() on q still shows the unsimplified names.
inline constexpr char kSimplify[] = R"doc(A copy whose unit is fully simplified.

Units that cancel or combine into a named unit are replaced (kg.m2/s2 per
joule times watt becomes watt); the amount stays the same. The quantity
itself is not changed. str() shows this form anyway; descriptive() and
latex() show the unit as held.

Returns:
    Quarmel: a new quantity in the simplified unit.

Raises:
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> q = Quarmel.unit("kg.m2/s2") / Quarmel.unit("J") * Quarmel.unit("W")
    >>> q.descriptive()
    '1 [kilogram.meter2.watt/joule.second2]'
    >>> q.simplify().descriptive()
    '1 [watt]'
)doc";

// One foot is 0.3048 m, so 1 m/ft simplifies to a dimensionless 1 / 0.3048 ≈ 3.2808; value and
// unit are replaced together so a failed conversion leaves the quantity as it was.
inline constexpr char kSimplifyInplace[] = R"doc(Simplify the unit in place, as simplify() does, and return None.

The unit and the value are replaced together, only once the conversion
has succeeded.

Returns:
    None.

Raises:
    RuntimeError: another thread is using the quantity.

Example:
    >>> q = Quarmel.unit("m/ft")
    >>> q.simplify_inplace()
    >>> q.descriptive()
    '3.280839895013123 []'
)doc";

// The / slot coerces through quiet_unit_operand and returns NotImplemented for an unusable
// operand, while this method form raises with the note; "hr" as a unit text is 1 of its unit, so
// 90 km over it gives 90 [km/hr].
inline constexpr char kDiv[] = R"doc(self / other, as a method: the quotient with its units combined.

Unlike the / operator, an operand that cannot be used raises here instead
of returning NotImplemented. Division by zero gives inf or NaN, as IEEE
arithmetic does, never ZeroDivisionError.

Args:
    other: the divisor: a Quarmel, a unit text, a float, an int or a
        LogQuarmel (its ratio).

Returns:
    Quarmel: a new quantity.

Raises:
    TypeError: other cannot be coerced into a unit (the note names
        'other').
    LookupError: other is a text that names no unit.
    OverflowError: other is an int beyond the float range.
    ValueError: the unit would hold more than 1024 single units.
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> (90 * Quarmel.unit("km")).__div__("hr")
    90 [km/hr]
)doc";

// The int 1 is coerced to a dimensionless 1, so 1 over 1 s gives 1 [1/s]; the coercion and its
// failures are those of kDiv.
inline constexpr char kRdiv[] = R"doc(other / self, as a method: the reflected quotient.

Unlike the / operator, an operand that cannot be used raises here instead
of returning NotImplemented. Division by zero gives inf or NaN.

Args:
    other: the dividend: a Quarmel, a unit text, a float, an int or a
        LogQuarmel (its ratio).

Returns:
    Quarmel: a new quantity.

Raises:
    TypeError: other cannot be coerced into a unit (the note names
        'other').
    LookupError: other is a text that names no unit.
    OverflowError: other is an int beyond the float range.
    ValueError: the unit would hold more than 1024 single units.
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> Quarmel.unit("s").__rdiv__(1)
    1 [1/s]
)doc";

// round() reads ndigits through int32_argument only when it is present and not None, so round(q)
// and round(q, None) both reach core::round with no digit count; 1.2345 at 2 decimals gives 1.23.
inline constexpr char kRound[] = R"doc(round(q) and round(q, ndigits): a copy with the value rounded.

The quantity is first normalised in place, as printing does; the
normalised value is rounded to ndigits decimals (halves away from zero).
The result is a quantity, also without ndigits.

Args:
    ndigits: the number of decimals (negative rounds to tens, hundreds,
        ...), or None for a whole number.

Returns:
    Quarmel: a new, rounded quantity in the same unit.

Raises:
    TypeError: ndigits is not an int or None.
    OverflowError: ndigits is outside the 32-bit range.
    RuntimeError: another thread is using the quantity.

Example:
    >>> round(1.2345 * Quarmel.unit("m"), 2)
    1.23 [m]
)doc";

// Quarmel.empty() is the dimensionless 1, so its exp is e itself, 2.718281828459045.
inline constexpr char kExp[] = R"doc(e raised to a dimensionless quantity, as a float.

exp() and __exp__() are the same method. Units that cancel are applied
first (km/m counts 1000).

Returns:
    float: math.exp of the quantity's pure number.

Raises:
    TypeError: the quantity has a dimension ("[m] and [] are not
        compatible").
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> Quarmel.empty().exp()
    2.718281828459045
)doc";

// 10 times the empty quantity is the pure number 10, and ln 10 is 2.302585092994046.
inline constexpr char kLog[] = R"doc(The natural logarithm of a dimensionless quantity, as a float.

log() and __log__() are the same method. Units that cancel are applied
first. Zero gives -inf and a negative number NaN, never an exception.

Returns:
    float: math.log of the quantity's pure number.

Raises:
    TypeError: the quantity has a dimension ("[m] and [] are not
        compatible").
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> (10 * Quarmel.empty()).log()
    2.302585092994046
)doc";

// km over m is a pure number once scales are applied, 1000, and log10 of 1000 is 3.0.
inline constexpr char kLog10[] = R"doc(The base-10 logarithm of a dimensionless quantity, as a float.

log10() and __log10__() are the same method. Units that cancel are
applied first (km/m counts 1000). Zero gives -inf and a negative number
NaN, never an exception.

Returns:
    float: math.log10 of the quantity's pure number.

Raises:
    TypeError: the quantity has a dimension ("[m] and [] are not
        compatible").
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> (Quarmel.unit("km") / Quarmel.unit("m")).log10()
    3.0
)doc";

// Backs descriptive(), which returns descriptive_text through text_or_raise; the unit is written
// with names as held, so m/s2 shows as meter/second2 rather than a simplified form.
inline constexpr char kDescriptive[] = R"doc(The quantity as text with unit names instead of symbols.

The quantity is first normalised in place, as printing does; the unit is
then written as held, without the full simplification str() applies.

Returns:
    str: the number text and the unit names in brackets.

Raises:
    RuntimeError: another thread is using the quantity.

Example:
    >>> (9.81 * Quarmel.unit("m/s2")).descriptive()
    '9.81 [meter/second2]'
)doc";

// The doctest compares the repr of the string, so each backslash appears doubled in these
// examples; the returned text holds single backslashes.
inline constexpr char kLatex[] = R"doc(The quantity as LaTeX math text.

The quantity is first normalised in place, as printing does; the unit is
then written as held, without the full simplification str() applies.
Symbols outside ASCII are TeX commands (\Omega, {}^{\circ}C, \mathring{A})
and the micro prefix is \mu, so the text renders in LaTeX and mathtext.

Returns:
    str: the number text, "~" and the unit in \mathrm{...}.

Raises:
    RuntimeError: another thread is using the quantity.

Example:
    >>> (9.81 * Quarmel.unit("m/s2")).latex()
    '9.81~\\mathrm{\\frac{m}{s^2}}'
    >>> (21.5 * Quarmel.unit("°C")).latex()
    '21.5~\\mathrm{{}^{\\circ}C}'
)doc";

// Backs format(): an empty spec returns shown_text directly, and any other spec goes to
// format_float with the plain unit text appended after one space, so ",.2f" on 1234.5678 km gives
// 1,234.57 before the unit; a non-str spec fails in text_argument.
inline constexpr char kFormat[] = R"doc(format(q, spec) and f"{q:spec}": the number formatted as a float.

The value and unit are those str() shows; the format string applies to the
number as it does for a float, and the unit follows it. An empty format
string gives str(q) exactly. The quantity is normalised in place first.

Args:
    format_spec: a float format string such as ".2f" or ",.1e".

Returns:
    str: the formatted number, a space and the unit in brackets.

Raises:
    TypeError: format_spec is not a str.
    ValueError: the format string is not valid for a float.
    RuntimeError: another thread is using the quantity.

Example:
    >>> f"{1234.5678 * Quarmel.unit('km'):,.2f}"
    '1,234.57 [km]'
)doc";

// The tuple names the _reconstruct helper described by kReconstruct as its first item; the doctest
// round-trips 3 km/hr through pickle and expects the same repr back.
inline constexpr char kReduce[] = R"doc(What pickle stores: the reconstruction helper and the quantity's state.

The state keeps everything bit for bit (value, units, scales, custom
units), so a pickle loads in another process with no registry.

Returns:
    tuple: (Quarmel._reconstruct, (state,)).

Raises:
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> import pickle
    >>> pickle.loads(pickle.dumps(3 * Quarmel.unit("km/hr")))
    3 [km/hr]
)doc";

// The example compares repr text, so the copy must show exactly the value and unit of its source.
inline constexpr char kCopy[] = R"doc(copy.copy(q): a new, independent quantity equal to this one.

Returns:
    Quarmel: the copy.

Raises:
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> import copy
    >>> copy.copy(3 * Quarmel.unit("m"))
    3 [m]
)doc";

// memo is accepted only to fit the copy.deepcopy protocol; the list example checks that deepcopy
// through a container yields an equal quantity.
inline constexpr char kDeepcopy[] = R"doc(copy.deepcopy(q): the same as a copy, as a quantity refers to no objects.

Args:
    memo: the memo dictionary of copy.deepcopy; not used.

Returns:
    Quarmel: the copy.

Raises:
    RuntimeError: another thread holds the quantity exclusively.

Example:
    >>> import copy
    >>> copy.deepcopy([3 * Quarmel.unit("m")])
    [3 [m]]
)doc";

// It can give a LogQuarmel as well as a Quarmel, so the one helper serves the pickles of both
// classes, and the error text starts with "invalid quarmel pickle data" for any rejected state.
inline constexpr char kReconstruct[] = R"doc(Rebuild a quantity from the state __reduce__ gave; unpickling calls it.

Not meant to be called directly. The state is checked in full before
anything is built.

Args:
    state: the tuple __reduce__ returned as the helper's argument.

Returns:
    Quarmel or LogQuarmel: the rebuilt quantity.

Raises:
    TypeError, ValueError: the state is not one pickling writes ("invalid
        quarmel pickle data: ...").
)doc";
// clang-format on

}  // namespace quarmel::module::quantity::doc
