"""The README's example session runs as shown."""

import doctest
import pathlib


def test_readme_example_session_prints_what_it_shows():
    readme = pathlib.Path(__file__).resolve().parent.parent / "README.md"
    result = doctest.testfile(str(readme), module_relative=False, verbose=False)
    assert result.attempted > 0
    assert result.failed == 0
