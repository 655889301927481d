// Element-wise loops over runs of float64 values: each applies a quantity plan's value
// formula to every element, so an element of the result is the bits the scalar engine
// gives for that element. The loops know nothing of Python or of NumPy's objects: a
// run is a base address and the step between elements in bytes (0 repeats one value).
#pragma once

#include <cstddef>

#include "quantity/plans.hh"

namespace quarmel::array {

using quantity::Side;

// A run of float64 values to read, or to write.
struct In {
  const char* data;
  std::ptrdiff_t step;
};
struct Out {
  char* data;
  std::ptrdiff_t step;
};

enum class Comparison { Less, LessEqual, Equal, NotEqual, Greater, GreaterEqual };

// self + other and self - other in self's unit (the side says which is written first).
void add(const quantity::SumFormula& f, In self, In other, Out out, std::size_t n) noexcept;
void subtract(const quantity::SumFormula& f, Side side, In self, In other, Out out,
              std::size_t n) noexcept;
// Products and quotients of raw values, normalised by `c`.
void multiply(const quantity::formula::Conversion& c, In a, In b, Out out, std::size_t n) noexcept;
void divide(const quantity::formula::Conversion& c, In num, In den, Out out,
            std::size_t n) noexcept;
// pow(base, exponent) normalised by `c`, with one exponent for every element, or one each.
void power(const quantity::formula::Conversion& c, In base, In exponent, Out out,
           std::size_t n) noexcept;
// -v and +v normalised by `c`.
void negative(const quantity::formula::Conversion& c, In in, Out out, std::size_t n) noexcept;
// c(v) for every element: a change of unit, or a normalisation (unary plus).
void convert(const quantity::formula::Conversion& c, In in, Out out, std::size_t n) noexcept;
// |v|, not normalised.
void absolute(In in, Out out, std::size_t n) noexcept;
// IEEE square and cube roots normalised by `c`.
void square_root(const quantity::formula::Conversion& c, In in, Out out, std::size_t n) noexcept;
void cube_root(const quantity::formula::Conversion& c, In in, Out out, std::size_t n) noexcept;
// self OP c(other): other converted into self's unit, then compared; `out` receives one
// byte per element (0 or 1), as NumPy's booleans.
void compare(Comparison op, const quantity::formula::Conversion& other_into_self, In self, In other,
             Out out, std::size_t n) noexcept;

}  // namespace quarmel::array
