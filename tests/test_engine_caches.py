"""The shared unit engine's promises: bounded caches, results independent of what was cached,
zero-filled instances as zero, and per-thread state that leaves with its thread.

Interning is process-wide, so whatever measures it runs in a fresh interpreter."""

import struct

import pytest

import quarmel
from helpers import run_python, run_python_json

MIB = 2**20
# The documented bounds of everything the engine keeps for the rest of the process.
CACHE_BYTES = 16 * MIB
MAX_INTERNED = 16384

# -- the bound ------------------------------------------------------------------------------------

# Distinct units of every kind the engine keeps something for: fractional powers (new
# collections and their normalisations), customs (collections with their own texts), parsed
# texts, and products of customs (memos). Printing publishes texts. Each is dropped at once.
FILL_CODE = """
import gc, json, random, sys
from helpers import resident_bytes
from quarmel import Quarmel

m, s = Quarmel.unit("m"), Quarmel.unit("s")
PREFIXES = "YZEPTGMkhdcmunpfazy"

def unit_text(i):
    # 29,241 distinct texts that read in full, each a prefixed meter and second with exponents.
    p = PREFIXES
    return f"{p[i % 19]}m{i // 19 % 9 + 1}.{p[i // 171 % 19]}s-{i // 3249 % 9 + 1}"

def fill(start, count, seed):
    rng = random.Random(seed)
    previous = Quarmel.custom("c", "c", m)
    for i in range(start, start + count):
        kind = i % 4
        if kind == 0:
            q = m ** (rng.random() * 7) * s ** (rng.random() - 2)
        elif kind == 1:
            q = previous = Quarmel.custom(f"c{i}", f"c{i}", 1.0 + i)
        elif kind == 2:
            q = Quarmel.unit(unit_text(i))
        else:
            q = previous * Quarmel.custom(f"d{i}", f"d{i}", m ** 0.5) / s
        str(q) if kind != 3 else q.latex()
"""

# Two batches of `count` distinct units each, after a warm-up that lets the interpreter's
# own allocators settle on the same kind of work; prints each batch's growth.
FILL_SCRIPT = FILL_CODE + """
count = int(sys.argv[1])
fill(0, 2000, 1)
gc.collect()
before = resident_bytes()
fill(10_000_000, count, 2)
gc.collect()
first = resident_bytes()
fill(20_000_000, count, 3)
gc.collect()
second = resident_bytes()
json.dump({"first": first - before, "second": second - first}, sys.stdout)
"""

# The engine's observations, after `count` distinct units when given one (past the bound,
# nothing new is kept) or in a process that never filled anything.
SAMPLE_SCRIPT = FILL_CODE + """
import helpers
if len(sys.argv) > 1:
    fill(0, int(sys.argv[1]), 4)
json.dump(helpers.engine_observations(), sys.stdout)
"""

COUNT = 90_000


@pytest.fixture(scope="module")
def fill_growth():
    return run_python_json(FILL_SCRIPT, str(COUNT))


# AddressSanitizer keeps freed memory in quarantine and maps shadow memory as it goes, so
# the resident set says nothing about what the process keeps.
NO_RSS_UNDER_ASAN = "resident-set growth measures the sanitizer's quarantine"


@pytest.mark.no_asan(NO_RSS_UNDER_ASAN)
def test_past_the_bound_more_distinct_units_do_not_grow_the_process(fill_growth):
    assert fill_growth["second"] < 8 * MIB, fill_growth


@pytest.mark.no_asan(NO_RSS_UNDER_ASAN)
def test_filling_the_caches_costs_what_their_bound_allows(fill_growth):
    # Generous: allocator overhead on small entries and the tables' own slots, over the
    # bytes charged; far below what keeping every one of the units would take.
    assert fill_growth["first"] < 3 * CACHE_BYTES + MAX_INTERNED * 1024, fill_growth


def test_results_after_the_bound_are_those_of_a_process_that_never_filled_it():
    filled = run_python_json(SAMPLE_SCRIPT, str(COUNT))
    fresh = run_python_json(SAMPLE_SCRIPT)
    for (label, after_bound), (same_label, never_filled) in zip(filled, fresh, strict=True):
        assert label == same_label
        assert after_bound == never_filled, label


# -- results independent of what was cached -------------------------------------------------------

ORDER_SCRIPT = """
import json, sys
import helpers
runs = [helpers.engine_observations(reverse=r) for r in {reverse_runs}]
json.dump(runs, sys.stdout)
"""


def test_results_are_the_same_cold_warm_and_in_a_fresh_process_in_reverse_order():
    cold, warm = run_python_json(ORDER_SCRIPT.format(reverse_runs=[False, False]))
    (reversed_fresh,) = run_python_json(ORDER_SCRIPT.format(reverse_runs=[True]))
    assert [label for label, _ in cold] == [label for label, _ in reversed_fresh]
    for (label, a), (_, b), (_, c) in zip(cold, warm, reversed_fresh, strict=True):
        assert a == b, f"{label}: warm differs from cold"
        assert a == c, f"{label}: a fresh process in reverse order differs"


