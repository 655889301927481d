"""The module surface: registration, type properties, method signatures and argument handling."""

import gc
import importlib
import importlib.util
import inspect
import json
import math
import operator
import sys
import weakref

import pytest

import quarmel
from quarmel import LevelQuarmel
from conftest import LogQuarmel, Quarmel, notes_of, qty, raises_exactly
from helpers import run_python_json

Py_TPFLAGS_IMMUTABLETYPE = 1 << 8
Py_TPFLAGS_HEAPTYPE = 1 << 9
Py_TPFLAGS_BASETYPE = 1 << 10
Py_TPFLAGS_HAVE_GC = 1 << 14

INTERPRETER_MODULE_ATTRIBUTES = {
    "__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__", "__cached__",
    "__path__", "__builtins__",
}


def some_instances():
    return [Quarmel.unit("m"), Quarmel.empty() * 0, qty(float("nan"), "s"),
            LogQuarmel.unit("dB"), LogQuarmel.unit("B") * 0]


# -- module ---------------------------------------------------------------------------------------

CLASSES = ["Quarmel", "LogQuarmel", "QuarmelArray", "LevelQuarmel"]


def test_all_lists_the_four_classes_in_order():
    assert type(quarmel.__all__) is list
    assert quarmel.__all__ == CLASSES


def test_module_has_only_the_four_classes_and_all_besides_interpreter_attributes():
    own = set(vars(quarmel)) - INTERPRETER_MODULE_ATTRIBUTES
    assert own == {*CLASSES, "__all__"}
    assert quarmel.Quarmel is Quarmel and quarmel.LogQuarmel is LogQuarmel


def test_module_docstring_is_one_sentence_naming_python_and_the_implementation_language():
    doc = quarmel.__doc__
    assert isinstance(doc, str) and doc.strip()
    assert "Python" in doc and "C++" in doc
    assert doc.strip().count(". ") == 0


def test_internal_failure_class_is_not_a_module_attribute():
    assert not hasattr(quarmel, "InternalFailure")


def test_reimport_after_removal_from_sys_modules_registers_the_same_type_objects():
    original = sys.modules.pop("quarmel")
    try:
        again = importlib.import_module("quarmel")
        assert again is not original
        assert again.Quarmel is Quarmel
        assert again.LogQuarmel is LogQuarmel
        assert again.QuarmelArray is quarmel.QuarmelArray
        assert again.__all__ == CLASSES
        assert type(again.Quarmel.unit("m")) is Quarmel
    finally:
        sys.modules["quarmel"] = original


def fresh_module_object():
    spec = importlib.util.find_spec("quarmel")
    return spec, importlib.util.module_from_spec(spec)


def test_execution_appends_to_an_existing_all_list():
    spec, module = fresh_module_object()
    module.__all__ = ["already_here"]
    spec.loader.exec_module(module)
    assert module.__all__ == ["already_here", *CLASSES]
    assert module.Quarmel is Quarmel and module.LogQuarmel is LogQuarmel


def test_execution_fails_with_type_error_when_all_is_not_a_list_and_registers_nothing():
    spec, module = fresh_module_object()
    module.__all__ = ("Quarmel",)
    with pytest.raises(TypeError):
        spec.loader.exec_module(module)
    assert not hasattr(module, "Quarmel")
    assert not hasattr(module, "LogQuarmel")
    assert not hasattr(module, "QuarmelArray")
    assert not hasattr(module, "LevelQuarmel")


# -- type objects ---------------------------------------------------------------------------------

@pytest.mark.parametrize("cls, name", [(Quarmel, "Quarmel"), (LogQuarmel, "LogQuarmel"),
                                       (LevelQuarmel, "LevelQuarmel")])
def test_type_names(cls, name):
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert cls.__module__ == "quarmel"
    assert repr(cls) == f"<class 'quarmel.{name}'>"  # tp_name is the dotted full name
    assert cls.__bases__ == (object,)


@pytest.mark.parametrize("cls, summary", [
    (Quarmel, "A physical quantity: a 64-bit float value bound to a compound unit."),
    (LogQuarmel, "A logarithmic ratio in bel (B), decibel (dB), neper (Np) or semitone (stn)."),
    (LevelQuarmel,
     "A level: decibels above a reference quantity (dBm, dBW, dBV, dBuV, dB SPL)."),
])
def test_docstrings_of_the_types(cls, summary):
    assert cls.__doc__.splitlines()[0] == summary
    assert ">>> " in cls.__doc__
    assert cls.__text_signature__ is None  # the types are not callable


