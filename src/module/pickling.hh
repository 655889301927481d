// Pickling and copying of both types: their records as plain Python values, and back.
#pragma once

#include "module/args.hh"
#include "module/records.hh"

namespace quarmel::module {

// __reduce__: (Quarmel._reconstruct, (state,)). The state holds every float as its
// 64-bit pattern, so all protocols (text protocol 0 included) keep signs of zero
// and NaN payloads, and the carried dimensions and scale travel as they are.
PyObject* reduce_quarmel(QuarmelObject* self);
PyObject* reduce_log_quarmel(LogQuarmelObject* self);

// __copy__ and __deepcopy__(memo): a new object holding a copy of the record.
// The records hold no Python references, so a deep copy is the same copy.
PyObject* copy_quarmel(QuarmelObject* self);
PyObject* deepcopy_quarmel(QuarmelObject* self, const Args& args);
PyObject* copy_log_quarmel(LogQuarmelObject* self);
PyObject* deepcopy_log_quarmel(LogQuarmelObject* self, const Args& args);

// Quarmel._reconstruct(state): the one helper that unpickling calls, for both
// types. Every part of the state is checked; bad data raises TypeError or
// ValueError and builds nothing.
PyObject* reconstruct(PyObject* cls, const Args& args);

}  // namespace quarmel::module