# -- thread exit ----------------------------------------------------------------------------------

# Every thread works over the same units, whose interned results the warm-up has made, so
# what could stay behind is only the threads' own: their remembered operations (each left
# operand is used in more operations than its shared memos hold, which sends the rest to the
# per-thread table) and their cached instances.
THREAD_SCRIPT = """
import gc, json, random, sys, threading
from helpers import resident_bytes
from quarmel import Quarmel

m = Quarmel.unit("m")
units = [Quarmel.unit(w) for w in ("m", "s", "kg", "ft", "lb", "J", "W", "mi/hr", "K", "A")]
units += [Quarmel.custom(f"t{{i}}", f"t{{i}}", m ** (0.25 * (i + 1))) for i in range(10)]
units += [m ** 0.5, units[1] ** -1.5, units[3] ** (1 / 3)]
work = [(a, b, op) for a in units for b in units for op in range(3)]

def run(seed, steps):
    rng = random.Random(seed)
    for a, b, op in rng.sample(work, steps):
        if op == 0:
            r = a * b * a
        elif op == 1:
            r = a / b
        else:
            r = a ** 2 * b ** 0.5
        r.as_number()

def in_threads(first, count, together, steps):
    for k in range(first, first + count, together):
        threads = [threading.Thread(target=run, args=(k + j, steps)) for j in range(together)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

run(0, len(work))
in_threads(1000, 30, {together}, {steps})
gc.collect()
before = resident_bytes()
in_threads(2000, {threads}, {together}, {steps})
gc.collect()
after = resident_bytes()
json.dump({{"growth": after - before}}, sys.stdout)
"""


@pytest.mark.no_asan(NO_RSS_UNDER_ASAN)
@pytest.mark.parametrize("together", [1, 4], ids=["one at a time", "four at a time"])
def test_joined_threads_leave_no_per_thread_state_behind(together):
    measured = run_python_json(THREAD_SCRIPT.format(threads=300, together=together, steps=400))
    assert measured["growth"] < 3 * MIB, measured


# -- fork ------------------------------------------------------------------------------------------

# A thread makes new units without pause (the intern table full, so that every one takes its
# mutex, and new texts, which take the parsed-text table's) while the main thread forks; each
# child makes new units of its own and exits. A mutex the other thread held at the fork would
# stay locked in the child, which would hang on its first new unit.
FORK_SCRIPT = """
import json, os, sys, threading, time, warnings
from quarmel import Quarmel

warnings.simplefilter("ignore", DeprecationWarning)  # fork() with threads running
m = Quarmel.unit("m")
for i in range(17000):
    m ** (1 + i * 1e-6)
stop = False

def hammer():
    i = 0
    while not stop:
        i += 1
        m ** (2 + i * 1e-6)
        Quarmel.unit(f"m.s-{{i % 9999 + 1}}")
        str(Quarmel.custom(f"h{{i}}", f"h{{i}}", 1.0 + i))

thread = threading.Thread(target=hammer)
thread.start()
outcomes = []
for k in range({forks}):
    time.sleep(0.002)
    pid = os.fork()
    if pid == 0:
        q = Quarmel.custom(f"child{{k}}", f"c{{k}}", m ** 0.5) * Quarmel.unit(f"kg.s-{{k}}")
        os._exit(0 if str(q) else 1)
    deadline = time.monotonic() + 10
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            outcomes.append(os.waitstatus_to_exitcode(status))
            break
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            outcomes.append("hung")
            break
        time.sleep(0.01)
stop = True
thread.join()
json.dump(outcomes, sys.stdout)
"""


def test_a_child_forked_while_another_thread_makes_units_can_make_units():
    forks = 25
    assert run_python_json(FORK_SCRIPT.format(forks=forks), timeout=300) == [0] * forks


# -- per-thread state and memory exhaustion ----------------------------------------------------

