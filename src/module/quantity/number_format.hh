// The number part of __format__: a value formatted exactly as float.__format__ would.
#pragma once

#include <optional>
#include <string>

#include "module/pyref.hh"

namespace quarmel::module::quantity {

// The UTF-8 text of format(value, fmt), or nothing with the error of an invalid
// format string raised (float's own ValueError).
std::optional<std::string> format_float(double value, PyObject* fmt);

}  // namespace quarmel::module::quantity
