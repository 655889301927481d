"""The README's example session runs as shown, and its set-up commands install nothing
into a system interpreter."""

import doctest
import pathlib
import re
import shlex


ROOT = pathlib.Path(__file__).resolve().parent.parent
README = ROOT / "README.md"


def test_readme_example_session_prints_what_it_shows():
    result = doctest.testfile(str(README), module_relative=False, verbose=False)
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
