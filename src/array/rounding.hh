// Rounding of every element, as Quarmel's round() and round_sfig() round one value: the
// value is first normalised into its unit's quick normalisation (the scalar normalises
// itself in place before it rounds), then rounded by the same inline functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "array/kernels.hh"

namespace quarmel::array {

// std::round(normalise(v)): round() without ndigits.
void round_to_integer(const quantity::formula::Conversion& normalise, In in, Out out,
                      std::size_t n) noexcept;
// round_to(normalise(v), 10^ndigits): round() with ndigits.
void round_to_digits(const quantity::formula::Conversion& normalise, std::int32_t ndigits, In in,
                     Out out, std::size_t n) noexcept;
// round_to_significant(normalise(v), n_sig_figs): round_sfig().
void round_to_significant(const quantity::formula::Conversion& normalise, std::int32_t n_sig_figs,
                          In in, Out out, std::size_t n) noexcept;

}  // namespace quarmel::array
