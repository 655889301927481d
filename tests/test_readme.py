"""The README's examples run as shown, and its set-up commands install nothing
into a system interpreter."""

import doctest
import pathlib
import re
import shlex

import pytest


ROOT = pathlib.Path(__file__).resolve().parent.parent
README = ROOT / "README.md"


# Libraries a section may show that the module does not need: its examples run where they are.
OPTIONAL = ("numpy", "pandas")
IMPORTED = re.compile(r"^>>> (?:import|from) (\w+)", re.MULTILINE)


def example_sections():
    """(heading, text) of each section of the README that holds examples. Each runs on its
    own, so that the scalar examples run even where NumPy or pandas is missing."""
    text = README.read_text(encoding="utf-8")
    parts = re.split(r"^(#{2,3} .*)\n", text, flags=re.M)
    return [(heading.lstrip("# "), body)
            for heading, body in zip(parts[1::2], parts[2::2], strict=True) if ">>> " in body]


def test_readme_shows_scalars_arrays_and_pandas():
    headings = [heading for heading, _ in example_sections()]
    assert headings == ["Scalars", "Arrays", "pandas"]


@pytest.mark.parametrize(("heading", "body"), example_sections(),
                         ids=[heading for heading, _ in example_sections()])
def test_readme_examples_print_what_they_show(heading, body):
    for library in sorted(set(IMPORTED.findall(body))):
        if library in OPTIONAL:
            pytest.importorskip(library, reason=f"the README's {heading} section shows {library}")
    test = doctest.DocTestParser().get_doctest(body, {}, f"README.md: {heading}", str(README), 0)
    runner = doctest.DocTestRunner(optionflags=doctest.REPORT_NDIFF)
    runner.run(test)
    result = runner.summarize(verbose=False)
    assert result.attempted > 0
    assert result.failed == 0


def setup_commands():
    """The lines of each fenced block in the README's set-up section."""
    text = README.read_text(encoding="utf-8")
    section = re.search(r"^## Set-up on a fresh machine\n(.*?)^## ", text, re.M | re.S)
    assert section, "the README has no set-up section"
    blocks = re.findall(r"^```sh\n(.*?)^```", section.group(1), re.M | re.S)
    return [block.splitlines() for block in blocks]


def test_readme_gives_two_one_line_set_up_commands():
    assert [len(lines) for lines in setup_commands()] == [1, 1]


def test_demo_command_installs_into_the_virtual_environment_it_makes():
    # Debian's python3 refuses `pip install` (PEP 668): the command must make a virtual
    # environment first and then run pip and the demo from it, never from python3.
    (demo,), _ = setup_commands()
    steps = [shlex.split(step) for step in demo.split("&&")]
    make, *rest = steps
    assert make[:3] == ["python3", "-m", "venv"] and len(make) == 4
    bin_dir = make[3] + "/bin/"
    assert all(step[0].startswith(bin_dir) for step in rest), steps
    assert any(step[0] == bin_dir + "pip" and step[1:] == ["install", "."] for step in rest)
    assert rest[-1] == [bin_dir + "python", "examples/demo.py"]
    assert (ROOT / "examples" / "demo.py").is_file()


def test_test_command_is_the_test_script():
    _, (test,) = setup_commands()
    assert shlex.split(test) == ["bash", "scripts/test.sh"]
