// Quick normalisation: cancels opposing units pairwise and recomputes dimensions and scale.
#include <algorithm>
#include <cmath>
#include <limits>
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

constexpr std::size_t kNoPairLeft = std::numeric_limits<std::size_t>::max();

// Whether the scan would adjust the pair (row r, partner s). Every unit equals
// itself (a NaN scale included), so each is found again in the map and may pair.
bool adjustable(const UnitMap& work, std::size_t r, std::size_t s, double& a_out,
                double& b_out) noexcept {
  return cancel_pair(work[r], work[s], a_out, b_out);
}

bool adjustable(const UnitMap& work, std::size_t r, std::size_t s) noexcept {
  double a = 0.0;
  double b = 0.0;
  return adjustable(work, r, s, a, b);
}

// The first row before `limit` with a pair the scan would adjust, given that
// only the entry at `changed` may have gained one; `limit` when there is none.
std::size_t first_row_gaining_a_pair(const UnitMap& work, std::size_t changed,
                                     std::size_t limit) noexcept {
  for (std::size_t r = 0; r < limit; ++r) {
    if (r != changed) {
      if (adjustable(work, r, changed)) return r;
      continue;
    }
    for (std::size_t j = 0; j < work.size(); ++j) {
      if (j != r && adjustable(work, r, j)) return r;
    }
  }
  return limit;
}

// Adjusts the first pair, in scan order (row i, then partner j), that works
// against itself, scanning from row `from`, and returns the row to scan from
// next; kNoPairLeft when no pair is left. Entries of the working copy keep the
// input's relative order (removal preserves order), so walking the copy is
// walking the input while skipping what is gone.
//
// The normalisation adjusts the first such pair from the first entry, again and
// again; starting over each time made a collection of n units cost n^3. Whether
// a pair works against itself depends only on the two units and on the sign and
// kind (finite, infinite, NaN) of their exponents. An adjustment removes one
// entry or both and moves the survivor's exponent toward its partner's without
// changing its kind, so rows scanned before had no pair and still have none,
// unless the survivor changed sign (two negative exponents of negated
// dimensions leave a positive one): then the earliest row that pairs with it,
// or its own row, is where the scan that starts over finds its next pair.
std::size_t adjust_first_pair(UnitMap& work, std::size_t from) {
  for (std::size_t i = from; i < work.size(); ++i) {
    for (std::size_t j = 0; j < work.size(); ++j) {
      if (i == j) continue;
      double a_new = 0.0;
      double b_new = 0.0;
      if (!adjustable(work, i, j, a_new, b_new)) continue;
      const bool i_flips = std::signbit(a_new) != std::signbit(work[i].exponent);
      const bool j_flips = std::signbit(b_new) != std::signbit(work[j].exponent);
      // A first, then B; each leaves the map as soon as it reaches zero.
      work[i].exponent = a_new;
      work[j].exponent = b_new;
      const bool i_gone = a_new == 0.0;
      const bool j_gone = b_new == 0.0;
      // Erase the later position first so the earlier one stays valid.
      const std::size_t first = std::min(i, j);
      const std::size_t second = std::max(i, j);
      if (work[second].exponent == 0.0) work.erase(work.begin() + second);
      if (work[first].exponent == 0.0) work.erase(work.begin() + first);
      const std::size_t resume = j < i && j_gone ? i - 1 : i;
      if (!i_gone && i_flips) return first_row_gaining_a_pair(work, resume, resume);
      if (!j_gone && j_flips) {
        const std::size_t survivor = i < j && i_gone ? j - 1 : j;
        return first_row_gaining_a_pair(work, survivor, resume);
      }
      return resume;
    }
  }
  return kNoPairLeft;
}

// The slow path of the self-check: the two vectors sum the same products
// exponent x component in different orders, so each component may round at the size
// of those products, which a result near zero does not show.
bool same_dimensions_given_terms(const Dimensions& recomputed, const UnitCollection& c) noexcept {
  for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) {
    double terms = 0.0;
    for (const UnitEntry& entry : c.units) {
      terms += std::fabs(entry.exponent * entry.unit.dimensions()[i]);
    }
    if (!single_unit::same_dimension_component(recomputed[i], c.dimensions[i], terms)) {
      return false;
    }
  }
  return true;
}

}  // namespace

error::Result<UnitCollection> simple_simplify(const UnitCollection& c) {
  UnitMap work = c.units;
  std::size_t row = 0;
  while ((row = adjust_first_pair(work, row)) != kNoPairLeft) {
  }

  // The recomputed vector is the one kept: it is the sum over the entries the result
  // really holds, which the full simplification relies on. It may differ from the
  // carried one by rounding alone (fractional exponents added in another order).
  UnitCollection out = UnitCollection::from_single_unit_hashmap(std::move(work));
  if (single_unit::same_dimensions(out.dimensions, c.dimensions) ||
      same_dimensions_given_terms(out.dimensions, c)) {
    return out;
  }

  std::string message = "Error on simple_simplify\nStarted with: ";
  message.append(as_string(c)).append(", ").append(dimensions_text(c.dimensions));
  message.append("\nEnded with: ").append(as_string(out)).append(", ");
  message.append(dimensions_text(out.dimensions));
  return error::internal_failure(std::move(message));
}

}  // namespace quarmel::unit