@pytest.mark.parametrize("cls", [Quarmel, LogQuarmel, LevelQuarmel])
def test_type_flags_heap_type_not_immutable_not_base_not_gc(cls):
    flags = cls.__flags__
    assert flags & Py_TPFLAGS_HEAPTYPE
    assert not flags & Py_TPFLAGS_IMMUTABLETYPE
    assert not flags & Py_TPFLAGS_BASETYPE
    assert not flags & Py_TPFLAGS_HAVE_GC


@pytest.mark.parametrize("cls", [Quarmel, LogQuarmel, LevelQuarmel])
@pytest.mark.parametrize("args", [(), (1.0,), ("m",)])
def test_calling_the_type_raises_type_error(cls, args):
    with pytest.raises(TypeError):
        cls(*args)


@pytest.mark.parametrize("cls", [Quarmel, LogQuarmel, LevelQuarmel])
def test_python_subclass_raises_type_error(cls):
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("cls", [Quarmel, LogQuarmel])
def test_class_attributes_can_be_set_on_the_ordinary_heap_type(cls):
    cls.test_marker_attribute = 42
    try:
        assert cls.test_marker_attribute == 42
    finally:
        del cls.test_marker_attribute


@pytest.mark.parametrize("obj", some_instances(), ids=repr)
def test_instances_have_no_dict_and_no_weak_references(obj):
    assert type(obj).__dictoffset__ == 0
    assert type(obj).__weakrefoffset__ == 0
    with pytest.raises(AttributeError):
        obj.__dict__
    with pytest.raises(AttributeError):
        obj.anything = 1
    with pytest.raises(TypeError):
        weakref.ref(obj)


@pytest.mark.parametrize("obj", some_instances(), ids=repr)
def test_instances_are_unhashable(obj):
    assert type(obj).__hash__ is None
    with pytest.raises(TypeError):
        hash(obj)
    with pytest.raises(TypeError):
        {obj}
    with pytest.raises(TypeError):
        {obj: 1}


@pytest.mark.parametrize("obj", some_instances(), ids=repr)
def test_a_quarmel_is_false_only_at_zero_and_a_log_quarmel_always_true(obj):
    if isinstance(obj, Quarmel):
        assert bool(obj) is (obj.as_number() != 0)
        assert hasattr(type(obj), "__bool__")
    else:
        assert bool(obj) is True  # 0 dB stands for the ratio 1
        assert not hasattr(type(obj), "__bool__")


@pytest.mark.parametrize("obj", some_instances(), ids=repr)
def test_instances_are_not_tracked_by_the_cyclic_collector(obj):
    assert gc.is_tracked(obj) is False


@pytest.mark.parametrize("cls", [Quarmel, LogQuarmel])
@pytest.mark.parametrize(
    "absent",
    ["__new__", "__init__", "__index__", "__floordiv__", "__mod__", "__divmod__", "__matmul__",
     "__invert__", "__and__", "__or__", "__xor__", "__lshift__", "__rshift__", "__iadd__",
     "__isub__", "__imul__", "__itruediv__", "__ipow__"],
)
def test_unfilled_slots_are_absent_from_the_type(cls, absent):
    assert absent not in vars(cls)


def test_instances_come_back_as_exactly_the_registered_types():
    q = Quarmel.unit("m")
    assert type(q) is Quarmel
    assert type(q + q) is Quarmel and type(Quarmel.empty()) is Quarmel
    assert type(Quarmel.constant("c")) is Quarmel
    assert type(LogQuarmel.unit("dB")) is LogQuarmel


def test_interpreter_messages_show_the_full_type_name():
    with pytest.raises(TypeError) as info:
        Quarmel.unit("m") - None
    assert str(info.value) == "unsupported operand type(s) for -: 'quarmel.Quarmel' and 'NoneType'"
    with pytest.raises(TypeError) as info:
        None - LogQuarmel.unit("dB")
    assert str(info.value) == (
        "unsupported operand type(s) for -: 'NoneType' and 'quarmel.LogQuarmel'")


