"""quarmel under a type checker: `mypy --strict examples/typed_usage.py` passes, and every
assert_type below names the type the call really returns (running the file checks that too)."""

import copy
import pickle
from typing import TypeVar, assert_type

from quarmel import LevelQuarmel, LogQuarmel, Quarmel


T = TypeVar("T")


def checked(value: T, kind: type[T]) -> T:
    """The static type (assert_type) and the runtime type (isinstance) must agree."""
    assert isinstance(value, kind), f"{value!r} is a {type(value).__name__}, not {kind.__name__}"
    return value


def quantities() -> None:
    speed = Quarmel.unit("km") / Quarmel.unit("hr") * 90
    assert_type(speed, Quarmel)
    assert_type(checked(speed.as_unit("m/s"), Quarmel), Quarmel)
    assert_type(checked(speed.as_number("mi/hr"), float), float)
    assert_type(checked(speed.as_number(), float), float)
    assert_type(checked(round(speed), Quarmel), Quarmel)
    assert_type(checked(round(speed, 2), Quarmel), Quarmel)
    assert_type(checked(speed.round_sfig(3), Quarmel), Quarmel)
    assert_type(checked(abs(-speed), Quarmel), Quarmel)
    assert_type(checked(int(speed), int), int)
    assert_type(checked(float(speed), float), float)
    assert_type(checked(speed.latex(), str), str)
    assert_type(checked(f"{speed:.2f}", str), str)
    speed.simplify_inplace()

    # Every operand kind a quantity accepts, on either side.
    m = Quarmel.unit("m")
    db = LogQuarmel.unit("dB")
    for other in (m, db, 2.5, 3, "km"):
        assert_type(checked(m * other, Quarmel), Quarmel)
        assert_type(checked(other * m, Quarmel), Quarmel)
        assert_type(checked(m / other, Quarmel), Quarmel)
        assert_type(checked(other / m, Quarmel), Quarmel)
    assert_type(checked(m + "km", Quarmel), Quarmel)
    assert_type(checked("km" - m, Quarmel), Quarmel)
    assert_type(checked(m ** 2, Quarmel), Quarmel)
    assert_type(checked(2 ** Quarmel.empty(), Quarmel), Quarmel)
    assert_type(checked(m < "km", bool), bool)
    assert_type(checked(Quarmel.empty().exp(), float), float)

    smoot = Quarmel.custom("smoot", "smt", 1.702 * m)
    assert_type(checked(copy.copy(smoot), Quarmel), Quarmel)
    assert_type(checked(copy.deepcopy(smoot), Quarmel), Quarmel)
    back = pickle.loads(pickle.dumps(smoot))
    assert isinstance(back, Quarmel)
    assert_type(back, Quarmel)


def log_quantities() -> None:
    db = LogQuarmel.unit("dB")
    bel = LogQuarmel.unit("B")
    assert_type(checked(db + bel, LogQuarmel), LogQuarmel)
    assert_type(checked(db - bel, LogQuarmel), LogQuarmel)
    assert_type(checked(db + 1, float), float)
    assert_type(checked(1 + db, float), float)
    assert_type(checked(db * 3, LogQuarmel), LogQuarmel)
    assert_type(checked(3 * db, LogQuarmel), LogQuarmel)
    assert_type(checked(db * bel, float), float)
    assert_type(checked(db / 2, LogQuarmel), LogQuarmel)
    assert_type(checked(db / bel, float), float)
    assert_type(checked(10 / db, float), float)
    assert_type(checked(db ** 2, float), float)
    assert_type(checked(2 ** db, float), float)
    assert_type(checked(abs(db), float), float)
    assert_type(checked(-db, LogQuarmel), LogQuarmel)
    assert_type(checked(round(db), float), float)
    assert_type(checked(round(db, 1), float), float)
    assert_type(checked(db.round_sfig(2), float), float)
    assert_type(checked(db.as_unit(bel), LogQuarmel), LogQuarmel)
    assert_type(checked(db.__div__(bel), float), float)
    assert_type(checked(db.__div__(2.0), LogQuarmel), LogQuarmel)
    assert_type(checked(db > 1.1, bool), bool)
    # A log quantity meets a quantity on the quantity's terms.
    assert_type(checked(db * Quarmel.unit("m"), Quarmel), Quarmel)
    assert_type(checked(bel + Quarmel.empty(), Quarmel), Quarmel)



def levels() -> None:
    dbm = LevelQuarmel.unit("dBm") * 13
    gain = LogQuarmel.unit("dB") * 3
    assert_type(checked(dbm, LevelQuarmel), LevelQuarmel)
    assert_type(checked(3 * LevelQuarmel.unit("dBW"), LevelQuarmel), LevelQuarmel)
    assert_type(checked(dbm / 2, LevelQuarmel), LevelQuarmel)
    assert_type(checked(dbm + gain, LevelQuarmel), LevelQuarmel)
    assert_type(checked(gain + dbm, LevelQuarmel), LevelQuarmel)
    assert_type(checked(dbm - gain, LevelQuarmel), LevelQuarmel)
    assert_type(checked(dbm - dbm, LogQuarmel), LogQuarmel)
    assert_type(checked(dbm.as_quantity(), Quarmel), Quarmel)
    assert_type(checked(dbm.as_level("dBW"), LevelQuarmel), LevelQuarmel)
    assert_type(checked(dbm.as_number(), float), float)
    assert_type(checked(dbm.as_number(dbm), float), float)
    assert_type(checked(dbm.latex(), str), str)
    watts = Quarmel.unit("W") * 2
    assert_type(checked(LevelQuarmel.from_quantity(watts, "dBm"), LevelQuarmel), LevelQuarmel)
    assert_type(checked(dbm < dbm, bool), bool)
    assert_type(checked(dbm == 3, bool), bool)


if __name__ == "__main__":
    quantities()
    log_quantities()
    levels()
    print("every static type matched the runtime type")
