// (to be filled in)
#include "module/array/methods.hh"

namespace quarmel::module::array {

void add_pickling_methods(std::vector<PyMethodDef>&) {}

}  // namespace quarmel::module::array
