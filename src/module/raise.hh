// The one boundary where error values and C++ exceptions become Python exceptions.
#pragma once

#include <new>
#include <string_view>

#include "error/error.hh"
#include "error/thread_failures.hh"
#include "module/pyref.hh"

namespace quarmel::module {

// Each returns nullptr so a method can `return raise_...(...)`.
PyObject* raise_error(const error::QuarmelError& e) noexcept;
// The exception being raised (a new reference, null when none), taken with its traceback
// and cleared; works on every supported version.
PyObject* fetch_exception() noexcept;
PyObject* raise_internal(const error::InternalFailure& f) noexcept;
PyObject* raise_already_mutably_borrowed() noexcept;  // a shared access was refused
PyObject* raise_already_borrowed() noexcept;          // an exclusive access was refused

// Raises whatever failure a Result holds (it must not be ok()).
template <class T>
PyObject* raise_failure(const error::Result<T>& r) noexcept {
  return r.is_error() ? raise_error(r.error()) : raise_internal(r.internal());
}

// Adds a note (UTF-8 text) to the exception being raised; the exception stays as it was if
// the note cannot be added.
void add_note(std::string_view text) noexcept;

// Adds the note "while processing '<param>'" to the exception being raised.
void add_argument_note(const char* param) noexcept;

// The class of internal failures (derived from BaseException), created once per process.
PyObject* internal_failure_type() noexcept;

// Runs `body` so that no C++ exception can reach the interpreter, on a thread that can
// throw one without the process aborting (error/thread_failures.hh).
template <class F>
auto boundary(F&& body) noexcept -> decltype(body()) {
  if (!error::thread_can_fail()) [[unlikely]] {
    PyErr_NoMemory();
  } else {
    try {
      return body();
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    } catch (...) {
      raise_internal(error::internal_failure("unexpected C++ exception in native code"));
    }
  }
  if constexpr (std::is_same_v<decltype(body()), int>) {
    return -1;
  } else {
    return nullptr;
  }
}

}  // namespace quarmel::module
