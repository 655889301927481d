// The three text forms of a collection: plain symbols, LaTeX, and unit names.
#include "unit/render.hh"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace quarmel::unit {

namespace {

struct Form {
  bool use_names;
  std::string_view power;  // between a unit's text and its exponent
  char separator;
  bool latex;
};

constexpr Form kPlain{false, "", '.', false};
constexpr Form kDescriptive{true, "", '.', false};
constexpr Form kLatex{false, "^", '~', true};

// "%" would comment out the rest of the formula, and "#", "&" and "$" stop TeX with an error
// in math mode, so those four are escaped; every other character is written as it is.
void append_latex_text(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '%' || c == '#' || c == '&' || c == '$') out += '\\';
    out += c;
  }
}

// The parts of one side of the fraction, written back to back into one buffer
// so that a whole side costs at most one allocation.
class Side {
 public:
  void add(const SingleUnit& u, double exponent, const Form& form) {
    const std::size_t begin = text_.size();
    if (form.latex) {
      append_latex_text(text_, u.symbol());
    } else {
      text_ += form.use_names ? u.name() : u.symbol();
    }
    if (exponent != 1.0) {
      text_ += form.power;
      const std::size_t digits = text_.size();
      append_number_text(text_, exponent);
      // TeX takes only the first character after "^" as the superscript, so
      // m^12 would read as m^1 followed by a 2: longer exponents go in a group.
      if (form.latex && text_.size() - digits > 1) {
        text_.insert(digits, 1, '{');
        text_ += '}';
      }
    }
    parts_.push_back(Part{begin, text_.size() - begin});
  }

  bool empty() const noexcept { return parts_.empty(); }

  // Byte order of the UTF-8 texts, so the output never depends on map order.
  void append_sorted(std::string& out, char separator) {
    const auto view = [this](const Part& p) {
      return std::string_view(text_).substr(p.begin, p.size);
    };
    std::stable_sort(parts_.begin(), parts_.end(),
                     [&](const Part& a, const Part& b) { return view(a) < view(b); });
    bool first = true;
    for (const Part& p : parts_) {
      if (!first) out += separator;
      first = false;
      out += view(p);
    }
  }

 private:
  struct Part {
    std::size_t begin;
    std::size_t size;
  };
  std::string text_;
  SmallVector<Part, 8> parts_;
};

std::string render(const UnitCollection& c, const Form& form) {
  Side numerator;
  Side denominator;
  for (const UnitEntry& entry : c.units) {
    // Zero and NaN exponents fail both tests and are shown nowhere.
    if (entry.exponent > 0) {
      numerator.add(entry.unit, entry.exponent, form);
    } else if (entry.exponent < 0) {
      denominator.add(entry.unit, -entry.exponent, form);
    }
  }

  std::string out;
  const bool fraction = !denominator.empty();
  if (form.latex) {
    out += fraction ? "\\mathrm{\\frac{" : "\\mathrm{";
  } else {
    out += '[';
  }
  if (fraction && numerator.empty()) {
    out += '1';
  } else {
    numerator.append_sorted(out, form.separator);
  }
  if (fraction) {
    out += form.latex ? "}{" : "/";
    denominator.append_sorted(out, form.separator);
  }
  if (form.latex) {
    out += fraction ? "}}" : "}";
  } else {
    out += ']';
  }
  return out;
}

}  // namespace

std::string as_string(const UnitCollection& c) { return render(c, kPlain); }
std::string as_latex(const UnitCollection& c) { return render(c, kLatex); }
std::string as_descriptive_string(const UnitCollection& c) { return render(c, kDescriptive); }

}  // namespace quarmel::unit
