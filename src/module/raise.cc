// Conversion of error values into Python exceptions, and the InternalFailure report.
#include "module/raise.hh"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace quarmel::module {

namespace {

constexpr const char* kInternalFailureDoc =
    "Raised when native code called from Python fails internally. It derives from "
    "BaseException, not Exception, so that an ordinary 'except Exception' does not "
    "swallow a broken invariant.";
constexpr const char* kGenericFailure = "native code failed internally";

std::atomic<PyObject*> g_internal_failure{nullptr};

}  // namespace

// From 3.12 the interpreter holds one exception object. Older versions hold type, value and
// traceback apart, so the value is normalised, given the traceback, and the type and traceback
// references are dropped.
PyObject* fetch_exception() noexcept {
#if PY_VERSION_HEX >= 0x030C0000
  return PyErr_GetRaisedException();
#else
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  if (value && tb) PyException_SetTraceback(value, tb);
  Py_XDECREF(type);
  Py_XDECREF(tb);
  return value;
#endif
}

namespace {

void restore_exception(PyObject* exc) noexcept {
#if PY_VERSION_HEX >= 0x030C0000
  PyErr_SetRaisedException(exc);
#else
  // The older API wants the triple back: a new reference to the object's type, the object itself,
  // and the new reference from PyException_GetTraceback. PyErr_Restore takes over all three.
  PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exc))), exc,
                PyException_GetTraceback(exc));
#endif
}

void report(const error::InternalFailure& f) noexcept {
  char thread_name[32] = "?";
  // The buffer keeps "?" when the thread's name cannot be read.
  pthread_getname_np(pthread_self(), thread_name, sizeof thread_name);
  std::fprintf(stderr, "quarmel: internal failure on thread %lu (%s) at %s:%u in %s:\n%s\n",
               static_cast<unsigned long>(pthread_self()), thread_name, f.where.file_name(),
               static_cast<unsigned>(f.where.line()), f.where.function_name(),
               f.message.empty() ? kGenericFailure : f.message.c_str());
  std::fflush(stderr);
}

}  // namespace

// Created on first use and cached for the process. When two threads race, both create a class,
// compare_exchange keeps whichever was stored first, and the loser's reference is dropped, so
// every caller gets one class.
PyObject* internal_failure_type() noexcept {
  PyObject* type = g_internal_failure.load(std::memory_order_acquire);
  if (type) return type;
  type = PyErr_NewExceptionWithDoc("quarmel.InternalFailure", kInternalFailureDoc,
                                   PyExc_BaseException, nullptr);
  if (!type) return nullptr;
  PyObject* expected = nullptr;
  if (!g_internal_failure.compare_exchange_strong(expected, type, std::memory_order_acq_rel)) {
    Py_DECREF(type);  // another thread won the race; use its class
    type = expected;
  }
  return type;
}

PyObject* raise_error(const error::QuarmelError& e) noexcept {
  // A lookup error wins over a value error; an error that is neither is raised as TypeError.
  PyObject* cls = e.is_lookup_error()  ? PyExc_LookupError
                  : e.is_value_error() ? PyExc_ValueError
                                       : PyExc_TypeError;
  try {
    const std::string text = e.message();
    // Invalid UTF-8 in the message becomes replacement characters. If the decode still fails, its
    // own error stays raised instead.
    Ref message = Ref::steal(PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace"));
    if (message) PyErr_SetObject(cls, message.get());
    // The note is added only after the exception is set, because add_note works on the exception
    // being raised.
    if (message && !e.note.empty()) add_note(e.note);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  }
  return nullptr;
}

// The report goes to stderr before raising, so the failure is recorded even if Python code later
// catches the exception.
PyObject* raise_internal(const error::InternalFailure& f) noexcept {
  report(f);
  PyObject* cls = internal_failure_type();
  if (!cls) return nullptr;
  // The conditional yields a std::string copy bound to text, and that copy lives to the end of the
  // function.
  const std::string& text = f.message.empty() ? std::string(kGenericFailure) : f.message;
  Ref message = Ref::steal(PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace"));
  if (message) PyErr_SetObject(cls, message.get());
  return nullptr;
}

PyObject* raise_already_mutably_borrowed() noexcept {
  PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
  return nullptr;
}

PyObject* raise_already_borrowed() noexcept {
  PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
  return nullptr;
}

// Takes the exception out so add_note can be called on it as a method, then puts it back. With no
// exception raised it does nothing.
void add_note(std::string_view text) noexcept {
  PyObject* exc = fetch_exception();
  if (!exc) return;
  Ref note = Ref::steal(PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace"));
  if (note) {
    Ref result = Ref::steal(PyObject_CallMethod(exc, "add_note", "O", note.get()));
    // Keep the original error: a failing note must not replace it.
    if (!result) PyErr_Clear();
  } else {
    PyErr_Clear();
  }
  restore_exception(exc);
}

void add_argument_note(const char* param) noexcept {
  PyObject* exc = fetch_exception();
  if (!exc) return;
  // Same steps as add_note, with the note built from the parameter name by PyUnicode_FromFormat.
  Ref note = Ref::steal(PyUnicode_FromFormat("while processing '%s'", param));
  if (note) {
    Ref result = Ref::steal(PyObject_CallMethod(exc, "add_note", "O", note.get()));
    if (!result) {
      // Keep the original error: a failing note must not replace it.
      PyErr_Clear();
    }
  } else {
    PyErr_Clear();
  }
  restore_exception(exc);
}

}  // namespace quarmel::module
