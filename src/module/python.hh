// The one way into Python's headers, and the only file that asks how the interpreter was built.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// The build's configuration as 0/1 macros, always tested with `#if`, never `#ifdef`. The
// module is compiled with -Werror=undef, so a file that tests one of these without having
// included this header (and with it Python's own configuration) fails to compile instead
// of silently compiling the other build's code. The raw macros (Py_GIL_DISABLED,
// Py_TRACE_REFS, Py_DEBUG) appear nowhere else; the lint check enforces that.
#ifdef Py_GIL_DISABLED
#define QUARMEL_FREE_THREADED 1
#else
#define QUARMEL_FREE_THREADED 0
#endif

#ifdef Py_TRACE_REFS
#define QUARMEL_TRACE_REFS 1
#else
#define QUARMEL_TRACE_REFS 0
#endif

#ifdef Py_DEBUG
#define QUARMEL_PY_DEBUG 1
#else
#define QUARMEL_PY_DEBUG 0
#endif