def test_no_index_so_a_quantity_is_not_an_integer_index():
    with pytest.raises(TypeError):
        operator.index(Quarmel.empty())
    with pytest.raises(TypeError):
        [1, 2][Quarmel.empty() * 0]


# -- zero-filled instances ----------------------------------------------------------------------

# The types are mutable, so `__new__` can be given to them; object.__new__ then makes an
# instance without any of the library's constructors. It must read as 0 in the empty unit
# (Quarmel), or 0 bels (LogQuarmel), in every expression. Deleting the given `__new__`
# restores the refusal. Each class runs apart, in a fresh interpreter.
ZERO_FILLED_SCRIPT = """
import copy, json, math, pickle, sys
from helpers import exact_outcome
from quarmel import LogQuarmel, Quarmel

cls = {"Quarmel": Quarmel, "LogQuarmel": LogQuarmel}[sys.argv[1]]
reference = {"Quarmel": lambda: Quarmel.empty() * 0.0,
             "LogQuarmel": lambda: LogQuarmel.unit("B") * 0.0}[sys.argv[1]]
unsafe = exact_outcome(lambda: object.__new__(cls))
cls.__new__ = staticmethod(lambda c: object.__new__(c))

def outcome(expression, make):
    names = dict(globals(), x=make())  # fresh each time: an expression may change it
    seen = exact_outcome(lambda: eval(expression, names))
    assert seen[:2] != ["raised", "NameError"], (expression, seen)  # a slip in the table
    return seen

results = {e: [outcome(e, lambda: object.__new__(cls)), outcome(e, reference)]
           for e in json.loads(sys.argv[2])}
del cls.__new__
restored = [exact_outcome(cls), exact_outcome(lambda: object.__new__(cls))]
json.dump({"unsafe": unsafe, "results": results, "restored": restored}, sys.stdout)
"""

ZERO_QUARMEL_EXPRESSIONS = [
    "str(x)", "repr(x)", "x.latex()", "x.descriptive()", "format(x)", "format(x, '.3f')",
    "format(x, '>14')", "f'{x:e}'", "float(x)", "int(x)", "bool(x)", "round(x)", "round(x, 2)",
    "x.round_sfig(3)", "x.as_unit('')", "x.as_unit(Quarmel.empty())", "x.as_unit('m')",
    "x.as_number()", "x.as_number('')", "x.as_number(scale=True)", "x.as_number('m')",
    "x.as_unitless()", "x.as_base_units()", "x.simplify()", "(x.simplify_inplace(), x)",
    "x.exp()", "x.log()", "x.log10()", "x.__exp__()", "x.__log__()", "x.__log10__()",
    "x + x", "x + 1", "2 + x", "x + Quarmel.unit('m')", "x - x", "1 - x", "-x", "+x", "abs(x)",
    "x * x", "x * 3", "3 * x", "x * Quarmel.unit('m')", "Quarmel.unit('ft') * x",
    "x / x", "x / 2", "2 / x", "Quarmel.unit('s') / x", "x.__div__(2)", "x.__rdiv__(2)",
    "x ** 2", "x ** 0.5", "x ** -1", "x ** x", "2 ** x", "Quarmel.unit('m') ** x",
    "x == x", "x == 0", "x != 0", "x < 1", "x <= 0", "x > -1", "x >= 0", "x == Quarmel.empty()",
    "x == Quarmel.unit('m')", "x < Quarmel.unit('m')",
    "LogQuarmel.unit('dB') * x", "x * LogQuarmel.unit('dB')",
    "(Quarmel.empty() * 5).as_unit(x)", "Quarmel.unit('m').as_number(x)",
    "Quarmel.custom('zed', 'zd', x)", "Quarmel.custom('zed', 'zd', x) * Quarmel.unit('m')",
    "x.__reduce__()", "pickle.dumps(x, 2)", "pickle.dumps(x, 5)",
    "pickle.loads(pickle.dumps(x))", "copy.copy(x)", "copy.deepcopy(x)",
]


@pytest.fixture(scope="module")
def zero_filled_quarmel():
    return run_python_json(ZERO_FILLED_SCRIPT, "Quarmel", json.dumps(ZERO_QUARMEL_EXPRESSIONS))


