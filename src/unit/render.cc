// The three text forms of a collection: plain symbols, LaTeX, and unit names.
#include "unit/render.hh"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "unit/unicode.hh"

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
// in math mode, so those four are escaped.
void append_latex_ascii(std::string& out, char c) {
  if (c == '%' || c == '#' || c == '&' || c == '$') out += '\\';
  out += c;
}

// A TeX command for a character outside ASCII, or empty when there is none and the
// character is copied as it is. Every command here is one that plain LaTeX math mode and
// matplotlib's mathtext both know, except \cent (mathtext, or LaTeX with wasysym).
std::string_view latex_command(char32_t c) noexcept {
  switch (c) {
    case U'\u00B5':  // MICRO SIGN
    case U'\u03BC': return "\\mu";
    case U'\u2126':  // OHM SIGN
    case U'\u03A9': return "\\Omega";
    case U'\u00C5':  // the letter, and the ANGSTROM SIGN
    case U'\u212B': return "\\mathring{A}";
    case U'\u00A2': return "\\cent";
    case U'\u03B1': return "\\alpha";
    case U'\u03B2': return "\\beta";
    case U'\u03B3': return "\\gamma";
    case U'\u03B4': return "\\delta";
    case U'\u03B5': return "\\epsilon";
    case U'\u03B6': return "\\zeta";
    case U'\u03B7': return "\\eta";
    case U'\u03B8': return "\\theta";
    case U'\u03B9': return "\\iota";
    case U'\u03BA': return "\\kappa";
    case U'\u03BB': return "\\lambda";
    case U'\u03BD': return "\\nu";
    case U'\u03BE': return "\\xi";
    case U'\u03C0': return "\\pi";
    case U'\u03C1': return "\\rho";
    case U'\u03C2': return "\\varsigma";
    case U'\u03C3': return "\\sigma";
    case U'\u03C4': return "\\tau";
    case U'\u03C5': return "\\upsilon";
    case U'\u03C6': return "\\phi";
    case U'\u03C7': return "\\chi";
    case U'\u03C8': return "\\psi";
    case U'\u03C9': return "\\omega";
    case U'\u0393': return "\\Gamma";
    case U'\u0394': return "\\Delta";
    case U'\u0398': return "\\Theta";
    case U'\u039B': return "\\Lambda";
    case U'\u039E': return "\\Xi";
    case U'\u03A0': return "\\Pi";
    case U'\u03A3': return "\\Sigma";
    case U'\u03A5': return "\\Upsilon";
    case U'\u03A6': return "\\Phi";
    case U'\u03A8': return "\\Psi";
    default: return {};
  }
}

// Prefixed units are built as the prefix's symbol followed by the unit's, and the micro
// prefix's symbol is the ASCII "u": a unit named "micro..." whose symbol starts with that
// "u" writes it as \mu.
bool micro_prefixed(const SingleUnit& u) noexcept {
  return u.name().starts_with("micro") && u.symbol().size() > 1 && u.symbol().front() == 'u';
}

// The symbol of `u` as LaTeX. Returns whether the text ends in a superscript (the degree
// mark), which an exponent may not follow directly.
bool append_latex_symbol(std::string& out, const SingleUnit& u) {
  std::string_view symbol = u.symbol();
  bool superscript = false;
  // A command followed by a letter needs a space between them ("\mu m", not "\mum").
  bool after_command = false;
  const auto command = [&](std::string_view text) {
    out += text;
    after_command = text.back() >= 'a' && text.back() <= 'z';
    after_command = after_command || (text.back() >= 'A' && text.back() <= 'Z');
  };
  if (micro_prefixed(u)) {
    command("\\mu");
    symbol.remove_prefix(1);
  }
  for (std::size_t pos = 0; pos < symbol.size();) {
    const unicode::Decoded d = unicode::decode_utf8(symbol, pos);
    superscript = false;
    if (d.code_point < 0x80) {
      const char c = symbol[pos];
      if (after_command && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) out += ' ';
      after_command = false;
      append_latex_ascii(out, c);
    } else if (d.code_point == U'\u00B0') {  // DEGREE SIGN, raised on an empty base
      out += "{}^{\\circ}";
      after_command = false;
      superscript = true;
    } else if (const std::string_view cmd = latex_command(d.code_point); !cmd.empty()) {
      command(cmd);
    } else {
      // A TeX engine that reads Unicode counts such a character as a letter too.
      if (after_command) out += ' ';
      out.append(symbol.substr(pos, d.size));
      after_command = false;
    }
    pos += d.size;
  }
  return superscript;
}

// The parts of one side of the fraction, written back to back into one buffer
// so that a whole side costs at most one allocation.
class Side {
 public:
  void add(const SingleUnit& u, double exponent, const Form& form) {
    // The sort key is the symbol as written before non-ASCII symbols became TeX commands
    // (only the four characters TeX cannot take are escaped in it), so the order of the
    // parts is that of the plain form's symbols, whatever the commands spell.
    const std::size_t begin = text_.size();
    if (form.latex) {
      for (const char c : u.symbol()) append_latex_ascii(text_, c);
    } else {
      text_ += form.use_names ? u.name() : u.symbol();
    }
    append_exponent(exponent, form);
    Part part{begin, text_.size() - begin, begin, text_.size() - begin};
    if (form.latex && needs_commands(u)) {
      const std::size_t out = text_.size();
      const bool superscript = append_latex_symbol(text_, u);
      // {}^{\circ}^2 would be a double superscript: the symbol goes in a group first.
      if (superscript && exponent != 1.0) {
        text_.insert(out, 1, '{');
        text_ += '}';
      }
      append_exponent(exponent, form);
      part.out_begin = out;
      part.out_size = text_.size() - out;
    }
    parts_.push_back(part);
  }

  bool empty() const noexcept { return parts_.empty(); }

  // Byte order of the UTF-8 texts, so the output never depends on map order.
  void append_sorted(std::string& out, char separator) {
    const auto key = [this](const Part& p) {
      return std::string_view(text_).substr(p.begin, p.size);
    };
    std::stable_sort(parts_.begin(), parts_.end(),
                     [&](const Part& a, const Part& b) { return key(a) < key(b); });
    bool first = true;
    for (const Part& p : parts_) {
      if (!first) out += separator;
      first = false;
      out += std::string_view(text_).substr(p.out_begin, p.out_size);
    }
  }

 private:
  struct Part {
    std::size_t begin;  // the sort key
    std::size_t size;
    std::size_t out_begin;  // the text written, the key itself unless commands replace symbols
    std::size_t out_size;
  };

  // Only a symbol with a byte outside ASCII, or the micro prefix's "u", is spelt otherwise in
  // LaTeX; every other symbol is its own key.
  static bool needs_commands(const SingleUnit& u) noexcept {
    for (const char c : u.symbol()) {
      if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return micro_prefixed(u);
  }

  void append_exponent(double exponent, const Form& form) {
    if (exponent == 1.0) return;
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
