// The text form of a log quantity: its number, then its unit's symbol in brackets.
#pragma once

#include <string>

#include "logquantity/record.hh"

namespace quarmel::logquantity {

// str() and repr(): "3 [dB]".
std::string text(const LogQuarmelRecord& r);

// `number` (the value already written out) followed by the bracketed symbol.
std::string with_symbol(std::string number, const LogQuarmelRecord& r);

}  // namespace quarmel::logquantity