def test_object_new_refuses_a_type_without_new(zero_filled_quarmel):
    outcome = zero_filled_quarmel["unsafe"]
    assert outcome[:2] == ["raised", "TypeError"]
    assert "is not safe" in outcome[2]


@pytest.mark.parametrize("expression", ZERO_QUARMEL_EXPRESSIONS)
def test_zero_filled_quarmel_behaves_as_zero_in_the_empty_unit(zero_filled_quarmel, expression):
    zero_filled, zero = zero_filled_quarmel["results"][expression]
    assert zero_filled == zero


# A zero-filled log quantity is 0 bels: the same numbers, texts and pickle.
ZERO_LOG_EXPRESSIONS = [
    "x.as_number()", "x.as_unitless()", "float(x)", "round(x)", "round(x, 2)", "abs(x)",
    "x.exp()", "x.log()", "x.log10()", "x ** 2", "(x * 3).as_number()", "(-x).as_number()",
    "(x + x).as_number()", "(x - x).as_number()", "(x / 4).as_number()", "x == x", "x < x",
    "x * Quarmel.unit('m')", "Quarmel.unit('m') * x", "x.round_sfig(3)",
    "str(x)", "repr(x)", "format(x, '.3f')", "str(x + x)", "str(-x)", "str(x * 2)",
    "str(x / 4)", "x + LogQuarmel.unit('dB')", "x.as_unit('dB')", "x.__reduce__()",
    "pickle.loads(pickle.dumps(x))", "copy.copy(x)",
]


@pytest.fixture(scope="module")
def zero_filled_log():
    return run_python_json(ZERO_FILLED_SCRIPT, "LogQuarmel", json.dumps(ZERO_LOG_EXPRESSIONS))


@pytest.mark.parametrize("expression", ZERO_LOG_EXPRESSIONS)
def test_zero_filled_log_quarmel_behaves_as_zero_bels(zero_filled_log, expression):
    zero_filled, zero_bels = zero_filled_log["results"][expression]
    assert zero_filled == zero_bels


@pytest.mark.parametrize("name", ["Quarmel", "LogQuarmel"])
def test_deleting_a_given_new_restores_the_refusal(zero_filled_quarmel, zero_filled_log, name):
    outcomes = {"Quarmel": zero_filled_quarmel, "LogQuarmel": zero_filled_log}[name]
    called, object_new = outcomes["restored"]
    assert called == ["raised", "TypeError", f"cannot create 'quarmel.{name}' instances"]
    assert object_new[:2] == ["raised", "TypeError"]


# -- method tables and signatures ----------------------------------------------------------------

# The run of methods both classes have, with the same text signatures, in table order.
SHARED_METHODS = [
    ("__div__", "instance", "($self, other)"),
    ("__rdiv__", "instance", "($self, other)"),
    ("__round__", "instance", "($self, ndigits=None)"),
    ("__exp__", "instance", "($self)"),
    ("exp", "instance", "($self)"),
    ("__log__", "instance", "($self)"),
    ("log", "instance", "($self)"),
    ("__log10__", "instance", "($self)"),
    ("log10", "instance", "($self)"),
]

QUARMEL_METHODS = [
    ("unit", "class", "($cls, unit_name_or_symbol)"),
    ("constant", "class", "($cls, constant_name)"),
    ("parse", "class", "($cls, text)"),
    ("empty", "class", "($cls)"),
    ("custom", "class", "($cls, name, abbr, definition)"),
    ("define", "class", "($cls, name, abbr, definition)"),
    ("as_unit", "instance", "($self, other)"),
    ("is_compatible", "instance", "($self, other)"),
    ("as_number", "instance", "($self, other=None, scale=False)"),
    ("as_unitless", "instance", "($self)"),
    ("as_base_units", "instance", "($self)"),
    ("to_compact", "instance", "($self)"),
    ("round_sfig", "instance", "($self, n_sig_figs)"),
    ("simplify", "instance", "($self)"),
    ("simplify_inplace", "instance", "($self)"),
    *SHARED_METHODS,
    ("descriptive", "instance", "($self)"),
    ("latex", "instance", "($self)"),
]

LOG_QUARMEL_METHODS = [
    ("unit", "class", "($cls, unit_name_or_symbol)"),
    ("as_unit", "instance", "($self, other)"),
    ("as_number", "instance", "($self, other=None)"),
    ("as_unitless", "instance", "($self)"),
    ("round_sfig", "instance", "($self, n_sig_figs)"),
    *SHARED_METHODS,
]

