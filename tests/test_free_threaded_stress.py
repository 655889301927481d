"""Without the GIL, threads racing on shared quantities and on the engine's tables get exact
results or a borrow refusal, never a torn record, a freed unit or an internal failure.

Each race runs in a fresh interpreter (tests/stress_scenarios.py): the intern table is
process-wide and some races first fill it, and a crash is reported as a failed test with
its signal instead of ending the run. Every race lasts QUARMEL_STRESS_SECONDS (3 by
default; scripts/stress.sh runs them for minutes)."""

import json
import os
import time

import pytest

from helpers import free_threaded, run_python

pytestmark = pytest.mark.skipif(
    not free_threaded(), reason="the GIL keeps other threads out while an object is held")

SECONDS = float(os.environ.get("QUARMEL_STRESS_SECONDS", "3"))
# Fill items per process: past the interning bound (16,384 collections) by a margin.
FILL_ITEMS = 24_000
SCRIPT = "import stress_scenarios; stress_scenarios.main()"


def scenario(*args, seconds=SECONDS):
    result = json.loads(run_python(SCRIPT, *map(str, args), timeout=seconds * 2 + 600))
    # What a long run did, for its report (shown with pytest -s or -rP).
    shown = {k: v for k, v in result.items() if k not in ("problems", "expected")}
    print(f"{args[0]}: {sum(result['exact'])} exact, {sum(result['refused'])} refused,"
          f" {json.dumps(shown)}")
    return result


def assert_clean(result):
    assert result["problems"] == []
    # Every thread got work done, not only refusals.
    assert all(n > 0 for n in result["exact"]), result


def test_printing_an_interned_unit_in_place_while_others_read_it():
    # Reads that take no shared hold see the old unit with the new value now and then:
    # 10.76... (3.28... squared) instead of 3.280839895013123, or `q == q` false.
    result = scenario("interned", SECONDS)
    assert_clean(result)
    # Printed or not, `m/ft` reads the same: one exact result per read.
    assert all(len(outcomes) == 1 for outcomes in result["expected"].values())
    assert result["expected"]["float(q*1)"] == [["float", (1 / 0.3048).hex()]]


def test_printing_an_owned_unit_while_others_multiply_it():
    # Past the interning bound each print could free the unit a reader was copying: a crash,
    # or an internal failure from a product of mismatched dimension vectors.
    assert_clean(scenario("owned", SECONDS))


def test_filling_the_intern_table_from_many_threads(tmp_path):
    reference = run_python(SCRIPT, "fill_reference", str(FILL_ITEMS), timeout=600)
    path = tmp_path / "reference.json"
    path.write_text(reference)
    assert len(json.loads(reference)) == FILL_ITEMS
    rounds = 0
    # A long run fills the table again in fresh processes until its time is up.
    budget = max(SECONDS, 1.0)
    started = time.monotonic()
    while rounds == 0 or time.monotonic() - started < budget - 1:
        result = scenario("fill_from_threads", FILL_ITEMS, path)
        assert result["problems"] == []
        # Each item is claimed by two threads.
        assert sum(result["exact"]) == 2 * FILL_ITEMS
        rounds += 1


def test_many_distinct_texts_through_the_recent_text_slots(tmp_path):
    # Thousands of texts through the 256 slots in front of the table of parsed texts: each
    # lookup publishes its entry in a slot that other threads are reading for other texts.
    # A slot read before its entry is visible gives another text's unit, or a torn entry.
    reference = run_python(SCRIPT, "texts_reference", timeout=600)
    path = tmp_path / "texts.json"
    path.write_text(reference)
    result = scenario("texts_from_threads", SECONDS, path)
    assert_clean(result)
    # Every thread went through every text at least once, by every route in turn.
    assert all(n >= result["texts"] for n in result["exact"]), result


def test_short_lived_threads_hand_their_results_to_others():
    result = scenario("short_lived", SECONDS)
    assert_clean(result)
    assert result["threads"] > 0
