#!/usr/bin/env python3
"""Converts a quantity into another unit from the command line.

    python3 examples/convert.py "55 mi/hr" "km/hr"            ->  88.51392 [km/hr]
    python3 examples/convert.py --latex "9.81 m/s2" "ft/s2"
    python3 examples/convert.py --words "100 degree Celsius" "°F"

The quantity is read by Quarmel.parse: an optional decimal number followed by a unit
expression (a missing number is 1, a missing unit leaves a plain number); the target is a
unit expression. An unknown unit or an incompatible target prints one line
on standard error and exits with status 1.
"""

import argparse
import sys

from quarmel import Quarmel


def convert(quantity, target, form):
    result = Quarmel.parse(quantity).as_unit(target)
    if form == "latex":
        return result.latex()
    if form == "words":
        return result.descriptive()
    return str(result)


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="convert.py", description="Convert a quantity into another unit.")
    parser.add_argument("quantity", help='a number and a unit expression, e.g. "55 mi/hr"')
    parser.add_argument("unit", help='the unit expression to convert into, e.g. "km/hr"')
    forms = parser.add_mutually_exclusive_group()
    forms.add_argument("--latex", dest="form", action="store_const", const="latex",
                       help="print the result as LaTeX")
    forms.add_argument("--words", dest="form", action="store_const", const="words",
                       help="print the result with unit names instead of symbols")
    args = parser.parse_args(argv)
    try:
        print(convert(args.quantity, args.unit, args.form))
    except (LookupError, TypeError) as error:
        # LookupError: a unit that names nothing; TypeError: incompatible dimensions.
        print(f"convert.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
