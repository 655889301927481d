"""Coverage-guided fuzz target for the quarmel module (atheris).

An input is UTF-8 text (undecodable bytes become lone surrogates, which the
module must refuse with UnicodeEncodeError). Its first line is a program of
one-character operations on a small stack; every further line is an operand
text, taken in turn (unit expressions, constant names, numbers). Operations
that raise LookupError, TypeError or ValueError are skipped; anything else,
InternalFailure and MemoryError included, is a finding. Inputs may be up to
64 KB, so one operand line can hold a unit expression of thousands of factors.

Run through scripts/fuzz.sh, which sets the corpus, limits and time budget.
"""

import math
import sys

import atheris
from quarmel import LogQuarmel, Quarmel

EXPECTED = (LookupError, TypeError, ValueError)
MAX_OPS = 64
MAX_STACK = 16
# Operations that may run the full simplification; a few per input reach every
# path, more only repeat the same search on the same unit.
SEARCHING = frozenset("srSI")
MAX_SEARCHES = 4


class Operands:
    def __init__(self, lines):
        self.lines = lines or [""]
        self.at = 0

    def text(self):
        t = self.lines[self.at % len(self.lines)]
        self.at += 1
        return t

    def number(self):
        t = self.text()
        try:
            return float(t)
        except ValueError:
            return float(len(t))

    def small_int(self):
        n = self.number()
        return int(n) % 41 - 20 if math.isfinite(n) else 0


def is_quantity(x):
    return isinstance(x, (Quarmel, LogQuarmel))


def binary(fn):
    # Two plain floats are left alone: their errors (ZeroDivisionError,
    # OverflowError) are Python's, not the module's.
    def op(stack, _):
        if len(stack) >= 2 and (is_quantity(stack[-1]) or is_quantity(stack[-2])):
            b, a = stack.pop(), stack.pop()
            stack.append(fn(a, b))

    return op


def unary(fn, keep=True):
    def op(stack, _):
        if stack:
            result = fn(stack[-1])
            if keep and result is not None:
                stack.append(result)

    return op


def push(fn):
    def op(stack, operands):
        stack.append(fn(operands))

    return op


def custom(stack, operands):
    if stack:
        stack.append(Quarmel.custom(operands.text(), operands.text(), stack.pop()))


def as_unit_text(stack, operands):
    if stack and is_quantity(stack[-1]):
        stack.append(stack[-1].as_unit(operands.text()))


def round_digits(stack, operands):
    if stack and is_quantity(stack[-1]):
        stack.append(round(stack[-1], operands.small_int()))


def round_sfig(stack, operands):
    if stack and is_quantity(stack[-1]):
        stack.append(stack[-1].round_sfig(operands.small_int()))


def compare(stack, _):
    if len(stack) >= 2 and (is_quantity(stack[-1]) or is_quantity(stack[-2])):
        a, b = stack[-2], stack[-1]
        a < b, a <= b, a == b, a != b, a > b, a >= b  # noqa: B018 - evaluated for effect


def dup(stack, _):
    if stack:
        stack.append(stack[-1])


def swap(stack, _):
    if len(stack) >= 2:
        stack[-1], stack[-2] = stack[-2], stack[-1]


OPS = {
    "u": push(lambda o: Quarmel.unit(o.text())),
    "c": push(lambda o: Quarmel.constant(o.text())),
    "n": push(lambda o: o.number()),
    "E": push(lambda o: Quarmel.empty()),
    "L": push(lambda o: LogQuarmel.unit(o.text())),
    "C": custom,
    "*": binary(lambda a, b: a * b),
    "/": binary(lambda a, b: a / b),
    "+": binary(lambda a, b: a + b),
    "-": binary(lambda a, b: a - b),
    "^": binary(lambda a, b: a**b),
    "%": binary(lambda a, b: pow(a, b, 3)),
    "A": binary(lambda a, b: a.as_unit(b) if is_quantity(a) else a),
    "~": unary(lambda a: -a),
    "|": unary(abs),
    "p": unary(lambda a: +a),
    "s": unary(str, keep=False),
    "r": unary(repr, keep=False),
    "l": unary(lambda a: a.latex() if isinstance(a, Quarmel) else None, keep=False),
    "d": unary(lambda a: a.descriptive() if isinstance(a, Quarmel) else None, keep=False),
    "S": unary(lambda a: a.simplify() if isinstance(a, Quarmel) else None),
    "I": unary(lambda a: a.simplify_inplace() if isinstance(a, Quarmel) else None),
    "b": unary(lambda a: a.as_base_units() if isinstance(a, Quarmel) else None),
    "N": unary(lambda a: a.as_number() if is_quantity(a) else None),
    "U": unary(lambda a: a.as_unitless() if is_quantity(a) else None),
    "e": unary(lambda a: a.exp() if isinstance(a, Quarmel) else None),
    "g": unary(lambda a: a.log() if isinstance(a, Quarmel) else None),
    "G": unary(lambda a: a.log10() if isinstance(a, Quarmel) else None),
    "i": unary(lambda a: int(a) if isinstance(a, Quarmel) else None, keep=False),
    "f": unary(float, keep=False),
    "a": as_unit_text,
    "R": round_digits,
    "F": round_sfig,
    "<": compare,
    "D": dup,
    "X": swap,
}


def TestOneInput(data):
    text = data.decode("utf-8", "surrogateescape")
    program, _, rest = text.partition("\n")
    operands = Operands(rest.split("\n"))
    stack = []
    searches = 0
    for code in program[:MAX_OPS]:
        op = OPS.get(code)
        if op is None:
            continue
        if code in SEARCHING:
            searches += 1
            if searches > MAX_SEARCHES:
                continue
        try:
            op(stack, operands)
        except EXPECTED:
            pass
        del stack[:-MAX_STACK]


def main():
    # The harness's own branches guide the search too (the operations reached,
    # the exceptions taken); the module's native code adds its own coverage when
    # it was built for it.
    atheris.instrument_all()
    atheris.Setup(sys.argv, TestOneInput)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
