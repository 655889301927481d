"""The comparison harness in benchmarks/ still runs: its quick mode, as a user starts it.

Only that it runs and prints every row is checked here; the figures themselves are for people
to read in the harness's full output, never asserted by a test.
"""

import pathlib
import subprocess
import sys

import pytest

HARNESS = pathlib.Path(__file__).resolve().parent.parent / "benchmarks" / "compare.py"

OPERATION_ROWS = [
    "make 'km'", "make 'kg.m2/s2'", "a * b", "a / b", "a + c (km + m)", "as_unit('m')",
    "a == c", "a < c", "str(v)", "latex(v)", "a ** 2", "round_sfig(3)", "log sum",
]


@pytest.fixture(scope="module")
def quick_run():
    return subprocess.run([sys.executable, str(HARNESS), "--quick"], capture_output=True,
                          text=True, timeout=300)


def table_rows(stdout):
    """First cells of the Markdown table rows, mapped to the rest of their cells."""
    rows = {}
    for line in stdout.splitlines():
        if line.startswith("| ") and not line.startswith("|---"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            rows.setdefault(cells[0], cells[1:])
    return rows


def test_quick_benchmark_exits_cleanly(quick_run):
    assert quick_run.returncode == 0, quick_run.stderr


@pytest.mark.parametrize("operation", OPERATION_ROWS)
def test_quick_benchmark_times_quarmel_for_each_operation(quick_run, operation):
    rows = table_rows(quick_run.stdout)
    assert operation in rows, quick_run.stdout
    float_cell, quarmel_cell = rows[operation][0], rows[operation][1]
    assert quarmel_cell != "n/a"
    float(quarmel_cell.replace(",", ""))  # a number of nanoseconds
    assert float_cell == "n/a" or float(float_cell.replace(",", "")) >= 0


@pytest.mark.parametrize("library", ["float", "quarmel"])
def test_quick_benchmark_reports_memory_per_quantity(quick_run, library):
    rows = table_rows(quick_run.stdout)
    assert library in rows, quick_run.stdout
    float(rows[library][0].replace(",", ""))  # resident growth: a number, possibly noisy
    assert float(rows[library][1].replace(",", "")) > 0  # traced bytes: every object counts


@pytest.mark.parametrize("units", ["1", "16"])
def test_quick_benchmark_reports_the_distinct_unit_series(quick_run, units):
    rows = table_rows(quick_run.stdout)
    assert units in rows, quick_run.stdout
    assert "n/a" not in rows[units]


def test_quick_benchmark_reports_the_text_length_series(quick_run):
    rows = table_rows(quick_run.stdout)
    assert '"km" x 1' in rows and '"km" x 64' in rows, quick_run.stdout


def test_quick_benchmark_states_the_targets(quick_run):
    assert "### Targets" in quick_run.stdout
    assert "a * b within 3x a float" in quick_run.stdout
