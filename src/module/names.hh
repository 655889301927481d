// The few names the module looks up at run time, interned once when it is imported.
#pragma once

#include "module/python.hh"

namespace quarmel::module {

// Interning a name at run time takes the interpreter's table of interned strings, which
// the free-threaded 3.13 interpreter does not guard against a second thread interning at
// the same moment. So each name the module needs after import is interned once, by the
// module's execution step, before any other thread can reach the module, and kept for the
// life of the process (interned strings are immortal anyway).
struct InternedNames {
  PyObject* instance_cache = nullptr;  // the key of a thread's cache in its state dictionary
  PyObject* dunder_new = nullptr;      // "__new__"
  PyObject* reconstruct = nullptr;     // "_reconstruct", the helper unpickling calls
};

// Makes the names the first time; false with an exception set on failure.
bool make_interned_names() noexcept;

// The names; valid once the module is imported.
const InternedNames& interned_names() noexcept;

}  // namespace quarmel::module
