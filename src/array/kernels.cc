// The element-wise loops. Each public loop is compiled twice (for AVX2 and for the
// baseline) and picks the build that fits the processor when first called: the value
// formulas divide, and a division four wide is what keeps long arrays at memory speed.
// Vector or scalar, every operation is IEEE-rounded the same way (and nothing is
// contracted into a fused multiply-add), so both builds give the same bits.
#include "array/kernels.hh"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarmel::array {

namespace {

using quantity::SumFormula;
using quantity::formula::Conversion;

constexpr std::ptrdiff_t kDouble = sizeof(double);

inline double load(const char* p) noexcept {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store(char* p, double v) noexcept { std::memcpy(p, &v, sizeof v); }

// One value from `in` for every element: the contiguous shapes get loops the
// compiler can vectorise, anything else a plain strided loop.
template <class F>
inline void map1(In in, Out out, std::size_t n, F f) noexcept {
  if (in.step == kDouble && out.step == kDouble) {
    const auto* src = reinterpret_cast<const double*>(in.data);
    auto* dst = reinterpret_cast<double*>(out.data);
    for (std::size_t i = 0; i < n; ++i) dst[i] = f(src[i]);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    store(out.data + static_cast<std::ptrdiff_t>(i) * out.step,
          f(load(in.data + static_cast<std::ptrdiff_t>(i) * in.step)));
  }
}

template <class F>
inline void map2(In a, In b, Out out, std::size_t n, F f) noexcept {
  if (out.step == kDouble) {
    auto* dst = reinterpret_cast<double*>(out.data);
    if (a.step == kDouble && b.step == kDouble) {
      const auto* x = reinterpret_cast<const double*>(a.data);
      const auto* y = reinterpret_cast<const double*>(b.data);
      for (std::size_t i = 0; i < n; ++i) dst[i] = f(x[i], y[i]);
      return;
    }
    if (a.step == kDouble && b.step == 0) {
      const auto* x = reinterpret_cast<const double*>(a.data);
      const double y = load(b.data);
      for (std::size_t i = 0; i < n; ++i) dst[i] = f(x[i], y);
      return;
    }
    if (a.step == 0 && b.step == kDouble) {
      const double x = load(a.data);
      const auto* y = reinterpret_cast<const double*>(b.data);
      for (std::size_t i = 0; i < n; ++i) dst[i] = f(x, y[i]);
      return;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::ptrdiff_t>(i);
    store(out.data + k * out.step, f(load(a.data + k * a.step), load(b.data + k * b.step)));
  }
}

// The two forms of a conversion get a loop each, so neither pays for the other's branch.
template <class Raw>
inline void map1_converted(const Conversion& c, In in, Out out, std::size_t n, Raw raw) noexcept {
  const Conversion k = c;
  if (k.shift) {
    map1(in, out, n, [k, raw](double v) { return k.shifted(raw(v)); });
  } else {
    map1(in, out, n, [k, raw](double v) { return k.scaled(raw(v)); });
  }
}

template <class Raw>
inline void map2_converted(const Conversion& c, In a, In b, Out out, std::size_t n,
                           Raw raw) noexcept {
  const Conversion k = c;
  if (k.identity()) {
    // Products, quotients and powers never give a signalling NaN, so the conversion
    // would give each raw value back unchanged: one division per element saved.
    map2(a, b, out, n, raw);
  } else if (k.shift) {
    map2(a, b, out, n, [k, raw](double x, double y) { return k.shifted(raw(x, y)); });
  } else {
    map2(a, b, out, n, [k, raw](double x, double y) { return k.scaled(raw(x, y)); });
  }
}

template <class Test>
inline void compare_with(const Conversion& c, In self, In other, Out out, std::size_t n,
                         Test test) noexcept {
  const Conversion k = c;
  auto* dst = reinterpret_cast<unsigned char*>(out.data);
  const auto each = [&](auto convert) {
    if (out.step == 1 && self.step == kDouble && other.step == kDouble) {
      const auto* x = reinterpret_cast<const double*>(self.data);
      const auto* y = reinterpret_cast<const double*>(other.data);
      for (std::size_t i = 0; i < n; ++i) dst[i] = test(x[i], convert(y[i])) ? 1 : 0;
      return;
    }
    if (out.step == 1 && self.step == kDouble && other.step == 0) {
      const auto* x = reinterpret_cast<const double*>(self.data);
      const double y = convert(load(other.data));
      for (std::size_t i = 0; i < n; ++i) dst[i] = test(x[i], y) ? 1 : 0;
      return;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const auto j = static_cast<std::ptrdiff_t>(i);
      dst[j * out.step] =
          test(load(self.data + j * self.step), convert(load(other.data + j * other.step))) ? 1 : 0;
    }
  };
  if (k.shift) {
    each([k](double v) { return k.shifted(v); });
  } else {
    each([k](double v) { return k.scaled(v); });
  }
}

}  // namespace

// The ThreadSanitizer build compiles one baseline version of each loop instead
// (CMakeLists.txt says why): the same bits, only without the AVX2 speed.
#if defined(QUARMEL_SINGLE_TARGET_KERNELS)
#define QUARMEL_CLONED
#else
#define QUARMEL_CLONED [[gnu::target_clones("avx2", "default")]]
#endif

QUARMEL_CLONED void add(const SumFormula& f, In self, In other, Out out, std::size_t n) noexcept {
  const SumFormula k = f;
  using quantity::formula::in_scale;
  using quantity::formula::plus;
  if (k.result.shift) {
    map2(self, other, out, n, [k](double a, double b) {
      return k.result.shifted(plus(a, in_scale(b, k.other_scale, k.self_scale)));
    });
  } else {
    map2(self, other, out, n, [k](double a, double b) {
      return k.result.scaled(plus(a, in_scale(b, k.other_scale, k.self_scale)));
    });
  }
}

QUARMEL_CLONED void subtract(const SumFormula& f, Side side, In self, In other, Out out,
                             std::size_t n) noexcept {
  const SumFormula k = f;
  if (side == Side::Left) {
    map2(self, other, out, n, [k](double a, double b) { return k.subtract(a, b, Side::Left); });
  } else {
    map2(self, other, out, n, [k](double a, double b) { return k.subtract(a, b, Side::Right); });
  }
}

QUARMEL_CLONED void multiply(const Conversion& c, In a, In b, Out out, std::size_t n) noexcept {
  map2_converted(c, a, b, out, n,
                 [](double x, double y) { return quantity::formula::times(x, y); });
}

QUARMEL_CLONED void divide(const Conversion& c, In num, In den, Out out, std::size_t n) noexcept {
  map2_converted(c, num, den, out, n, [](double x, double y) { return x / y; });
}

// A power's raw values are never a signalling NaN, so an identity conversion is left out,
// as for products and quotients.
template <class Raw>
inline void map1_power(const Conversion& c, In in, Out out, std::size_t n, Raw raw) noexcept {
  if (c.identity()) {
    map1(in, out, n, raw);
  } else {
    map1_converted(c, in, out, n, raw);
  }
}

QUARMEL_CLONED void square(const Conversion& c, In base, Out out, std::size_t n) noexcept {
  map1_power(c, base, out, n, [](double x) { return quantity::formula::times(x, x); });
}

QUARMEL_CLONED void reciprocal(const Conversion& c, In base, Out out, std::size_t n) noexcept {
  map1_power(c, base, out, n, [](double x) { return 1.0 / x; });
}

void power(const Conversion& c, In base, In exponent, Out out, std::size_t n) noexcept {
  // One exponent for every element (a broadcast scalar, v ** 2): the loops of the common
  // exponents vectorise; they give each element exactly what formula::power gives.
  if (exponent.step == 0 && n > 0) {
    const double p = *reinterpret_cast<const double*>(exponent.data);
    if (p == 2.0) return square(c, base, out, n);
    if (p == -1.0) return reciprocal(c, base, out, n);
  }
  map2_converted(c, base, exponent, out, n,
                 [](double x, double p) { return quantity::formula::power(x, p); });
}

QUARMEL_CLONED void negative(const Conversion& c, In in, Out out, std::size_t n) noexcept {
  map1_converted(c, in, out, n, [](double v) { return -v; });
}

QUARMEL_CLONED void convert(const Conversion& c, In in, Out out, std::size_t n) noexcept {
  map1_converted(c, in, out, n, [](double v) { return v; });
}

QUARMEL_CLONED void absolute(In in, Out out, std::size_t n) noexcept {
  map1(in, out, n, [](double v) { return std::fabs(v); });
}

// The IEEE square root, as the processor's instruction gives it (what NumPy's np.sqrt
// computes). std::sqrt must also set errno for a negative value, which keeps the compiler
// from vectorising a loop around it; the instruction alone gives the same correctly
// rounded root. Written with SSE2, part of every x86-64 processor.
inline double ieee_sqrt(double v) noexcept {
#if defined(__SSE2__)
  const __m128d x = _mm_set_sd(v);
  return _mm_cvtsd_f64(_mm_sqrt_sd(x, x));
#else
  return std::sqrt(v);
#endif
}

QUARMEL_CLONED void square_root(const Conversion& c, In in, Out out, std::size_t n) noexcept {
#if defined(__SSE2__)
  if (!c.shift && in.step == kDouble && out.step == kDouble) {
    // Two at a time, the root then the conversion's product and quotient in the scalar
    // order: (from_scale x root) / to_scale.
    const auto* src = reinterpret_cast<const double*>(in.data);
    auto* dst = reinterpret_cast<double*>(out.data);
    const __m128d from = _mm_set1_pd(c.from_scale);
    const __m128d to = _mm_set1_pd(c.to_scale);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
      const __m128d root = _mm_sqrt_pd(_mm_loadu_pd(src + i));
      _mm_storeu_pd(dst + i, _mm_div_pd(_mm_mul_pd(from, root), to));
    }
    for (; i < n; ++i) dst[i] = c.scaled(ieee_sqrt(src[i]));
    return;
  }
#endif
  map1_converted(c, in, out, n, [](double v) { return ieee_sqrt(v); });
}

void cube_root(const Conversion& c, In in, Out out, std::size_t n) noexcept {
  map1_converted(c, in, out, n, [](double v) { return std::cbrt(v); });
}

QUARMEL_CLONED void compare(Comparison op, const Conversion& other_into_self, In self, In other,
                            Out out, std::size_t n) noexcept {
  switch (op) {
    case Comparison::Less:
      return compare_with(other_into_self, self, other, out, n,
                          [](double a, double b) { return a < b; });
    case Comparison::LessEqual:
      return compare_with(other_into_self, self, other, out, n,
                          [](double a, double b) { return a <= b; });
    case Comparison::Equal:
      return compare_with(other_into_self, self, other, out, n,
                          [](double a, double b) { return a == b; });
    case Comparison::NotEqual:
      return compare_with(other_into_self, self, other, out, n,
                          [](double a, double b) { return a != b; });
    case Comparison::Greater:
      return compare_with(other_into_self, self, other, out, n,
                          [](double a, double b) { return a > b; });
    case Comparison::GreaterEqual:
      return compare_with(other_into_self, self, other, out, n,
                          [](double a, double b) { return a >= b; });
  }
}

}  // namespace quarmel::array
