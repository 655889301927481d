"""help() on the two classes: every method keeps the text signature it always had and explains
itself below it, and every example in a docstring runs as shown."""

import doctest
import inspect
import pydoc
import re

import pytest

import quarmel

from quarmel import LevelQuarmel, LogQuarmel, Quarmel

# The signatures as they were before the methods had any description: (name, text signature,
# inspect's signature on the class, inspect's signature on an instance), in table order.
# Read from an instance, `unit` is the quantity's unit (None: no signature there).
QUARMEL_SIGNATURES = [
    ('unit', '($cls, unit_name_or_symbol)', '(unit_name_or_symbol)', None),
    ('constant', '($cls, constant_name)', '(constant_name)', '(constant_name)'),
    ('parse', '($cls, text)', '(text)', '(text)'),
    ('empty', '($cls)', '()', '()'),
    ('custom', '($cls, name, abbr, definition)', '(name, abbr, definition)',
     '(name, abbr, definition)'),
    ('define', '($cls, name, abbr, definition)', '(name, abbr, definition)',
     '(name, abbr, definition)'),
    ('as_unit', '($self, other)', '(self, /, other)', '(other)'),
    ('is_compatible', '($self, other)', '(self, /, other)', '(other)'),
    ('as_number', '($self, other=None, scale=False)', '(self, /, other=None, scale=False)',
     '(other=None, scale=False)'),
    ('as_unitless', '($self)', '(self, /)', '()'),
    ('as_base_units', '($self)', '(self, /)', '()'),
    ('to_compact', '($self)', '(self, /)', '()'),
    ('round_sfig', '($self, n_sig_figs)', '(self, /, n_sig_figs)', '(n_sig_figs)'),
    ('simplify', '($self)', '(self, /)', '()'),
    ('simplify_inplace', '($self)', '(self, /)', '()'),
    ('__div__', '($self, other)', '(self, /, other)', '(other)'),
    ('__rdiv__', '($self, other)', '(self, /, other)', '(other)'),
    ('__round__', '($self, ndigits=None)', '(self, /, ndigits=None)', '(ndigits=None)'),
    ('__exp__', '($self)', '(self, /)', '()'),
    ('exp', '($self)', '(self, /)', '()'),
    ('__log__', '($self)', '(self, /)', '()'),
    ('log', '($self)', '(self, /)', '()'),
    ('__log10__', '($self)', '(self, /)', '()'),
    ('log10', '($self)', '(self, /)', '()'),
    ('descriptive', '($self)', '(self, /)', '()'),
    ('latex', '($self)', '(self, /)', '()'),
    ('__format__', '($self, format_spec)', '(self, /, format_spec)', '(format_spec)'),
    ('__reduce__', '($self)', '(self, /)', '()'),
    ('__copy__', '($self)', '(self, /)', '()'),
    ('__deepcopy__', '($self, memo)', '(self, /, memo)', '(memo)'),
    ('_reconstruct', '($cls, state)', '(state)', '(state)'),
    ('__array_ufunc__', '($self, ufunc, method, *inputs, **kwargs)',
     '(self, /, ufunc, method, *inputs, **kwargs)', '(ufunc, method, *inputs, **kwargs)'),
    ('__array_function__', '($self, func, types, args, kwargs)',
     '(self, /, func, types, args, kwargs)', '(func, types, args, kwargs)'),
]
LOG_QUARMEL_SIGNATURES = [
    ('unit', '($cls, unit_name_or_symbol)', '(unit_name_or_symbol)',
     '(unit_name_or_symbol)'),
    ('as_unit', '($self, other)', '(self, /, other)', '(other)'),
    ('as_number', '($self, other=None)', '(self, /, other=None)', '(other=None)'),
    ('as_unitless', '($self)', '(self, /)', '()'),
    ('round_sfig', '($self, n_sig_figs)', '(self, /, n_sig_figs)', '(n_sig_figs)'),
    ('__div__', '($self, other)', '(self, /, other)', '(other)'),
    ('__rdiv__', '($self, other)', '(self, /, other)', '(other)'),
    ('__round__', '($self, ndigits=None)', '(self, /, ndigits=None)', '(ndigits=None)'),
    ('__exp__', '($self)', '(self, /)', '()'),
    ('exp', '($self)', '(self, /)', '()'),
    ('__log__', '($self)', '(self, /)', '()'),
    ('log', '($self)', '(self, /)', '()'),
    ('__log10__', '($self)', '(self, /)', '()'),
    ('log10', '($self)', '(self, /)', '()'),
    ('__format__', '($self, format_spec)', '(self, /, format_spec)', '(format_spec)'),
    ('__reduce__', '($self)', '(self, /)', '()'),
    ('__copy__', '($self)', '(self, /)', '()'),
    ('__deepcopy__', '($self, memo)', '(self, /, memo)', '(memo)'),
]

LEVEL_QUARMEL_SIGNATURES = [
    ('unit', '($cls, reference)', '(reference)', '(reference)'),
    ('from_quantity', '($cls, quantity, reference)', '(quantity, reference)',
     '(quantity, reference)'),
    ('as_quantity', '($self)', '(self, /)', '()'),
    ('as_level', '($self, reference)', '(self, /, reference)', '(reference)'),
    ('as_number', '($self, reference=None)', '(self, /, reference=None)', '(reference=None)'),
    ('latex', '($self)', '(self, /)', '()'),
    ('__format__', '($self, format_spec)', '(self, /, format_spec)', '(format_spec)'),
    ('__reduce__', '($self)', '(self, /)', '()'),
    ('__copy__', '($self)', '(self, /)', '()'),
    ('__deepcopy__', '($self, memo)', '(self, /, memo)', '(memo)'),
]

