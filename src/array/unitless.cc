// The loops of unitless math. No vector clones: the C library's exp and log are called
// one value at a time either way, and a vectorised replacement would change bits.
#include "array/unitless.hh"

#include <cmath>
#include <cstring>

namespace quarmel::array {

namespace {

template <class F>
void each(const quantity::formula::Conversion& c, In in, Out out, std::size_t n, F f) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::ptrdiff_t>(i);
    double v;
    std::memcpy(&v, in.data + k * in.step, sizeof v);
    const double r = f(c(v));
    std::memcpy(out.data + k * out.step, &r, sizeof r);
  }
}

}  // namespace

void unitless_math(UnitlessMath fn, const quantity::formula::Conversion& into_unitless, In in,
                   Out out, std::size_t n) noexcept {
  switch (fn) {
    case UnitlessMath::Exp:
      return each(into_unitless, in, out, n, [](double v) { return std::exp(v); });
    case UnitlessMath::Log:
      return each(into_unitless, in, out, n, [](double v) { return std::log(v); });
    case UnitlessMath::Log10:
      return each(into_unitless, in, out, n, [](double v) { return std::log10(v); });
  }
}

}  // namespace quarmel::array
