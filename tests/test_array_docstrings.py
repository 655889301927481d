"""help() on QuarmelArray: the class, its methods and its attributes explain themselves, and every
example in their docstrings runs as shown."""

import doctest
import re

import pytest

np = pytest.importorskip("numpy", reason="QuarmelArray needs NumPy")

from quarmel import LogQuarmel, Quarmel, QuarmelArray  # noqa: E402

SLOT_WRAPPER = type(object.__dict__["__str__"])
# The methods the type defines itself (the operators' slot wrappers carry Python's texts).
METHODS = sorted(name for name, member in vars(QuarmelArray).items()
                 if callable(member) and type(member) is not SLOT_WRAPPER and name != "__new__")
PUBLIC = [name for name in METHODS if not name.startswith("_")]
ATTRIBUTES = ["value", "unit", "dimensionality", "kind", "shape", "ndim", "size", "dtype"]


def run_examples(doc, name):
    """Runs the >>> lines of one docstring with the classes at hand; returns the results."""
    names = {"Quarmel": Quarmel, "LogQuarmel": LogQuarmel, "QuarmelArray": QuarmelArray}
    test = doctest.DocTestParser().get_doctest(doc, names, name, None, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.REPORT_NDIFF)
    runner.run(test)
    return runner.summarize(verbose=False)


def parameters(text_signature):
    """The parameter names of a text signature, without $self or $cls, defaults and markers."""
    names = [p.split("=")[0].strip() for p in text_signature[1:-1].split(",")[1:]]
    return [n for n in names if n and n not in ("/", "*") and not n.startswith("*")]


def test_the_class_has_its_own_methods():
    # The table below would pass on an empty type: the conversions are always there.
    assert {"as_unit", "as_number", "__array__"} <= set(METHODS)


@pytest.mark.parametrize("name", METHODS)
def test_every_method_explains_itself_with_an_example_that_runs(name):
    doc = getattr(QuarmelArray, name).__doc__
    assert doc and doc.strip(), f"{name} has no docstring"
    assert re.search(r"^Example:\n {4}>>> ", doc, re.M), f"{name} shows no example"
    failed, attempted = run_examples(doc, f"QuarmelArray.{name}")
    assert attempted > 0
    assert failed == 0


@pytest.mark.parametrize("name", PUBLIC)
def test_public_method_says_what_it_takes_returns_and_raises(name):
    method = getattr(QuarmelArray, name)
    doc = method.__doc__
    summary = doc.splitlines()[0]
    assert summary.endswith(".") and len(summary) > 10
    for param in parameters(method.__text_signature__):
        assert re.search(rf"^Args:$(\n {{4}}.*)*\n {{4}}{param}: ", doc, re.M), param
    assert re.search(r"^Returns:\n {4}\S", doc, re.M)
    assert re.search(r"^Raises:\n {4}\S", doc, re.M)


@pytest.mark.parametrize("name", ATTRIBUTES)
def test_every_attribute_says_what_it_holds(name):
    doc = vars(QuarmelArray)[name].__doc__
    assert doc and doc.endswith(".") and len(doc) > 15, name


def test_class_docstring_explains_the_class_with_an_example_that_runs():
    assert QuarmelArray.__doc__.splitlines()[0].startswith("A ")
    assert QuarmelArray.__text_signature__ == "(values, unit=None, copy=False)"
    failed, attempted = run_examples(QuarmelArray.__doc__, "QuarmelArray")
    assert attempted > 0
    assert failed == 0
