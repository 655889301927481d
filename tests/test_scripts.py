"""The shell scripts install nothing into a system interpreter and wait for the package
manager's locks."""

import pathlib
import re
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
SCRIPTS = sorted([*(ROOT / "scripts").glob("*.sh"), *(ROOT / "benchmarks").glob("*.sh"),
                  ROOT / ".ci" / "run"])
# An interpreter or pip inside a virtual environment the script made: "$venv/bin/python"
# and the like.
VENV_PYTHON = re.compile(r'"\$\{?\w+\}?/bin/python3?"')
VENV_PIP = re.compile(r'"\$\{?\w+\}?/bin/pip3?"')
# pip run as a command of its own, whatever its path.
PIP_COMMAND = re.compile(r'(?:^|[;&|(]|\bthen|\bdo)\s*(\S*pip3?"?)\s+install')
PYTHON_PIP = re.compile(r"(\S+) -m pip\b")


def pip_outside_virtual_environments(line):
    """The interpreters and pips of a line's pip runs that are not a virtual environment's."""
    pythons = [m.group(1) for m in PYTHON_PIP.finditer(line)]
    pips = [m.group(1) for m in PIP_COMMAND.finditer(line)]
    return ([p for p in pythons if not VENV_PYTHON.fullmatch(p)]
            + [p for p in pips if not VENV_PIP.fullmatch(p)])
# apt-get or apt run as a command (not named in a message or tested for with `command -v`).
APT_COMMAND = re.compile(r"(^|[;&|(]|\bthen|\bdo|\b\w+=\S*)\s*(apt-get|apt)\s")


def code_lines(script):
    """(number, line) of each line of code, with comments and quoted text blanked out."""
    for number, line in enumerate(script.read_text(encoding="utf-8").splitlines(), 1):
        yield number, re.sub(r"(^|\s)#.*|\"[^\"]*\"|'[^']*'", " ", line)


@pytest.mark.parametrize("script", SCRIPTS, ids=lambda path: path.name)
def test_scripts_run_pip_only_inside_a_virtual_environment(script):
    # Debian's python3 refuses `pip install` (PEP 668), and the suite must not change the
    # interpreters it runs on either.
    for number, line in enumerate(script.read_text(encoding="utf-8").splitlines(), 1):
        if line.lstrip().startswith("#"):
            continue
        assert not pip_outside_virtual_environments(line), f"{script.name}:{number}: {line}"


@pytest.mark.parametrize("script", SCRIPTS, ids=lambda path: path.name)
def test_scripts_pass_build_settings_in_the_long_form_older_pips_know(script):
    # pip's -C (23.1) is newer than the pip Debian 12's python3 puts into a virtual
    # environment (23.0.1), which knows only --config-settings.
    for number, line in code_lines(script):
        assert not re.search(r"\s-C\s+[\w.-]+=", line), f"{script.name}:{number}"


@pytest.mark.parametrize("script", SCRIPTS, ids=lambda path: path.name)
def test_scripts_run_apt_get_only_through_the_waiting_wrapper(script):
    if script.name == "apt_lib.sh":
        return
    for number, line in code_lines(script):
        assert not APT_COMMAND.search(line), f"{script.name}:{number}"


def test_the_command_pattern_finds_apt_get_calls():
    # The check above is only as good as its pattern: it must see the calls it forbids and
    # let through the mentions that are not calls.
    calls = ["apt-get update -qq", "  apt-get install -y x", "a && apt-get update",
             "DEBIAN_FRONTEND=noninteractive apt-get install x", "(cd w && apt-get source x)",
             "then apt install x"]
    mentions = ["command -v apt-get >/dev/null", "apt_get update -qq", "apt_need g++"]
    assert all(APT_COMMAND.search(line) for line in calls)
    assert not any(APT_COMMAND.search(line) for line in mentions)


@pytest.mark.parametrize(
    ("line", "allowed"),
    [
        ('"$first" -m pip install -q cmake ninja', False),
        ("python3 -m pip install .", False),
        ("pip install .", False),
        ("x && pip3 install build", False),
        ('"$venv/bin/python" -m pip install -q ".[test]"', True),
        ('CXX=$clang "$venv/bin/python" -m pip install atheris', True),
        ('"$tools/bin/pip" install build', True),
    ],
)
def test_the_pip_patterns_tell_a_virtual_environment_from_a_system_interpreter(line, allowed):
    assert PYTHON_PIP.search(line) or PIP_COMMAND.search(line)  # the line is seen as a pip run
    assert (not pip_outside_virtual_environments(line)) == allowed