ALL_METHODS = ([(Quarmel, *m) for m in QUARMEL_METHODS]
               + [(LogQuarmel, *m) for m in LOG_QUARMEL_METHODS])


def expected_signature_text(kind, text_signature):
    """What inspect reports for the attribute of the class: the bound $cls disappears, $self
    becomes a positional-only self."""
    params = [p.strip() for p in text_signature[1:-1].split(",")]
    if kind == "class":
        params = params[1:]
    else:
        params[0:1] = ["self", "/"]
    return "(" + ", ".join(params) + ")"


def bound_signature_text(text_signature):
    params = [p.strip() for p in text_signature[1:-1].split(",")][1:]
    return "(" + ", ".join(params) + ")"


@pytest.mark.parametrize("cls, name, kind, text_signature", ALL_METHODS,
                         ids=[f"{c.__name__}.{n}" for c, n, _, _ in ALL_METHODS])
def test_method_text_signature_and_a_description_below_it(cls, name, kind, text_signature):
    method = getattr(cls, name)
    assert method.__text_signature__ == text_signature
    assert method.__doc__ and not method.__doc__.startswith(name + "(")
    assert str(inspect.signature(method)) == expected_signature_text(kind, text_signature)
    instance = Quarmel.unit("m") if cls is Quarmel else LogQuarmel.unit("dB")
    if (cls, name) == (Quarmel, "unit"):
        return  # read from an instance, `unit` is the quantity's unit
    assert str(inspect.signature(getattr(instance, name))) == bound_signature_text(text_signature)


@pytest.mark.parametrize("cls, name, kind, text_signature", ALL_METHODS,
                         ids=[f"{c.__name__}.{n}" for c, n, _, _ in ALL_METHODS])
def test_method_kind_class_or_instance(cls, name, kind, text_signature):
    descriptor = vars(cls)[name]
    if (cls, name) == (Quarmel, "unit"):
        # An attribute that gives the class method, bound once to the class, on the class,
        # and the quantity's unit on an instance.
        assert type(descriptor).__name__ == "unit_attribute"
        assert Quarmel.unit.__self__ is Quarmel
        assert Quarmel.unit is Quarmel.unit
        assert type(Quarmel.unit).__name__ == "builtin_function_or_method"
        assert type(Quarmel.unit("m").unit) is Quarmel
    elif kind == "class":
        # Stored already bound to the class (which cannot be subclassed): read from the
        # class or from an instance, it is that one object.
        assert type(descriptor).__name__ == "builtin_function_or_method"
        assert descriptor.__self__ is cls
        assert getattr(cls, name) is descriptor
        instance = Quarmel.unit("m") if cls is Quarmel else LogQuarmel.unit("dB")
        assert getattr(instance, name) is descriptor
    else:
        assert type(descriptor).__name__ == "method_descriptor"


CLASS_METHOD_NAMES = [(Quarmel, "unit"), (Quarmel, "constant"), (Quarmel, "parse"),
                      (Quarmel, "empty"), (Quarmel, "custom"), (Quarmel, "define"),
                      (Quarmel, "_reconstruct"),
                      (LogQuarmel, "unit")]


@pytest.mark.parametrize("cls", [Quarmel, LogQuarmel])
def test_no_class_method_is_left_as_a_descriptor(cls):
    bound = [name for name, value in vars(cls).items()
             if type(value).__name__ == "builtin_function_or_method"
             or (type(value).__name__ == "unit_attribute"
                 and type(getattr(cls, name)).__name__ == "builtin_function_or_method")]
    assert sorted(bound) == sorted(name for c, name in CLASS_METHOD_NAMES if c is cls)
    assert not [name for name, value in vars(cls).items()
                if type(value).__name__ == "classmethod_descriptor"]


@pytest.mark.parametrize("cls, name", CLASS_METHOD_NAMES,
                         ids=[f"{c.__name__}.{n}" for c, n in CLASS_METHOD_NAMES])
