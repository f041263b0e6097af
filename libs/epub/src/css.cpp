// The e-book style sheet. Generated rules share one layout: selectors, " {", one declaration a
// line indented by two spaces, "}".
#include "css.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/unicode.h"

namespace marrowleaf::epub {

namespace unicode = base::unicode;

namespace {

#include "fixed_rules.inc"

// Builds the book's style sheet as one string. write_book_css starts from the fixed rules, tidied
// once and kept, then adds picture and font rules, the theme, the book-wide options and last the
// rules scoped to section classes. Between selectors of equal weight the later rule wins, so this
// order decides what overrides what. The StyleRegistry lists the widths and classes in use, so it
// must be complete before the sheet is written.
const std::string& tidy_fixed_rules() {
  static const std::string kTidy = tidy_css(kFixedRules);
  return kTidy;
}

// The text cut after every "}" (the remainder after the last one is dropped).
std::vector<std::string_view> rule_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '}') {
      pieces.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  return pieces;
}

std::string_view trim(std::string_view s) { return unicode::trim_white_space(s); }

// Relative luminance as defined by WCAG, from sRGB channels of 0 to 255: each channel is made
// linear, then weighted. Black gives 0 and white 1.
double luminance(const double rgb[3]) {
  double channels[3];
  for (int i = 0; i < 3; ++i) {
    const double c = rgb[i] / 255.0;
    channels[i] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2];
}

// The WCAG contrast ratio against black, whose luminance is 0. It runs from 1 for black to 21 for
// white.
double contrast_on_black(const double rgb[3]) { return (luminance(rgb) + 0.05) / 0.05; }

// Repeats paragraph rules of a sheet under a section class. The override "section.x p" outweighs a
// rule such as "p.flush", which would lose its own indent or margin; the copy "section.x p.flush"
// outweighs the override in turn.
void paragraph_copies(std::string& out, std::string_view sheet, std::string_view css_class) {
  for (std::string_view piece : rule_pieces(sheet)) {
    const auto brace = piece.find('{');
    // The lone "}" that ends an at-rule comes through as a piece without "{".
    if (brace == std::string_view::npos) continue;
    const std::string_view selectors = trim(piece.substr(0, brace));
    const std::string_view body = piece.substr(brace + 1);
    if (selectors.find('@') != std::string_view::npos) continue;
    // The override sets indent and margin only, so rules without either need no copy.
    if (body.find("text-indent") == std::string_view::npos && body.find("margin") == std::string_view::npos) continue;
    std::vector<std::string> kept;
    std::size_t start = 0;
    while (start <= selectors.size()) {
      const auto comma = selectors.find(',', start);
      const std::string_view one = trim(selectors.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (auto scoped = scope_paragraph_selector(one, css_class)) kept.push_back(std::move(*scoped));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    // If no selector of the list ends in a suitable paragraph, the rule is dropped, as a body
    // without selectors would be broken CSS.
    if (kept.empty()) continue;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i > 0) out += ",\n";
      out += kept[i];
    }
    out += " {";
    // The body still holds its closing brace, because rule_pieces cuts after it.
    out += body;
    out += "\n";
  }
}

std::string scoped_rules(const EpubOptions& options, const StyleRegistry& styles) {
  std::string out;
  const std::string& fixed = tidy_fixed_rules();
  for (const std::string& n : styles.opener_classes) {
    out += fmt::format(
        "section.{0} h1 {{\n  text-align: center;\n}}\nsection.{0} h1 .label {{\n  text-transform: none;\n"
        "  letter-spacing: normal;\n  font-variant: normal;\n  font-variant-caps: normal;\n}}\n",
        n);
    const std::string prefix = "." + n + " ";
    for (std::string_view piece : rule_pieces(fixed)) {
      piece = trim(piece);
      // The piece starts with the class, so putting "section" in front gives "section.name ..."
      // and a heavier selector than the fixed rule has.
      if (piece.rfind(prefix, 0) == 0) out += "section" + std::string(piece) + "\n";
    }
  }
  if (styles.titles_roman) out += "section.titles-roman h1 {\n  font-style: normal;\n}\n";
  if (styles.drop_cap) {
    for (std::string_view piece : rule_pieces(fixed)) {
      piece = trim(piece);
      // The prefix includes " {", so only the rule with this very selector matches, and the search
      // stops at the first.
      if (piece.rfind("p.opening::first-letter {", 0) == 0) {
        out += fmt::format("section.{} {}\n", "drop-cap", piece);
        break;
      }
    }
  }
  if (styles.ragged) out += "section.ragged p {\n  text-align: left;\n}\n";
  if (styles.justified) out += "section.justified p {\n  text-align: justify;\n}\n";
  if (styles.no_heading) out += "section.no-heading h1 {\n  display: none;\n}\n";
  if (styles.plain_page) {
    out +=
        "section.plain-page h1 {\n  font-size: 1em;\n  font-weight: normal;\n  font-style: normal;\n"
        "  font-variant: small-caps;\n  font-variant-caps: small-caps;\n  letter-spacing: 0.06em;\n"
        "  text-transform: none;\n  text-align: left;\n  margin: 0 0 1.6em;\n}\nsection.plain-page p {\n"
        "  hyphens: manual;\n  -epub-hyphens: manual;\n}\n";
  }
  if (styles.plain_centre) out += "section.plain-centre h1,\nsection.plain-centre p {\n  text-align: center;\n}\n";
  // Tidied before it is cut into rules, so that braces inside comments do not split it.
  const std::string theme = is_blank(options.theme_css) ? std::string() : tidy_css(options.theme_css);
  for (const auto& [mode, indent] : styles.paragraph_overrides) {
    const std::string c = mode == 1 ? "para-indent-" + std::to_string(indent) : "para-block";
    const std::string decls = mode == 1 ? fmt::format("text-indent: {}em;\n  margin-bottom: 0;", hundredths(indent))
                                        : std::string("text-indent: 0;\n  margin-bottom: 1em;");
    // The override has to be written along with its copies: they carry the same class and restore
    // the special paragraphs it would flatten.
    out += fmt::format("section.{} p {{\n  {}\n}}\n", c, decls);
    paragraph_copies(out, fixed, c);
    paragraph_copies(out, theme, c);
  }
  for (const auto& [colour, subheadings] : styles.accents) {
    // The class name takes the colour without "#", which would start an id selector. The rule
    // itself keeps the full colour.
    std::string_view hex = colour;
    while (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    const std::string a = std::string(subheadings ? "accent-sub-" : "accent-") + std::string(hex);
    out += accent_rules(a, colour, subheadings);
    if (auto lighter = dark_mode_colour(colour)) {
      // Follows the normal accent rules with the same selectors, so it wins when the reader's
      // device is in dark mode.
      out += "@media (prefers-color-scheme: dark) {\n" + accent_rules(a, *lighter, subheadings) + "}\n";
    }
  }
  // Stands last, so that it wins over the ragged, justified and indent rules of equal weight when
  // a section has several of these classes.
  if (styles.centred) {
    out += "section.centred p {\n  text-align: center;\n  text-indent: 0;\n  hyphens: manual;\n  -epub-hyphens: manual;\n}\n";
  }
  return out;
}

}  // namespace

// Writes hundredths as a decimal without trailing zeros, in integer arithmetic: 200 gives "2", 150
// gives "1.5" and 105 gives "1.05".
std::string hundredths(unsigned value) {
  std::string out = std::to_string(value / 100);
  const unsigned fraction = value % 100;
  if (fraction != 0) {
    out += fraction % 10 == 0 ? fmt::format(".{}", fraction / 10) : fmt::format(".{:02}", fraction);
  }
  return out;
}

// Works in two passes: the first removes comments outside quoted strings, the second trims line
// ends and reduces runs of blank lines to one, with none at the start or end. Lines emptied by
// removed comments are thus caught as well.
std::string tidy_css(std::string_view text) {
  std::string stripped;
  stripped.reserve(text.size());
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      stripped.push_back(c);
      // An escaped character is copied along with its backslash, so that an escaped quote does not
      // end the string.
      if (c == '\\' && i + 1 < text.size()) stripped.push_back(text[++i]);
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const auto end = text.find("*/", i + 2);
      // An unclosed comment swallows the rest of the text, as it does in CSS.
      if (end == std::string_view::npos) break;
      // Stops on the closing slash; the loop's own step then moves past it.
      i = end + 1;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    stripped.push_back(c);
  }
  std::string out;
  bool pending_blank = false;
  std::string_view rest = stripped;
  while (true) {
    const auto lf = rest.find('\n');
    std::string_view line = unicode::trim_end(rest.substr(0, lf));
    if (line.empty()) {
      // The blank line is only noted here and written once another line of text follows, which
      // keeps it from ending the sheet.
      if (!out.empty()) pending_blank = true;
    } else {
      if (pending_blank) out.push_back('\n');
      pending_blank = false;
      out += line;
      out.push_back('\n');
    }
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  return out;
}

// The same class name serves both the normal and the dark-mode colour, so it is passed apart from
// the colour.
std::string accent_rules(std::string_view a, std::string_view colour, bool subheadings) {
  std::string out = fmt::format(
      "section.{0} h1 {{\n  color: {1};\n}}\nsection.{0} div.title-rule {{\n  border-top-color: {1};\n}}\n", a, colour);
  if (subheadings) {
    out += fmt::format("section.{0} h2,\nsection.{0} h3,\nsection.{0} h4 {{\n  color: {1};\n}}\n", a, colour);
  }
  return out;
}

std::optional<std::string> scope_paragraph_selector(std::string_view selector, std::string_view css_class) {
  // A bare "p" gets no copy, as that would carry the same weight as the override and, coming
  // later, undo it.
  if (selector == "p") return std::nullopt;
  // Only the last part of the selector counts, since that is the element styled: "blockquote p"
  // qualifies, "p em" does not.
  const auto last_break = selector.find_last_of(" >");
  const std::string_view last = last_break == std::string_view::npos ? selector : selector.substr(last_break + 1);
  if (!(last == "p" || last.rfind("p.", 0) == 0 || last.rfind("p:", 0) == 0)) return std::nullopt;
  if (selector.rfind("section", 0) == 0) {
    const auto end = selector.find_first_of(" >");
    const std::string_view first = selector.substr(0, end);
    const std::string_view after = end == std::string_view::npos ? std::string_view{} : selector.substr(end);
    // The class joins an existing section part, as a second section in front would look for nested
    // sections: "section.a p.flush" becomes "section.a.x p.flush". The 7 is the length of
    // "section".
    return fmt::format("section{}.{}{}", first.substr(7), css_class, after);
  }
  return fmt::format("section.{} {}", css_class, selector);
}

// Finds a lighter form of a "#rrggbb" colour for dark mode. The result is empty if the colour has
// another length or a wrong digit, or reads well on black already.
std::optional<std::string> dark_mode_colour(std::string_view colour) {
  if (colour.size() != 7) return std::nullopt;
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    unsigned v = 0;
    for (const char c : colour.substr(1 + 2 * i, 2)) {
      const int d = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1));
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(d);
    }
    rgb[i] = v;
  }
  if (contrast_on_black(rgb) >= 4.5) return std::nullopt;
  // Mixes in white by tenths and takes the first step that reaches a contrast of 4.5. For #000000,
  // step 4 gives about 3.7 and step 5 about 5.3, with channels of 127.5 rounded to 128, so the
  // result is #808080.
  for (int k = 1; k <= 10; ++k) {
    double lighter[3];
    unsigned rounded[3];
    for (int i = 0; i < 3; ++i) {
      lighter[i] = rgb[i] + (255.0 - rgb[i]) * k / 10.0;
      rounded[i] = static_cast<unsigned>(std::clamp(std::round(lighter[i]), 0.0, 255.0));
    }
    // The contrast is judged on the unrounded channels; the colour written is rounded.
    if (contrast_on_black(lighter) >= 4.5) return fmt::format("#{:02x}{:02x}{:02x}", rounded[0], rounded[1], rounded[2]);
  }
  // Step 10 is pure white with a contrast of 21, so the loop has returned by then.
  return std::nullopt;
}

