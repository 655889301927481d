// Error values shared by the core and the Python layer; plain C++, no Python dependency.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quarmel::error {

// The order is part of the contract: it is the order the kinds are documented in.
enum class Kind : std::uint8_t {
  UnitNotFound,
  LogUnitNotFound,
  ConstantNotFound,
  IncompatibleUnits,
  NotCoercibleToUnit,
  NotCoercibleToNumber,
  // Added after the six original kinds: an arithmetic result whose unit would
  // need an exponent or dimension that a double cannot carry (ValueError).
  UnrepresentableUnit,
  // A result whose unit would hold more single units than a collection may
  // (unit::kMaxUnits), so that no input makes one call quadratic in its size
  // without bound (ValueError).
  TooManyUnits,
  // A unit definition (Quarmel.define) that would change what a text reads as, or that
  // the bounded table of defined units cannot take (ValueError).
  DefinitionRefused,
};

// A failure the system detects in ordinary use. Payloads are kept exactly as the
// user or the catalogue supplied them; the message is built only when shown.
struct QuarmelError {
  Kind kind;
  std::string first;
  std::string second;  // only IncompatibleUnits, TooManyUnits and DefinitionRefused use it
  // More about the failure, shown apart from the message (a note on the Python exception),
  // so the message itself stays as it always was. Empty when there is nothing to add.
  std::string note;

  std::string message() const;
  // LookupError for the three not-found kinds, ValueError for an unrepresentable
  // unit or one of too many units, TypeError for the rest.
  bool is_lookup_error() const noexcept { return kind <= Kind::ConstantNotFound; }
  bool is_value_error() const noexcept {
    return kind == Kind::UnrepresentableUnit || kind == Kind::TooManyUnits ||
           kind == Kind::DefinitionRefused;
  }
};

inline QuarmelError unit_not_found(std::string text, std::string note = {}) {
  return {Kind::UnitNotFound, std::move(text), {}, std::move(note)};
}
inline QuarmelError log_unit_not_found(std::string text) {
  return {Kind::LogUnitNotFound, std::move(text), {}, {}};
}
inline QuarmelError constant_not_found(std::string text, std::string note = {}) {
  return {Kind::ConstantNotFound, std::move(text), {}, std::move(note)};
}
inline QuarmelError incompatible_units(std::string first, std::string second) {
  return {Kind::IncompatibleUnits, std::move(first), std::move(second), {}};
}
inline QuarmelError not_coercible_to_unit(std::string text) {
  return {Kind::NotCoercibleToUnit, std::move(text), {}, {}};
}
inline QuarmelError not_coercible_to_number(std::string text) {
  return {Kind::NotCoercibleToNumber, std::move(text), {}, {}};
}
// `operation` shows what was attempted, e.g. "[m] ** NaN".
inline QuarmelError unrepresentable_unit(std::string operation) {
  return {Kind::UnrepresentableUnit, std::move(operation), {}, {}};
}

// `units` is how many single units the result would hold, `limit` the most it may.
inline QuarmelError too_many_units(std::size_t units, std::size_t limit) {
  return {Kind::TooManyUnits, std::to_string(units), std::to_string(limit), {}};
}

// `unit` shows the unit as "name (symbol)", `reason` why it cannot be defined.
inline QuarmelError definition_refused(std::string unit, std::string reason) {
  return {Kind::DefinitionRefused, std::move(unit), std::move(reason), {}};
}

// A broken internal invariant. It is not a QuarmelError: it abandons the call and
// reaches Python as the InternalFailure exception, with a report on stderr.
struct InternalFailure {
  std::string message;
  std::source_location where;
};

inline InternalFailure internal_failure(
    std::string message, std::source_location where = std::source_location::current()) {
  return {std::move(message), where};
}

// Result-or-error. Core operations return this and never throw.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}        // NOLINT
  Result(QuarmelError e) : state_(std::in_place_index<1>, std::move(e)) {}     // NOLINT
  Result(InternalFailure f) : state_(std::in_place_index<2>, std::move(f)) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  bool is_error() const noexcept { return state_.index() == 1; }
  bool is_internal() const noexcept { return state_.index() == 2; }

  T& value() & { return held<0>(); }
  const T& value() const& { return held<0>(); }
  T&& value() && { return std::move(held<0>()); }
  T* operator->() { return &held<0>(); }
  const T* operator->() const { return &held<0>(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  QuarmelError& error() { return held<1>(); }
  const QuarmelError& error() const { return held<1>(); }
  InternalFailure& internal() { return held<2>(); }
  const InternalFailure& internal() const { return held<2>(); }

  // Passes a failure on to a Result of another type. A success passed here is a
  // caller's mistake and becomes an internal failure rather than a bad read.
  template <class U>
  Result<U> forward_failure() && {
    if (QuarmelError* e = std::get_if<1>(&state_)) return Result<U>(std::move(*e));
    if (InternalFailure* f = std::get_if<2>(&state_)) return Result<U>(std::move(*f));
    return Result<U>(internal_failure("a successful result was passed on as a failure"));
  }

 private:
  // Reading an alternative the result does not hold is a bug at the call site:
  // stop at once instead of reading through a null pointer.
  template <std::size_t I>
  auto& held() {
    auto* p = std::get_if<I>(&state_);
    if (p == nullptr) [[unlikely]] {
      std::abort();
    }
    return *p;
  }
  template <std::size_t I>
  const auto& held() const {
    const auto* p = std::get_if<I>(&state_);
    if (p == nullptr) [[unlikely]] {
      std::abort();
    }
    return *p;
  }

  std::variant<T, QuarmelError, InternalFailure> state_;
};

// The unit type for operations that produce nothing but may fail.
struct Done {};

}  // namespace quarmel::error
