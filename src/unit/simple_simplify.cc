// Quick normalisation: cancels opposing units pairwise and recomputes dimensions and scale.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// ---- The same cancellation, by classes of units
//
// The scan above tests pairs: n^2 tests for n units even when nothing cancels, and a
// product chain (q = q * y, one new unit each time) costs n^3 over its n steps. When
// "same dimension" is exact equality of vectors, which units pair depends only on each
// unit's dimension vector (its group) and the sign of its exponent: a row of group g and
// sign s pairs with the rows of (g, other sign) and of (-g, s), where -g is the group of
// the negated vector (for the zero vector, -g is g and only the first rule applies, as
// the same-dimension test comes first). The first pair of the scan is then the first
// row of the earliest class that has a partner class, with the first row of its
// partner classes. Removals always take the first row of a class; a survivor that
// changes sign joins the other class of its group. So the scan is replayed with one
// ordered queue per class and an ordered set of the classes that have a partner: the
// same pairs, in the same order, with the same arithmetic (cancel_pair), at
// O(n log n).
//
// "Same dimension" is exact equality when every component is finite and no two
// different values among the components and their negations are the same under the
// rounding rule (same_dimension_component); otherwise the pair scan runs.

// Small collections, the usual case, are scanned: nothing to set up.
constexpr std::size_t kScannedSize = 16;

using DimensionKey = std::array<std::uint64_t, single_unit::kDimensionCount>;

// The bits of a vector's components, with -0.0 as 0.0 (they are the same component).
DimensionKey key_of(const Dimensions& d, bool negated) noexcept {
  DimensionKey k{};
  for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) {
    k[i] = std::bit_cast<std::uint64_t>((negated ? -d[i] : d[i]) + 0.0);
  }
  return k;
}

bool rounding_is_exact(const UnitMap& work) {
  std::vector<double> values;
  values.reserve(2 * single_unit::kDimensionCount * work.size());
  for (const UnitEntry& e : work) {
    if (!std::isfinite(e.exponent)) return false;
    for (double d : e.unit.dimensions()) {
      if (!std::isfinite(d)) return false;
      values.push_back(d + 0.0);
      values.push_back(-d + 0.0);
    }
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  // Two values can be the same component only when they are within the rule's
  // distance; twice that distance bounds the window for certain. Within it, only
  // whole numbers (never the same when different) let the scan go on, and they lie
  // at least 1 apart: a window holds a few hundred of them at most.
  for (std::size_t a = 0; a < values.size(); ++a) {
    for (std::size_t b = a + 1; b < values.size(); ++b) {
      const double x = values[a];
      const double y = values[b];
      const double reach =
          2.0 * single_unit::kDimensionRounding * std::max({1.0, std::fabs(x), std::fabs(y)});
      if (!(y - x <= reach)) break;
      if (single_unit::same_dimension_component(x, y)) return false;
    }
  }
  return true;
}

// Cancels `work` as the scan would; false (with `work` unchanged) when the classes
// cannot decide it exactly.
bool cancel_by_classes(UnitMap& work) {
  if (!rounding_is_exact(work)) return false;
  const std::size_t n = work.size();
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // Groups, numbered in the order of their keys.
  std::vector<std::pair<DimensionKey, std::size_t>> keyed(n);
  for (std::size_t i = 0; i < n; ++i) keyed[i] = {key_of(work[i].unit.dimensions(), false), i};
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::size_t> group(n);
  std::vector<DimensionKey> group_keys;
  std::vector<std::size_t> member;  // one row of each group
  for (const auto& [key, row] : keyed) {
    if (group_keys.empty() || group_keys.back() != key) {
      group_keys.push_back(key);
      member.push_back(row);
    }
    group[row] = group_keys.size() - 1;
  }
  std::vector<std::size_t> opposite(group_keys.size(), kNone);
  for (std::size_t g = 0; g < group_keys.size(); ++g) {
    const DimensionKey negated = key_of(work[member[g]].unit.dimensions(), true);
    const auto found = std::lower_bound(group_keys.begin(), group_keys.end(), negated);
    if (found != group_keys.end() && *found == negated) {
      opposite[g] = static_cast<std::size_t>(found - group_keys.begin());
    }
  }

  // Class 2g + s: the rows of group g whose exponent has sign bit s, first row first.
  using Queue = std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>>;
  std::vector<Queue> rows(2 * group_keys.size());
  const auto class_of = [&](std::size_t row) {
    return 2 * group[row] + (std::signbit(work[row].exponent) ? 1 : 0);
  };
  for (std::size_t i = 0; i < n; ++i) rows[class_of(i)].push(i);
  // The first row of every partner class of class c, or kNone.
  const auto first_partner = [&](std::size_t c) {
    const std::size_t g = c / 2;
    const std::size_t s = c % 2;
    std::size_t first = kNone;
    const Queue& same = rows[2 * g + (1 - s)];
    if (!same.empty()) first = same.top();
    if (opposite[g] != kNone && opposite[g] != g) {
      const Queue& opp = rows[2 * opposite[g] + s];
      if (!opp.empty()) first = std::min(first, opp.top());
    }
    return first;
  };
  // The classes with a partner, by their first row; `listed` is each one's entry.
  std::set<std::pair<std::size_t, std::size_t>> ready;
  std::vector<std::size_t> listed(rows.size(), kNone);
  const auto refresh = [&](std::size_t c) {
    if (listed[c] != kNone) ready.erase({listed[c], c});
    listed[c] = kNone;
    if (!rows[c].empty() && first_partner(c) != kNone) {
      listed[c] = rows[c].top();
      ready.insert({listed[c], c});
    }
  };
  for (std::size_t c = 0; c < rows.size(); ++c) refresh(c);

  std::vector<double> exponents(n);
  for (std::size_t i = 0; i < n; ++i) exponents[i] = work[i].exponent;
  std::vector<bool> gone(n, false);
  while (!ready.empty()) {
    const auto [i, ci] = *ready.begin();
    const std::size_t j = first_partner(ci);
    const std::size_t cj = 2 * group[j] + (std::signbit(exponents[j]) ? 1 : 0);
    UnitEntry a{work[i].unit, exponents[i]};
    UnitEntry b{work[j].unit, exponents[j]};
    double a_new = 0.0;
    double b_new = 0.0;
    // Finite exponents of paired units always leave one of them at zero.
    if (!cancel_pair(a, b, a_new, b_new)) return false;
    rows[ci].pop();
    rows[cj].pop();
    exponents[i] = a_new;
    exponents[j] = b_new;
    if (a_new == 0.0) {
      gone[i] = true;
    } else {
      rows[2 * group[i] + (std::signbit(a_new) ? 1 : 0)].push(i);
    }
    if (b_new == 0.0) {
      gone[j] = true;
    } else {
      rows[2 * group[j] + (std::signbit(b_new) ? 1 : 0)].push(j);
    }
    for (std::size_t g : {group[i], opposite[group[i]]}) {
      if (g == kNone) continue;
      refresh(2 * g);
      refresh(2 * g + 1);
    }
  }

  UnitMap out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!gone[i]) out.emplace_back(UnitEntry{work[i].unit, exponents[i]});
  }
  work = std::move(out);
  return true;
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
  if (work.size() <= kScannedSize || !cancel_by_classes(work)) {
    std::size_t row = 0;
    while ((row = adjust_first_pair(work, row)) != kNoPairLeft) {
    }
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