def elf_tls(path):
    """The size of a shared object's thread-local segment, and whether it asks for static TLS."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"\x7fELF" and data[4] == 2 and data[5] == 1, "a little-endian ELF64 file"
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    tls_size, static_tls = 0, False
    for i in range(phnum):
        kind, _, offset, _, _, filesz, memsz, _ = struct.unpack_from("<IIQQQQQQ", data,
                                                                     phoff + i * phentsize)
        if kind == 7:  # PT_TLS
            tls_size = memsz
        elif kind == 2:  # PT_DYNAMIC
            for k in range(0, filesz, 16):
                tag, value = struct.unpack_from("<qQ", data, offset + k)
                if tag == 30:  # DT_FLAGS
                    static_tls = bool(value & 0x10)  # DF_STATIC_TLS
    return tls_size, static_tls


def test_the_module_has_no_thread_local_storage():
    # Dynamic TLS of a library loaded by dlopen is allocated on a thread's first use, and the
    # loader aborts the process when it cannot be; static TLS has only the few hundred bytes
    # the loader keeps spare, which libraries loaded earlier may have taken (the module would
    # then fail to load). Per-thread state is kept under pthread keys instead.
    tls_size, static_tls = elf_tls(quarmel.__file__)
    assert (tls_size, static_tls) == (0, False)


# A new thread meets exhausted memory on its first operations, memoised ones among them (each
# left operand is used with more right operands than its shared memos hold, so the thread's own
# table is asked for): it frees what it hoarded a little at a time until they run. Every step
# ends in MemoryError or in the results, never in the loader's abort (status 127) or a C++
# terminate.
EXHAUSTION_SCRIPT = """
import resource, sys, threading
from quarmel import Quarmel

threading.stack_size(256 * 1024)
units = [Quarmel.unit(w) for w in ("m", "s", "kg", "ft", "lb", "J", "W", "K", "A", "mol")]
pairs = [(a, b) for a in units for b in units]
expected = [str(a * b) for a, b in pairs]
with open("/proc/self/statm") as f:
    in_use = int(f.read().split()[0]) * resource.getpagesize()
limit = in_use + {spare_mib} * 2**20
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
outcome = []

def run():
    hoard = []
    try:
        while True:
            hoard.append(bytearray({chunk}))
    except MemoryError:
        pass
    while True:
        try:
            got = [str(a * b) for a, b in pairs]
            outcome.append("ok" if got == expected else "wrong")
            return
        except MemoryError:
            if not hoard:
                outcome.append("MemoryError")
                return
            del hoard[-8:]

thread = threading.Thread(target=run)
thread.start()
thread.join()
print(outcome)
"""


@pytest.mark.no_asan("an address-space limit cannot work under AddressSanitizer")
@pytest.mark.parametrize("chunk", [512, 4096, 65536])
def test_a_new_thread_out_of_memory_gets_memory_error_never_an_abort(chunk):
    out = run_python(EXHAUSTION_SCRIPT.format(spare_mib=64, chunk=chunk), timeout=120)
    assert out.strip() == "['ok']", out


# -- owned units shared by threads ---------------------------------------------------------------

# Past the bound, threads share owned units: one prints them (which normalises each in place,
# installing the normalised collection it has published), the others compute with them, so
# that they race to publish and read the same collections' forms and memos. Every result must
# be the one a single thread computed first.
SHARED_OWNED_SCRIPT = """
import json, struct, sys, threading, time
from quarmel import Quarmel

m, s = Quarmel.unit("m"), Quarmel.unit("s")
for i in range(17000):
    m ** (1 + i * 1e-6)

def fresh():
    a = 3 * Quarmel.custom("shared_a", "sa", 2.5 * m ** 0.5) * s ** -1 / Quarmel.unit("ft")
    b = 2 * Quarmel.custom("shared_b", "sb", 0.25 * s) * m * Quarmel.unit("ft")
    return a, b

def work(a, b):
    bits = lambda x: struct.unpack("<Q", struct.pack("<d", x))[0]
    values = [bits(float((a * b).as_unit(q))) for q in (a * b, a * b * s / s)]
    texts = [str(a / b), str(a ** 0.5), (a * b).latex(), str((a * b).simplify())]
    return values + texts + [bits((a / b).as_number(a / b))]

expected = work(*fresh())
a, b = fresh()
barrier = threading.Barrier(4)
stop = time.monotonic() + {seconds}
runs, wrong = [0, 0, 0], [0, 0, 0]  # one slot per computing thread

def printer():
    barrier.wait()
    while time.monotonic() < stop:
        str(a); str(b); a.latex()

def computer(k):
    barrier.wait()
    while time.monotonic() < stop:
        try:
            got = work(a, b)
        except RuntimeError as e:  # the printer holds a or b: refused at once, by design
            assert str(e) == "Already mutably borrowed", e
            continue
        runs[k] += 1
        if got != expected:
            wrong[k] += 1

threads = [threading.Thread(target=printer)]
threads += [threading.Thread(target=computer, args=(k,)) for k in range(3)]
for t in threads:
    t.start()
for t in threads:
    t.join()
json.dump({{"runs": runs, "wrong": wrong}}, sys.stdout)
"""


def test_threads_sharing_owned_units_get_the_results_of_one_thread():
    seen = run_python_json(SHARED_OWNED_SCRIPT.format(seconds=1.5))
    assert all(seen["runs"]), seen
    assert not any(seen["wrong"]), seen