@pytest.fixture
def fake_apt_get(tmp_path):
    """A directory with an apt-get that refuses with the lock message as many times as the
    file `refusals` says, then exits with the status in `status`; it logs its arguments."""
    if shutil.which("bash") is None:
        pytest.skip("no bash")
    fake = tmp_path / "apt-get"
    fake.write_text(
        "#!/bin/sh\n"
        'dir=$(dirname "$0")\n'
        'echo "$*" >>"$dir/calls"\n'
        'n=$(cat "$dir/refusals")\n'
        'if [ "$n" -gt 0 ]; then\n'
        '  echo $((n - 1)) >"$dir/refusals"\n'
        '  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (x)" >&2\n'
        "  exit 100\n"
        "fi\n"
        'echo "E: the fake failed" >&2\n'
        'exit "$(cat "$dir/status")"\n'
    )
    fake.chmod(0o755)
    return tmp_path


def run_apt_get(directory, refusals, status, wait="600"):
    (directory / "refusals").write_text(f"{refusals}\n")
    (directory / "status").write_text(f"{status}\n")
    script = (f'source "{ROOT}/scripts/apt_lib.sh"; apt_lock_poll=0; apt_lock_wait={wait}; '
              'PATH="$1:$PATH"; apt_get update -qq')
    done = subprocess.run(["bash", "-c", script, "bash", str(directory)], capture_output=True,
                          text=True, timeout=60)
    calls = (directory / "calls").read_text().splitlines()
    return done.returncode, calls, done.stderr


def test_apt_get_tries_again_while_another_process_holds_the_lock(fake_apt_get):
    code, calls, _ = run_apt_get(fake_apt_get, refusals=3, status=0)
    assert code == 0
    assert calls == ["-o DPkg::Lock::Timeout=600 update -qq"] * 4


@pytest.mark.parametrize("status", [1, 100])
def test_apt_get_fails_at_once_on_any_other_error_and_shows_it(fake_apt_get, status):
    code, calls, stderr = run_apt_get(fake_apt_get, refusals=0, status=status)
    assert (code, len(calls)) == (status, 1)
    assert "E: the fake failed" in stderr


def test_apt_get_gives_up_on_the_lock_when_the_wait_is_over(fake_apt_get):
    code, calls, stderr = run_apt_get(fake_apt_get, refusals=1000, status=0, wait="0")
    assert (code, len(calls)) == (100, 1)
    assert "Could not get lock" in stderr



def test_make_venv_reuses_a_whole_environment_and_remakes_one_left_without_pip(tmp_path):
    # Debian's python3 without python3-venv stops half-way through `-m venv`, leaving an
    # environment with an interpreter and no pip: reusing it would fail on every later run,
    # even after the package is installed. The interpreter here is a stand-in that logs how
    # it is called and makes a whole environment.
    python = tmp_path / "python"
    python.write_text('#!/bin/sh\necho "$*" >>"$(dirname "$0")/calls"\n'
                      'eval "d=\\${$#}"; mkdir -p "$d/bin"; touch "$d/bin/python" "$d/bin/pip"\n'
                      'chmod +x "$d/bin/python" "$d/bin/pip"\n')
    python.chmod(0o755)
    venv = tmp_path / "venv"
    make_venv = f'source "{ROOT}/scripts/ci_lib.sh"; trap - EXIT; make_venv "$1" "$2"'

    def calls_of_make_venv():
        (tmp_path / "calls").write_text("")
        subprocess.run(["bash", "-c", make_venv, "bash", str(venv), str(python)], check=True,
                       timeout=60)
        return (tmp_path / "calls").read_text().splitlines()

    assert calls_of_make_venv() == [f"-m venv --clear {venv}"]  # none yet: made
    assert calls_of_make_venv() == []  # whole: reused
    (venv / "bin" / "pip").unlink()
    assert calls_of_make_venv() == [f"-m venv --clear {venv}"]  # without pip: made again