SIGNATURES = ([(Quarmel, *row) for row in QUARMEL_SIGNATURES]
              + [(LogQuarmel, *row) for row in LOG_QUARMEL_SIGNATURES]
              + [(LevelQuarmel, *row) for row in LEVEL_QUARMEL_SIGNATURES])
SIGNATURE_IDS = [f"{cls.__name__}.{row[0]}" for cls, *row in SIGNATURES]
PUBLIC = [(cls, name, text) for cls, name, text, _, _ in SIGNATURES
          if not (name.startswith("_") and not name.endswith("__"))]
PUBLIC_IDS = [f"{cls.__name__}.{name}" for cls, name, _ in PUBLIC]
SLOT_WRAPPER = type(object.__dict__["__str__"])


def instance_of(cls):
    if cls is LevelQuarmel:
        return LevelQuarmel.unit("dBm")
    return Quarmel.unit("m") if cls is Quarmel else LogQuarmel.unit("dB")


def parameters(text_signature):
    """The parameter names of a text signature, without $self or $cls and without defaults."""
    return [p.split("=")[0].strip() for p in text_signature[1:-1].split(",")[1:]]


def run_examples(doc, name):
    """Runs the >>> lines of one docstring with the classes at hand; returns the results."""
    test = doctest.DocTestParser().get_doctest(
        doc, {"Quarmel": Quarmel, "LogQuarmel": LogQuarmel, "QuarmelArray": quarmel.QuarmelArray,
              "LevelQuarmel": LevelQuarmel},
        name, None, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.REPORT_NDIFF)
    runner.run(test)
    return runner.summarize(verbose=False)


@pytest.mark.parametrize("cls, name, text, on_class, on_instance", SIGNATURES, ids=SIGNATURE_IDS)
def test_signatures_are_unchanged_by_the_descriptions(cls, name, text, on_class, on_instance):
    method = getattr(cls, name)
    assert method.__text_signature__ == text
    assert str(inspect.signature(method)) == on_class
    if on_instance is not None:
        assert str(inspect.signature(getattr(instance_of(cls), name))) == on_instance
    # The description follows the signature; none of the signature leaks into it.
    assert method.__doc__.strip()
    assert not method.__doc__.startswith(name + "(")
    assert "--" not in method.__doc__.splitlines()[0]


@pytest.mark.parametrize("cls, table", [(Quarmel, QUARMEL_SIGNATURES),
                                        (LogQuarmel, LOG_QUARMEL_SIGNATURES),
                                        (LevelQuarmel, LEVEL_QUARMEL_SIGNATURES)])
def test_the_table_lists_every_method_of_the_class(cls, table):
    # Read through the class, as a user reads them: `unit` is stored as an attribute that
    # gives the class method there.
    methods = [k for k, v in vars(cls).items()
               if callable(getattr(cls, k)) and type(v) is not SLOT_WRAPPER]
    assert sorted(methods) == sorted(name for name, *_ in table)


@pytest.mark.parametrize("cls, name, text", PUBLIC, ids=PUBLIC_IDS)
def test_public_method_says_what_it_takes_returns_and_raises(cls, name, text):
    doc = getattr(cls, name).__doc__
    summary = doc.splitlines()[0]
    assert summary.endswith(".") and len(summary) > 10
    for param in parameters(text):
        assert re.search(rf"^Args:$(\n {{4}}.*)*\n {{4}}{re.escape(param)}: ", doc, re.M), param
    assert re.search(r"^Returns:\n {4}\S", doc, re.M)
    assert re.search(r"^Raises:\n {4}\S", doc, re.M)
    assert re.search(r"^Example:\n {4}>>> ", doc, re.M)


@pytest.mark.parametrize("cls, name, text", PUBLIC, ids=PUBLIC_IDS)
def test_docstring_examples_run_as_shown(cls, name, text):
    if name in ("__array_ufunc__", "__array_function__"):
        pytest.importorskip("numpy")  # NumPy's protocol: its examples need NumPy
    failed, attempted = run_examples(getattr(cls, name).__doc__, f"{cls.__name__}.{name}")
    assert attempted > 0
    assert failed == 0


@pytest.mark.parametrize("cls", [Quarmel, LogQuarmel, LevelQuarmel])
def test_class_docstring_explains_the_class_with_an_example_that_runs(cls):
    assert cls.__doc__.splitlines()[0].startswith("A ")
    failed, attempted = run_examples(cls.__doc__, cls.__name__)
    assert attempted > 0
    assert failed == 0


def test_the_private_reconstruction_helper_says_it_is_for_unpickling():
    doc = Quarmel._reconstruct.__doc__
    assert "unpickling" in doc and "Not meant to be called directly" in doc


def test_help_shows_the_signature_and_the_description():
    text = inspect.getdoc(Quarmel.as_unit)
    assert text.startswith("This quantity expressed in the unit of other.")
    page = pydoc.render_doc(Quarmel.as_unit, renderer=pydoc.plaintext)
    assert "as_unit(self, /, other)" in page
    assert "TypeError: the dimensions differ" in page


@pytest.mark.parametrize("name", ["value", "dimensionality", "kind"])
def test_attributes_explain_themselves_with_an_example_that_runs(name):
    doc = vars(Quarmel)[name].__doc__
    assert doc.splitlines()[0].endswith(".")
    failed, attempted = run_examples(doc, f"Quarmel.{name}")
    assert attempted > 0
    assert failed == 0


def test_help_on_the_class_lists_unit_as_the_class_method():
    page = pydoc.render_doc(Quarmel, renderer=pydoc.plaintext)
    assert "unit(unit_name_or_symbol)" in page
    assert "q.unit is that" in page
