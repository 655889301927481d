// float.__format__ for the number part of a quantity's format().
#include "module/quantity/number_format.hh"

#include "module/args.hh"

namespace quarmel::module::quantity {

// Formats through a real Python float so that float.__format__ itself reads the spec; any step
// that fails ends the call with nothing, and PyObject_Format leaves its own error set.
std::optional<std::string> format_float(double value, PyObject* fmt) {
  module::Ref number = module::Ref::steal(PyFloat_FromDouble(value));
  if (!number) return std::nullopt;
  module::Ref formatted = module::Ref::steal(PyObject_Format(number.get(), fmt));
  if (!formatted) return std::nullopt;
  auto text = module::utf8_of(formatted.get());
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace quarmel::module::quantity
