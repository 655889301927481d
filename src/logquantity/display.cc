// Log quantity texts: the number text of the value beside the unit symbol.
#include "logquantity/display.hh"

#include <utility>

#include "unit/render.hh"

namespace quarmel::logquantity {

std::string text(const LogQuarmelRecord& r) {
  std::string out;
  out.reserve(32);
  unit::append_number_text(out, r.value);
  return with_symbol(std::move(out), r);
}

std::string with_symbol(std::string number, const LogQuarmelRecord& r) {
  number.append(" [").append(r.unit.symbol).append("]");
  return number;
}

}  // namespace quarmel::logquantity