def test_class_method_keeps_what_a_bound_class_method_shows(cls, name):
    method = getattr(cls, name)
    assert method.__name__ == name
    assert method.__qualname__ == f"{cls.__name__}.{name}"
    assert method.__module__ is None
    assert method.__text_signature__.startswith("($cls")
    # Pickled by name, as before: getattr(cls, name).
    assert method.__reduce__() == (getattr, (cls, name))


# Quarmel's `unit` is no such call: read from an instance it is the quantity's unit.
INSTANCE_CALLS = [
    (lambda k: k.parse("km/hr"), "Quarmel"),
    (lambda k: k.parse(text="3 kg.m2/s2"), "Quarmel"),
    (lambda k: k.constant("c"), "Quarmel"),
    (lambda k: k.empty(), "Quarmel"),
    (lambda k: k.custom("smoot", "smt", k.parse("1.7018 m")), "Quarmel"),
    (lambda k: k.unit("dB"), "LogQuarmel"),
]


@pytest.mark.parametrize("call, owner", INSTANCE_CALLS)
def test_class_method_called_on_an_instance_answers_as_on_the_class(call, owner):
    cls = Quarmel if owner == "Quarmel" else LogQuarmel
    instance = 5 * cls.unit("m" if cls is Quarmel else "dB")
    from_class, from_instance = call(cls), call(instance)
    assert type(from_instance) is cls
    assert str(from_instance) == str(from_class)
    assert from_instance.as_number() == from_class.as_number()


@pytest.mark.parametrize("cls, table",
                         [(Quarmel, QUARMEL_METHODS), (LogQuarmel, LOG_QUARMEL_METHODS)])
def test_methods_appear_in_method_table_order(cls, table):
    names = [name for name, _, _ in table]
    assert [k for k in vars(cls) if k in names] == names


def test_as_number_signature_has_other_and_scale_with_defaults():
    sig = inspect.signature(Quarmel.unit("m").as_number)
    params = list(sig.parameters.values())
    assert [p.name for p in params] == ["other", "scale"]
    assert params[0].default is None and params[1].default is False


# -- arity and keyword errors ---------------------------------------------------------------------

def m():
    return Quarmel.unit("m")


def db():
    return LogQuarmel.unit("dB")


ARITY_CASES = [
    (lambda: Quarmel.unit(),
     "Quarmel.unit() missing 1 required positional argument: 'unit_name_or_symbol'"),
    (lambda: Quarmel.constant(),
     "Quarmel.constant() missing 1 required positional argument: 'constant_name'"),
    (lambda: Quarmel.custom(),
     "Quarmel.custom() missing 3 required positional arguments: 'name', 'abbr' and 'definition'"),
    (lambda: Quarmel.custom("smoot"),
     "Quarmel.custom() missing 2 required positional arguments: 'abbr' and 'definition'"),
    (lambda: Quarmel.custom(abbr="smt"),
     "Quarmel.custom() missing 2 required positional arguments: 'name' and 'definition'"),
    (lambda: Quarmel.custom(name="smoot", definition=1),
     "Quarmel.custom() missing 1 required positional argument: 'abbr'"),
    (lambda: m().as_unit(),
     "Quarmel.as_unit() missing 1 required positional argument: 'other'"),
    (lambda: m().round_sfig(),
     "Quarmel.round_sfig() missing 1 required positional argument: 'n_sig_figs'"),
    (lambda: m().__div__(),
     "Quarmel.__div__() missing 1 required positional argument: 'other'"),
    (lambda: m().__rdiv__(),
     "Quarmel.__rdiv__() missing 1 required positional argument: 'other'"),
    (lambda: LogQuarmel.unit(),
     "LogQuarmel.unit() missing 1 required positional argument: 'unit_name_or_symbol'"),
    (lambda: db().as_unit(),
     "LogQuarmel.as_unit() missing 1 required positional argument: 'other'"),
    (lambda: Quarmel.unit(unit="m"),
     "Quarmel.unit() got an unexpected keyword argument 'unit'"),
    (lambda: Quarmel.unit("m", name="m"),
     "Quarmel.unit() got an unexpected keyword argument 'name'"),
    (lambda: m().as_number(other="km", Scale=True),
     "Quarmel.as_number() got an unexpected keyword argument 'Scale'"),
    (lambda: m().__round__(n_sig_figs=2),
     "Quarmel.__round__() got an unexpected keyword argument 'n_sig_figs'"),
    (lambda: db().as_number(scale=True),
     "LogQuarmel.as_number() got an unexpected keyword argument 'scale'"),
    (lambda: Quarmel.unit("m", unit_name_or_symbol="m"),
     "Quarmel.unit() got multiple values for argument 'unit_name_or_symbol'"),
    (lambda: Quarmel.custom("a", "b", 1, abbr="c"),
     "Quarmel.custom() got multiple values for argument 'abbr'"),
    (lambda: m().as_number("km", other="km"),
     "Quarmel.as_number() got multiple values for argument 'other'"),
    (lambda: m().round_sfig(2, n_sig_figs=2),
     "Quarmel.round_sfig() got multiple values for argument 'n_sig_figs'"),
    (lambda: Quarmel.unit("m", "s"),
     "Quarmel.unit() takes 1 positional arguments but 2 were given"),
    (lambda: Quarmel.custom("a", "b", 1, 2),
     "Quarmel.custom() takes 3 positional arguments but 4 were given"),
    (lambda: m().as_unit("m", "s", "kg"),
     "Quarmel.as_unit() takes 1 positional arguments but 3 were given"),
    (lambda: m().as_number("km", True, 3),
     "Quarmel.as_number() takes from 0 to 2 positional arguments but 3 were given"),
    (lambda: m().__round__(1, 2),
     "Quarmel.__round__() takes from 0 to 1 positional arguments but 2 were given"),
    (lambda: db().as_number(db(), db()),
     "LogQuarmel.as_number() takes from 0 to 1 positional arguments but 2 were given"),
    (lambda: db().round_sfig(1, 2),
     "LogQuarmel.round_sfig() takes 1 positional arguments but 2 were given"),
]


