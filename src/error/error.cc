// Message texts of the error kinds; the texts are part of the product.
#include "error/error.hh"

namespace quarmel::error {

// Builds the text from kind alone, with first and second appended exactly as stored; note is never
// part of it and is shown separately.
std::string QuarmelError::message() const {
  std::string out;
  // Each Kind has a case; a value outside the enum leaves out empty and returns an empty message.
  switch (kind) {
    case Kind::UnitNotFound: out.append("Unit ").append(first).append(" not found"); break;
    case Kind::LogUnitNotFound:
      out.append("Logarithmic ratio unit ").append(first).append(" not found");
      break;
    case Kind::ConstantNotFound: out.append("Constant ").append(first).append(" not found"); break;
    case Kind::IncompatibleUnits:
      out.append(first).append(" and ").append(second).append(" are not compatible");
      break;
    case Kind::NotCoercibleToUnit:
      out.append(first).append(" cannot be coerced into a unit");
      break;
    case Kind::NotCoercibleToNumber:
      out.append(first).append(" cannot be coerced into a number");
      break;
    case Kind::UnrepresentableUnit:
      out.append(first).append(
          " cannot be represented: unit exponents and dimensions must be finite and smaller "
          "than 2**53 in magnitude");
      break;
    case Kind::TooManyUnits:
      // first and second are decimal counts here, so counts 5000 and 4096 read "a unit of 5000
      // single units cannot be represented: a unit holds at most 4096".
      out.append("a unit of ")
          .append(first)
          .append(" single units cannot be represented: a unit holds at most ")
          .append(second);
      break;
    case Kind::DefinitionRefused:
      out.append("Unit ").append(first).append(" cannot be defined: ").append(second);
      break;
  }
  return out;
}

}  // namespace quarmel::error
