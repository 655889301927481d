// Methods whose work may give up the interpreter lock, and the one frame that takes it back.
#pragma once

#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "module/args.hh"
#include "unit/simplify.hh"

namespace quarmel::module {

// Why the lock is taken back where it is.
//
// The simplification search may release the interpreter lock while it waits on
// helper threads. A finalising interpreter ends a daemon thread that asks for the
// lock back: 3.11 to 3.13 (free-threaded builds included) call
// PyThread_exit_thread there, which unwinds the thread's stack with a forced
// unwind; 3.14 parks the thread for good instead. A forced unwind ends the
// process with std::terminate when it meets a noexcept frame (every slot wrapper
// and boundary here is one, and so is every destructor it would start from) or a
// catch-all that does not rethrow. Checking Py_IsFinalizing first does not help:
// finalisation may begin between the check and the request.
//
// So the work runs to its end (every object it built destroyed, the access to
// self given back, its outcome built in raw bytes of the calling frame), and only
// then does `lock_releasing_method` ask for the lock, from a frame that is not
// noexcept, whose locals are trivially destructible and which the interpreter
// calls directly (or through `lock_releasing_slot`, which is no different). An
// unwind there passes through without running anything; what the outcome owns is
// then never freed, as the thread's own Python frames are not.

// Gives up the interpreter lock at most once; whoever owns this takes it back.
struct LockRelease {
  PyThreadState* saved = nullptr;

  unit::StepAside step_aside() noexcept { return {&release, this}; }

 private:
  static void release(void* context) noexcept {
    auto* self = static_cast<LockRelease*>(context);
    if (!self->saved) self->saved = PyEval_SaveThread();
  }
};
static_assert(std::is_trivially_destructible_v<LockRelease>);

// What the work left for the frame that holds the lock again.
template <class R>
struct Finished {
  std::optional<R> result;  // empty when the work threw
  bool out_of_memory = false;
};

// Raw bytes for a Finished<R>: trivially destructible, so the frame that holds them
// stays so.
template <class R>
struct FinishedStorage {
  alignas(Finished<R>) unsigned char bytes[sizeof(Finished<R>)];
};
static_assert(std::is_trivially_destructible_v<FinishedStorage<int>>);

// Runs `work(record, step_aside)` under the access to self, leaving its outcome in
// `storage`. Entered with the lock; may return without it (lock.saved set), having
// touched no Python object since. Null, with the exception set and the lock held,
// when nothing ran.
template <class Object, Access access, auto work, class R>
Finished<R>* run_work(PyObject* self, LockRelease& lock, FinishedStorage<R>& storage) noexcept {
  if (!error::thread_can_fail()) {  // see error/thread_failures.hh
    PyErr_NoMemory();
    return nullptr;
  }
  auto* done = new (storage.bytes) Finished<R>;
  auto* obj = reinterpret_cast<Object*>(self);
  const auto compute = [&]() noexcept {
    try {
      done->result.emplace(work(obj->record, lock.step_aside()));
    } catch (const std::bad_alloc&) {
      done->out_of_memory = true;
    } catch (...) {
      // Reported as an internal failure once the lock is held again.
    }
  };
  if constexpr (access == Access::Shared) {
    SharedBorrow hold(obj->borrow);
    if (!hold) {
      done->~Finished<R>();
      raise_already_mutably_borrowed();
      return nullptr;
    }
    compute();
  } else {
    ExclusiveBorrow hold(obj->borrow);
    if (!hold) {
      done->~Finished<R>();
      raise_already_borrowed();
      return nullptr;
    }
    compute();
  }
  return done;
}

// With the lock held again: turns the outcome into the method's result or exception.
template <auto finish, class R>
PyObject* finish_work(Finished<R>* done) noexcept {
  struct Destroy {
    Finished<R>* p;
    ~Destroy() { p->~Finished<R>(); }
  } owned{done};
  return boundary([&]() -> PyObject* {
    if (owned.p->out_of_memory) return PyErr_NoMemory();
    if (!owned.p->result) {
      return raise_internal(error::internal_failure("unexpected C++ exception in native code"));
    }
    R& r = *owned.p->result;
    if (!r) return raise_failure(r);
    return finish(std::move(r.value()));
  });
}

// A METH_NOARGS method whose work may release the lock. Deliberately not noexcept:
// see above. Only the interpreter calls it; no C++ exception can leave it, as the
// two calls around the lock catch everything.
template <class Object, Access access, auto work, auto finish>
PyObject* lock_releasing_method(PyObject* self, PyObject*) {
  using Record = decltype(std::declval<Object&>().record);
  using R = decltype(work(std::declval<Record&>(), std::declval<unit::StepAside>()));
  LockRelease lock;
  FinishedStorage<R> storage;
  Finished<R>* done = run_work<Object, access, work, R>(self, lock, storage);
  if (lock.saved) PyEval_RestoreThread(lock.saved);  // a finalising interpreter may end us here
  if (!done) return nullptr;
  return finish_work<finish, R>(done);
}

// The same as a slot that takes only self (str, repr).
template <class Object, Access access, auto work, auto finish>
PyObject* lock_releasing_slot(PyObject* self) {
  return lock_releasing_method<Object, access, work, finish>(self, nullptr);
}

template <class Object, const MethodSpec& spec, Access access, auto work, auto finish>
PyMethodDef lock_releasing_entry() {
  return method_def(spec, function_pointer(lock_releasing_method<Object, access, work, finish>),
                    METH_NOARGS);
}

}  // namespace quarmel::module
