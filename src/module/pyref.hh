// Ref: the one owner of a PyObject reference, with explicit borrow and steal.
#pragma once

#include "module/python.hh"

#include <utility>

namespace quarmel::module {

// Owns one strong reference (or none). Moving leaves the source empty, so no
// path can drop or double-drop a reference by accident.
class Ref {
 public:
  Ref() noexcept = default;
  static Ref steal(PyObject* o) noexcept { return Ref(o); }
  static Ref borrow(PyObject* o) noexcept {
    Py_XINCREF(o);
    return Ref(o);
  }

  Ref(Ref&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(obj_);
      obj_ = std::exchange(other.obj_, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Py_XDECREF(obj_); }

  PyObject* get() const noexcept { return obj_; }
  explicit operator bool() const noexcept { return obj_ != nullptr; }
  // Hands the reference to the caller (e.g. as a function's return value).
  [[nodiscard]] PyObject* release() noexcept { return std::exchange(obj_, nullptr); }

 private:
  explicit Ref(PyObject* o) noexcept : obj_(o) {}
  PyObject* obj_ = nullptr;
};

// A new reference to True or False.
inline PyObject* new_bool(bool b) noexcept { return Py_NewRef(b ? Py_True : Py_False); }
inline PyObject* new_none() noexcept { return Py_NewRef(Py_None); }
inline PyObject* new_not_implemented() noexcept { return Py_NewRef(Py_NotImplemented); }

// `module.name`, importing the module when needed (a look-up in sys.modules once it is).
inline Ref imported_attribute(const char* module, const char* name) {
  Ref m = Ref::steal(PyImport_ImportModule(module));
  if (!m) return Ref();
  return Ref::steal(PyObject_GetAttrString(m.get(), name));
}

}  // namespace quarmel::module
