"""The comparison harness in benchmarks/ still runs: its quick mode, as a user starts it.

Only that it runs and prints every row is checked here; the figures themselves are for people
to read in the harness's full output, never asserted by a test. (The one exception is a byte
count of NumPy's own that shows the memory measurement sees NumPy's data buffers at all.)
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


def sections(stdout):
    """The rows of each Markdown table under the heading above it: heading -> first cells
    mapped to the rest of their cells; and the text lines under each heading."""
    tables, texts, heading = {}, {}, None
    for line in stdout.splitlines():
        if line.startswith("#"):
            heading = line.lstrip("#").strip()
            tables.setdefault(heading, {})
            texts.setdefault(heading, [])
        elif heading is not None and line.startswith("| ") and not line.startswith("|---"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            tables[heading].setdefault(cells[0], cells[1:])
        elif heading is not None and line:
            texts[heading].append(line)
    return tables, texts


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


# --- the array section ----------------------------------------------------------------------

ARRAY_ROWS = ["make 'km'", "a * b", "a / b", "a + c (km + m)", "as_unit('m')", "a == c", "a < c",
              "np.sum(a)", "np.sqrt(a * a)", "a[0]", "a[1:]"]
QUICK_SIZES = ["1", "100"]


@pytest.fixture(scope="module")
def array_tables(quick_run):
    pytest.importorskip("numpy")
    tables, texts = sections(quick_run.stdout)
    assert "Arrays: targets (quarmel)" in tables, quick_run.stdout
    return tables, texts


@pytest.fixture(scope="module")
def has_array_type():
    import quarmel
    return hasattr(quarmel, "QuarmelArray")


def number(cell):
    return float(cell.replace(",", ""))


def check_quarmel_cell(cell, has_array_type):
    """A figure where the installed quarmel has arrays, n/a where it has none."""
    if has_array_type:
        assert number(cell) >= 0
    else:
        assert cell == "n/a"


@pytest.mark.parametrize("size", QUICK_SIZES)
@pytest.mark.parametrize("operation", ARRAY_ROWS)
def test_quick_array_section_times_each_operation(array_tables, has_array_type, size, operation):
    rows = array_tables[0][f"Arrays: microseconds per call, n = {size}"]
    assert operation in rows, rows
    numpy_us, quarmel_us, quarmel_ratio = rows[operation][:3]
    assert number(numpy_us) >= 0
    check_quarmel_cell(quarmel_us, has_array_type)
    if has_array_type:
        assert quarmel_ratio.endswith("x")
    else:
        assert quarmel_ratio == "n/a"


def test_quick_array_section_times_str(array_tables, has_array_type):
    rows = array_tables[0]["Arrays: microseconds per call of `str`, n = 10"]
    assert number(rows["str(a)"][0]) > 0
    check_quarmel_cell(rows["str(a)"][1], has_array_type)


def test_quick_array_section_states_each_target_at_n_1(array_tables):
    rows = array_tables[0]["Arrays: microseconds per call, n = 1"]
    for operation in ARRAY_ROWS:
        target, verdict = rows[operation][-2:]
        if operation == "a[1:]":
            assert (target, verdict) == ("-", "-")
        else:
            assert target.startswith("<= ") and verdict in ("holds", "missed", "n/a")


def test_quick_array_section_memory_sees_numpy_buffers(array_tables, has_array_type):
    rows = array_tables[0]["Arrays: peak extra bytes per element, n = 10,000"]
    # NumPy's `x < z * f`: a float64 temporary and the boolean result, both from NumPy's data
    # allocator: a method blind to those buffers would report next to nothing.
    assert number(rows["numpy"][2]) >= 9
    for cell in rows["quarmel"][0::2]:  # tracemalloc columns
        check_quarmel_cell(cell, has_array_type)


@pytest.mark.parametrize("library", ["numpy", "quarmel"])
def test_quick_array_section_reports_pickle_sizes(array_tables, has_array_type, library):
    row = array_tables[0]["Arrays: pickle size in bytes (protocol 5)"][library]
    if library == "quarmel" and not has_array_type:
        assert row == ["n/a"] * 6
        return
    assert number(row[0]) >= 8 and number(row[3]) >= 8 * 10_000


def test_quick_array_section_scaling_only_without_the_gil(array_tables):
    tables, texts = array_tables
    heading = "Arrays: free-threaded scaling"
    if getattr(sys, "_is_gil_enabled", lambda: True)():
        assert tables[heading] == {} and texts[heading][0].startswith("Skipped"), texts[heading]
    else:
        assert number(tables[heading]["numpy, n = 1"][2]) > 0


def test_arrays_only_run_without_numpy_skips_the_section():
    # As `python benchmarks/compare.py --quick --arrays` would run, with numpy unimportable.
    blocked = ("import runpy, sys; sys.modules['numpy'] = None; "
               f"sys.path.insert(0, {str(HARNESS.parent)!r}); "
               f"sys.argv = [{str(HARNESS)!r}, '--quick', '--arrays']; "
               f"runpy.run_path({str(HARNESS)!r}, run_name='__main__')")
    out = subprocess.run([sys.executable, "-c", blocked], capture_output=True, text=True,
                         timeout=120)
    assert out.returncode == 0, out.stderr
    assert "Skipped: numpy is not installed" in out.stdout
    assert "Nanoseconds per operation" not in out.stdout  # --arrays: no scalar section