std::string write_book_css(const EpubOptions& options, const StyleRegistry& styles,
                           const std::vector<const EpubFont*>& fonts, bool redacted_used) {
  std::string out = tidy_fixed_rules();
  if (redacted_used) {
    out += "\n.redacted {\n  background-color: #000;\n  color: #000;\n  box-decoration-break: clone;\n}\n";
  }
  // Collected apart from the sheet, so that the separating blank line is added only if there are
  // picture rules.
  std::string pictures;
  for (const std::uint8_t n : styles.inline_widths) pictures += fmt::format("img.w-{0} {{\n  width: {0}%;\n}}\n", n);
  for (const std::uint8_t n : styles.scene_heights) {
    // Each step of height is 1.2em, so 2 gives 2.4em.
    pictures += fmt::format("img.h-{} {{\n  height: {:.1f}em;\n}}\n", n, n * 1.2);
  }
  if (styles.page_picture) {
    pictures +=
        "figure.image.page {\n  page-break-before: always;\n  page-break-after: always;\n  break-before: page;\n"
        "  break-after: page;\n}\n";
    if (!options.kindle) pictures += "figure.image.page img {\n  max-height: 100vh;\n}\n";
  }
  if (!styles.beside_widths.empty()) {
    for (const std::uint8_t n : styles.beside_widths) {
      pictures += fmt::format("figure.beside.w-{0} {{\n  width: {0}%;\n}}\n", n);
    }
    // The narrow-screen block has to stay behind the width and side rules: its selector weighs the
    // same as theirs, so only its place lets it undo the float.
    pictures +=
        "figure.beside img {\n  width: 100%;\n}\nfigure.beside.right {\n  float: right;\n  margin: 0.3em 0 0.5em 1em;\n}\n"
        "figure.beside.left {\n  float: left;\n  margin: 0.3em 1em 0.5em 0;\n}\nfigure.beside figcaption {\n"
        "  text-align: left;\n}\ndiv.clear {\n  clear: both;\n}\n@media (max-width: 30em) {\n  figure.image.beside {\n"
        "    float: none;\n    width: 70%;\n    margin: 1em auto;\n  }\n}\n";
  }
  if (!pictures.empty()) out += "\n" + pictures;
  if (!fonts.empty()) {
    out += "\n";
    for (const EpubFont* f : fonts) {
      out += fmt::format(
          "@font-face {{\n  font-family: \"{}\";\n  font-style: {};\n  font-weight: {};\n  src: url(\"../{}/{}\");\n}}\n",
          f->family, f->italic ? "italic" : "normal", f->bold ? "bold" : "normal", "fonts", f->file_name);
    }
    // The first font in the list sets the body text; the others are declared but not applied here.
    out += fmt::format("body {{\n  font-family: \"{}\", serif;\n}}\n", fonts.front()->family);
  }
  // After the fixed rules, so that the theme can override them, and before the options, so that a
  // chosen option beats a theme rule of the same weight.
  if (!is_blank(options.theme_css)) out += "\n" + tidy_css(options.theme_css);
  if (options.paragraph_mode == 1) {
    out += fmt::format("\np {{\n  text-indent: {}em;\n}}\n", hundredths(options.paragraph_indent));
  } else if (options.paragraph_mode == 2) {
    out += "\np {\n  text-indent: 0;\n  margin-bottom: 1em;\n}\n";
  }
  if (options.text_align == 1) out += "\np {\n  text-align: left;\n}\n";
  if (options.text_align == 2) {
    // The indent goes to 0 because it would push the first line off centre.
    out += "\np {\n  text-align: center;\n  text-indent: 0;\n  hyphens: manual;\n  -epub-hyphens: manual;\n}\n";
  }
  static constexpr const char* kFirst[] = {"", "font-variant: small-caps;\n  letter-spacing: 0.05em;",
                                           "font-style: italic;", "font-family: sans-serif;\n  font-weight: bold;"};
  // For each style, the second set resets what the other two styles set, so a heading does not mix
  // looks: italic, for instance, switches off small caps, wide spacing, bold and the sans-serif
  // family.
  static constexpr const char* kSecond[] = {
      "", "font-style: normal;\n  font-weight: normal;\n  font-family: inherit;",
      "font-variant: normal;\n  letter-spacing: normal;\n  font-weight: normal;\n  font-family: inherit;",
      "font-style: normal;\n  font-variant: normal;\n  letter-spacing: normal;"};
  static constexpr const char* kHeadings[] = {"h2", "h3", "h4"};
  std::string subheadings;
  for (int i = 0; i < 3; ++i) {
    const std::uint8_t s = options.subheading_styles[i];
    // Values outside 1 to 3 write no rule, which also keeps the table index in range.
    if (s >= 1 && s <= 3) subheadings += fmt::format("{} {{\n  {}\n  {}\n}}\n", kHeadings[i], kFirst[s], kSecond[s]);
  }
  if (!subheadings.empty()) out += "\n" + subheadings;
  if (options.roomy_subheadings) out += "\nh2,\nh3,\nh4 {\n  margin-top: 2.7em;\n}\n";
  const std::string scoped = scoped_rules(options, styles);
  if (!scoped.empty()) out += "\n" + scoped;
  // Placed after the theme and the scoped rules, so the chosen length wins at equal weight: 250
  // gives 2.5em.
  if (options.rule_length) {
    out += fmt::format("\ndiv.scene-break.rule,\ndiv.title-rule {{\n  width: {}em;\n}}\n", hundredths(*options.rule_length));
  }
  return out;
}

}  // namespace marrowleaf::epub
