// The few names the module looks up at run time, interned once when it is imported.
#include "module/names.hh"

namespace quarmel::module {

namespace {

// Written only by the first execution step; a second import finds them made and writes
// nothing, so readers on other threads never see a write.
constinit InternedNames g_names;

bool intern(PyObject*& slot, const char* text) noexcept {
  if (slot == nullptr) slot = PyUnicode_InternFromString(text);
  return slot != nullptr;
}

}  // namespace

bool make_interned_names() noexcept {
  return intern(g_names.instance_cache, "quarmel.instance_cache") &&
         intern(g_names.dunder_new, "__new__") && intern(g_names.reconstruct, "_reconstruct");
}

const InternedNames& interned_names() noexcept { return g_names; }

}  // namespace quarmel::module