@pytest.mark.parametrize("call, message", ARITY_CASES, ids=[c[1] for c in ARITY_CASES])
def test_arity_and_keyword_errors_have_exact_messages(call, message):
    raises_exactly(TypeError, message, call)


def test_arity_errors_come_before_argument_conversion():
    # 5 is not a text, but the missing parameters are reported first.
    raises_exactly(
        TypeError,
        "Quarmel.custom() missing 2 required positional arguments: 'abbr' and 'definition'",
        Quarmel.custom, 5)
    raises_exactly(TypeError, "Quarmel.as_unit() got an unexpected keyword argument 'x'",
                   lambda: m().as_unit(None, x=1))


@pytest.mark.parametrize("call", [
    lambda: Quarmel.empty(1),
    lambda: m().as_unitless(1),
    lambda: m().simplify("m"),
    lambda: m().latex(1),
    lambda: m().exp(1),
    lambda: db().as_unitless(1),
])
def test_no_argument_methods_reject_arguments(call):
    with pytest.raises(TypeError):
        call()


# -- argument conversion --------------------------------------------------------------------------

CONVERSION_CASES = [
    (lambda: Quarmel.unit(5), TypeError, "'int' object is not an instance of 'str'",
     "unit_name_or_symbol"),
    (lambda: Quarmel.unit(b"m"), TypeError, "'bytes' object is not an instance of 'str'",
     "unit_name_or_symbol"),
    (lambda: Quarmel.unit(None), TypeError, "'NoneType' object is not an instance of 'str'",
     "unit_name_or_symbol"),
    (lambda: Quarmel.constant(1.5), TypeError, "'float' object is not an instance of 'str'",
     "constant_name"),
    (lambda: LogQuarmel.unit(["dB"]), TypeError, "'list' object is not an instance of 'str'",
     "unit_name_or_symbol"),
    (lambda: Quarmel.custom(1, 2, [3]), TypeError, "'int' object is not an instance of 'str'",
     "name"),
    (lambda: Quarmel.custom("a", 2, [3]), TypeError, "'int' object is not an instance of 'str'",
     "abbr"),
    (lambda: Quarmel.custom("a", "b", [3]), TypeError, "[3] cannot be coerced into a unit",
     "definition"),
    (lambda: m().round_sfig(2.0), TypeError, None, "n_sig_figs"),
    (lambda: m().round_sfig("2"), TypeError, None, "n_sig_figs"),
    (lambda: m().round_sfig(2**31), OverflowError, None, "n_sig_figs"),
    (lambda: m().round_sfig(-2**31 - 1), OverflowError, None, "n_sig_figs"),
    (lambda: round(m(), 2**31), OverflowError, None, "ndigits"),
    (lambda: round(m(), -2**31 - 1), OverflowError, None, "ndigits"),
    (lambda: round(m(), 1.5), TypeError, None, "ndigits"),
    (lambda: m().__round__(ndigits=2**40), OverflowError, None, "ndigits"),
    (lambda: db().round_sfig(2**31), OverflowError, None, "n_sig_figs"),
    (lambda: round(db(), 2**31), OverflowError, None, "ndigits"),
    (lambda: db().as_unit(2.0), TypeError, "'float' object is not an instance of 'LogQuarmel'",
     "other"),
    (lambda: db().as_number("dB"), TypeError, "'str' object is not an instance of 'LogQuarmel'",
     "other"),
    (lambda: m().as_unit(None), TypeError, "None cannot be coerced into a unit", "other"),
    (lambda: m().as_number(None, scale=1), TypeError, None, "scale"),
]


