// Bodies of the Quarmel methods and slots; quarmel_type.cc wires them into the type.
#pragma once

#include "module/args.hh"
#include "module/records.hh"

namespace quarmel::quantity {

using py::Args;
using py::QuarmelObject;

// Class methods (constructors).
PyObject* unit(PyObject* cls, const Args& args);
PyObject* constant(PyObject* cls, const Args& args);
PyObject* empty(PyObject* cls);
PyObject* custom(PyObject* cls, const Args& args);

}  // namespace quarmel::quantity
