// Quick normalisation: cancels opposing units pairwise and recomputes dimensions and scale.
#include <algorithm>
#include <cmath>
#include <string>

#include "unit/render.hh"
#include "unit/simplify.hh"

namespace quarmel::unit {

namespace {

// The sign of an exponent is its sign bit, so -0.0 counts as negative.
bool negative(double exponent) noexcept { return std::signbit(exponent); }

// The new exponents of a pair that works against itself, or false when the pair
// stays as it is. The same-dimension test comes first, so two dimensionless units
// of the same sign are never cancelled through the negated-dimension rule.
bool cancel_pair(const UnitEntry& a_entry, const UnitEntry& b_entry, double& a_out,
                 double& b_out) noexcept {
  const double a = a_entry.exponent;
  const double b = b_entry.exponent;
  const Dimensions& da = a_entry.unit.dimensions();
  const Dimensions& db = b_entry.unit.dimensions();
  if (single_unit::same_dimensions(da, db)) {
    if (negative(a) == negative(b)) return false;
    if (!negative(a)) {
      const double x = std::min(a, std::fabs(b));
      a_out = a - x;
      b_out = b + x;
    } else {
      const double x = std::min(std::fabs(a), b);
      a_out = a + x;
      b_out = b - x;
    }
  } else if (single_unit::opposite_dimensions(da, db)) {
    if (negative(a) != negative(b)) return false;
    const double x = std::min(a, b);  // the lower value, not the smaller magnitude
    a_out = a - x;
    b_out = b - x;
  } else {
    return false;
  }
  // With finite exponents one of the two always lands exactly on zero. Infinite or
  // NaN exponents can leave both non-zero (inf - inf); such a pair is left alone,
  // otherwise the scan would restart on it forever.
  return a_out == 0.0 || b_out == 0.0;
}

// One pass over the pairs. Entries of the working copy keep the input's relative
// order (removal preserves order), so walking the copy is walking the input while
// skipping what is gone. A unit that is unequal to itself (NaN in a field) can
// never be found again in a map, so it takes part in no pair.
bool adjust_first_pair(UnitMap& work) {
  for (std::size_t i = 0; i < work.size(); ++i) {
    for (std::size_t j = 0; j < work.size(); ++j) {
      if (i == j) continue;
      double a_new = 0.0;
      double b_new = 0.0;
      if (!cancel_pair(work[i], work[j], a_new, b_new)) continue;
      if (!(work[i].unit == work[i].unit) || !(work[j].unit == work[j].unit)) continue;
      // A first, then B; each leaves the map as soon as it reaches zero.
      work[i].exponent = a_new;
      work[j].exponent = b_new;
      // Erase the later position first so the earlier one stays valid.
      const std::size_t first = std::min(i, j);
      const std::size_t second = std::max(i, j);
      if (work[second].exponent == 0.0) work.erase(work.begin() + second);
      if (work[first].exponent == 0.0) work.erase(work.begin() + first);
      return true;
    }
  }
  return false;
}

}  // namespace

error::Result<UnitCollection> simple_simplify(const UnitCollection& c) {
  UnitMap work = c.units;
  // Every adjustment abandons the scan and starts again from the first entry.
  while (adjust_first_pair(work)) {
  }

  // The recomputed vector is the one kept: it is the sum over the entries the result
  // really holds, which the full simplification relies on. It may differ from the
  // carried one by rounding alone (fractional exponents added in another order).
  UnitCollection out = UnitCollection::from_single_unit_hashmap(std::move(work));
  if (single_unit::same_dimensions(out.dimensions, c.dimensions)) return out;

  std::string message = "Error on simple_simplify\nStarted with: ";
  message.append(as_string(c)).append(", ").append(dimensions_text(c.dimensions));
  message.append("\nEnded with: ").append(as_string(out)).append(", ");
  message.append(dimensions_text(out.dimensions));
  return error::internal_failure(std::move(message));
}

}  // namespace quarmel::unit
