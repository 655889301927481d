// The rounding loops: one normalisation and one rounding per element, nothing shared
// between elements but the constants of the call.
#include "array/rounding.hh"

#include <cmath>
#include <cstring>

#include "quantity/rounding.hh"

namespace quarmel::array {

namespace {

template <class Round>
void each(const quantity::formula::Conversion& normalise, In in, Out out, std::size_t n,
          Round&& round) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    double v;
    std::memcpy(&v, in.data + std::ptrdiff_t(i) * in.step, sizeof v);
    const double r = round(normalise(v));
    std::memcpy(out.data + std::ptrdiff_t(i) * out.step, &r, sizeof r);
  }
}

}  // namespace

void round_to_integer(const quantity::formula::Conversion& normalise, In in, Out out,
                      std::size_t n) noexcept {
  each(normalise, in, out, n, [](double v) { return std::round(v); });
}

void round_to_digits(const quantity::formula::Conversion& normalise, std::int32_t ndigits, In in,
                     Out out, std::size_t n) noexcept {
  // The power is the same for every element: worked out once, as the scalar works it out.
  const double factor = quantity::power_of_ten(ndigits);
  each(normalise, in, out, n, [factor](double v) { return quantity::round_to(v, factor); });
}

void round_to_significant(const quantity::formula::Conversion& normalise, std::int32_t n_sig_figs,
                          In in, Out out, std::size_t n) noexcept {
  each(normalise, in, out, n,
       [n_sig_figs](double v) { return quantity::round_to_significant(v, n_sig_figs); });
}

}  // namespace quarmel::array
