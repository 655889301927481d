// Pickling and copying of both types: their records as plain Python values, and back.
#pragma once

#include <optional>
#include <string>

#include "module/args.hh"
#include "module/records.hh"

namespace quarmel::module {

// __reduce__: (Quarmel._reconstruct, (state,)). The state holds every float as its
// 64-bit pattern, so all protocols (text protocol 0 included) keep signs of zero
// and NaN payloads, and the carried dimensions and scale travel as they are.
PyObject* reduce_quarmel(QuarmelObject* self);
PyObject* reduce_log_quarmel(LogQuarmelObject* self);
PyObject* reduce_level_quarmel(LevelQuarmelObject* self);

// __copy__ and __deepcopy__(memo): a new object holding a copy of the record.
// The records hold no Python references, so a deep copy is the same copy.
PyObject* copy_quarmel(QuarmelObject* self);
PyObject* deepcopy_quarmel(QuarmelObject* self, const Args& args);
PyObject* copy_log_quarmel(LogQuarmelObject* self);
PyObject* deepcopy_log_quarmel(LogQuarmelObject* self, const Args& args);
PyObject* copy_level_quarmel(LevelQuarmelObject* self);
PyObject* deepcopy_level_quarmel(LevelQuarmelObject* self, const Args& args);

// Quarmel._reconstruct(state): the one helper that unpickling calls, for both
// types. Every part of the state is checked; bad data raises TypeError or
// ValueError and builds nothing.
PyObject* reconstruct(PyObject* cls, const Args& args);

// Whether a state's version (an exact int) is `expected`; otherwise false with the
// ValueError of damaged pickle data set.
bool supported_state_version(PyObject* version, long expected) noexcept;

// The unit of a QuarmelArray's state: (scale, dimensions, units) as a Quarmel's state
// carries them, every float as its 64-bit pattern, with two abbreviations that keep
// pickles of arrays within a couple of hundred bytes besides the values: a unit
// identical to the catalogue unit of its name travels as (name, exponent) alone, and
// when the carried dimensions and scale are bit for bit what the entries give, the
// state is (units,) and the loader derives them the same way.
Ref unit_state(const unit::UnitCollection& unit);
// The unit of such a state, with every check the scalar loader makes (and a reference
// must name a catalogue unit); nothing, with TypeError or ValueError set, for bad data.
std::optional<unit::UnitRef> read_unit_state(PyObject* state);
// Raises `exception` with "invalid quarmel pickle data: <detail>"; returns null.
PyObject* invalid_pickle_data(PyObject* exception, const std::string& detail) noexcept;

}  // namespace quarmel::module