@pytest.mark.parametrize("call, exc_type, message, param", CONVERSION_CASES,
                         ids=[f"{c[3]}-{i}" for i, c in enumerate(CONVERSION_CASES)])
def test_conversion_failure_carries_a_note_naming_the_parameter(call, exc_type, message, param):
    exc = raises_exactly(exc_type, message, call)
    assert notes_of(exc) == [f"while processing '{param}'"]


@pytest.mark.parametrize("call, param", [
    (lambda: Quarmel.unit("m\ud800"), "unit_name_or_symbol"),
    (lambda: Quarmel.constant("\udcff"), "constant_name"),
    (lambda: Quarmel.custom("a\ud800", "b", 1), "name"),
    (lambda: LogQuarmel.unit("\ud800"), "unit_name_or_symbol"),
])
def test_text_that_does_not_encode_raises_the_encoding_error_with_a_note(call, param):
    with pytest.raises(UnicodeEncodeError) as info:
        call()
    assert notes_of(info.value) == [f"while processing '{param}'"]


def test_str_subclass_is_accepted_as_text():
    class Text(str):
        pass

    assert str(Quarmel.unit(Text("km"))) == "1 [km]"
    assert float(Quarmel.constant(Text("c"))) == 299792458.0


def test_keyword_call_equals_positional_call():
    by_keyword = Quarmel.unit(unit_name_or_symbol="m")
    by_position = Quarmel.unit("m")
    assert float(by_keyword) == float(by_position) == 1.0
    assert by_keyword.descriptive() == by_position.descriptive() == "1 [meter]"

    k = Quarmel.custom(definition=qty(1.702, "m"), abbr="smt", name="smoot")
    p = Quarmel.custom("smoot", "smt", qty(1.702, "m"))
    assert k.descriptive() == p.descriptive() == "1 [smoot]"
    assert k.as_number("m") == p.as_number("m") == 1.702

    q = qty(1500, "m")
    assert q.as_number(scale=True, other=qty(0.5, "km")) == q.as_number(qty(0.5, "km"), True) == 3.0
    assert str(q.as_unit(other="km")) == str(q.as_unit("km")) == "1.5 [km]"
    assert float(qty(12345.6, "m").round_sfig(n_sig_figs=3)) == 12300.0
    assert float(qty(1.2345, "m").__round__(ndigits=2)) == 1.23
    assert float(Quarmel.constant(constant_name="c")) == 299792458.0
    assert str(LogQuarmel.unit(unit_name_or_symbol="dB")) == "1 [dB]"


def test_bool_is_accepted_as_a_32_bit_integer():
    q = qty(12345.6, "m")
    assert float(q.round_sfig(True)) == float(q.round_sfig(1)) == 10000.0
    assert float(round(qty(2.5, "m"), False)) == float(round(qty(2.5, "m"), 0)) == 3.0
    assert float(round(qty(1.25, "m"), True)) == 1.3


def test_32_bit_integer_limits_are_accepted_and_give_nan():
    # 10 raised to such powers overflows to infinity (or its reciprocal to zero), so the
    # rounding arithmetic ends in NaN; the arguments themselves are valid.
    q = qty(1.0, "m")
    for n in (2**31 - 1, -2**31):
        assert math.isnan(float(q.round_sfig(n)))
        assert math.isnan(float(round(q, n)))
