// Reading the styles and numbering parts, property elements, and style resolution.
#include "docx/styles.h"

#include <limits>

#include "base/xml.h"
#include "docx/package.h"
#include "unicode_text.h"

namespace marrowleaf::import::docx {

namespace {

using base::xml::Event;
using base::xml::EventKind;
using base::xml::local_name;
using base::xml::Tokenizer;

}  // namespace

// The optional plus sign is dropped before the length is checked, so "+255" passes. At most three
// digits reach the loop, so v stays at 999 or less and cannot overflow. "256" fails the last test,
// "0255" fails the length test, and a lone "+" counts as empty.
std::optional<std::uint8_t> unsigned_byte(std::string_view t) {
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty() || t.size() > 3) return std::nullopt;
  unsigned v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 255) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

namespace {

template <typename T>
void take(std::optional<T>& base, const std::optional<T>& over) {
  // The test is for presence, not truth: a stored false in over replaces a true in base, while an
  // unset field leaves base alone.
  if (over) base = over;
}

}  // namespace

// Reads one child element of a pPr into p; a local name not listed here changes nothing. Indents
// and spacing leave a field alone when its attribute cannot be read. The other branches set or
// clear their field whatever the attribute holds.
void read_paragraph_property(ParagraphProperties& p, std::string_view local, std::string_view attrs) {
  if (local == "jc") {
    auto v = attribute_value(attrs, "val").value_or("");
    // A missing or unknown value is stored as Start rather than left unset, so in overlay it
    // replaces an alignment inherited from a base style.
    if (v == "center") p.alignment = Alignment::Center;
    else if (v == "right" || v == "end") p.alignment = Alignment::End;
    else if (v == "both" || v == "distribute" || v == "lowKashida" || v == "mediumKashida" || v == "highKashida")
      p.alignment = Alignment::Justify;
    else p.alignment = Alignment::Start;
  } else if (local == "ind") {
    // The names left and right win over start and end, which are looked up when the first name
    // gives no integer.
    auto left = integer_attribute(attrs, "left");
    if (!left) left = integer_attribute(attrs, "start");
    if (left) p.left = left;
    auto right = integer_attribute(attrs, "right");
    if (!right) right = integer_attribute(attrs, "end");
    if (right) p.right = right;
    // A hanging indent and a first-line indent share one signed field: hanging 360 is stored as
    // -360, firstLine 360 as 360. When both are given, hanging wins.
    if (auto hanging = integer_attribute(attrs, "hanging")) {
      // The smallest 64-bit integer has no positive counterpart, so negating it would overflow;
      // the largest value is stored for it.
      p.first_line = *hanging == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                                          : -*hanging;
    } else if (auto first = integer_attribute(attrs, "firstLine")) {
      p.first_line = first;
    }
  } else if (local == "spacing") {
    if (auto v = integer_attribute(attrs, "before")) p.space_before = v;
    if (auto v = integer_attribute(attrs, "after")) p.space_after = v;
  } else if (local == "numId") {
    // An unreadable number clears the field, and a 0 is kept as a value, so it replaces an
    // inherited number in overlay.
    p.numbering_id = integer_attribute(attrs, "val");
  } else if (local == "ilvl") {
    auto v = integer_attribute(attrs, "val");
    // The range is checked before the cast to one byte; without that, 256 would wrap to level 0.
    // Out-of-range values clear the level.
    if (v && *v >= 0 && *v <= 255) p.numbering_level = static_cast<std::uint8_t>(*v);
    else p.numbering_level.reset();
  } else if (local == "outlineLvl") {
    auto v = attribute_value(attrs, "val");
    p.outline_level = v ? unsigned_byte(*v) : std::nullopt;
  } else if (local == "pageBreakBefore") {
    p.page_break_before = toggle_attribute(attrs);
  } else if (local == "bottom") {
    // Only the paragraph border has a bottom among the paragraph properties.
    auto v = attribute_value(attrs, "val").value_or("");
    // With no line style, or "nil" or "none", the field becomes false and not unset, which lets a
    // style switch off the border of the style it is based on.
    p.bottom_border = !v.empty() && v != "nil" && v != "none";
  }
}

// True when red, green and blue are each at most 0x30: "303030" is dark, "310000" is not. Anything
// but six hex digits, such as "auto" or a missing value, is not dark.
bool is_dark_colour(const std::optional<std::string>& colour) {
  if (!colour || colour->size() != 6) return false;
  for (std::size_t i = 0; i < 6; i += 2) {
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // The length of six, checked above, keeps i + 1 inside the string for each of the three digit
    // pairs.
    int hi = hex((*colour)[i]), lo = hex((*colour)[i + 1]);
    if (hi < 0 || lo < 0) return false;
    if (hi * 16 + lo > 0x30) return false;
  }
  return true;
}

// Reads one child element of an rPr into r, the counterpart of read_paragraph_property. The colour
// tests store a plain true or false, so a light colour in a derived style overrides a dark one
// below it.
void read_run_property(RunProperties& r, std::string_view local, std::string_view attrs) {
  if (local == "b") r.bold = toggle_attribute(attrs);
  else if (local == "i") r.italic = toggle_attribute(attrs);
  else if (local == "u") r.underline = toggle_attribute(attrs);
  else if (local == "caps") r.all_caps = toggle_attribute(attrs);
  else if (local == "smallCaps") r.small_caps = toggle_attribute(attrs);
  else if (local == "vanish") r.hidden = toggle_attribute(attrs);
  else if (local == "sz") {
    auto v = integer_attribute(attrs, "val");
    // The size field has 16 bits, so a negative value or one above 65535 clears it instead of
    // being cut to a wrong size.
    if (v && *v >= 0 && *v <= 65535) r.size = static_cast<std::uint16_t>(*v);
    else r.size.reset();
  } else if (local == "color") {
    r.dark_colour = is_dark_colour(attribute_value(attrs, "val"));
  } else if (local == "shd") {
    auto val = attribute_value(attrs, "val");
    // A solid pattern covers the cell or text with its pattern colour, so that attribute is
    // judged; with other patterns the fill is. Solid with color "000000" and fill "FFFFFF" is
    // dark, while "clear" with the same two colours is not.
    bool solid = val && text::ascii_equal_ignoring_case(*val, "solid");
    r.dark_shading = is_dark_colour(attribute_value(attrs, solid ? "color" : "fill"));
  } else if (local == "highlight") {
    auto val = attribute_value(attrs, "val");
    r.black_highlight = val && text::ascii_equal_ignoring_case(*val, "black");
  } else if (local == "vertAlign") {
    auto val = attribute_value(attrs, "val");
    // A value other than the two raised or lowered ones is stored as Baseline, which cancels a
    // superscript taken from a base style.
    r.vertical = val == std::optional<std::string>("superscript")   ? VerticalAlign::Superscript
                 : val == std::optional<std::string>("subscript") ? VerticalAlign::Subscript
                                                                   : VerticalAlign::Baseline;
  }
}

// Walks the styles part once, with the open property block, the open style and the defaults kept
// as state. A tokenizer error ends the walk like the end of input, and the styles already closed
// are returned.
StyleTable read_style_table(std::string_view text) {
  enum class Context { None, Paragraph, Run };
  StyleTable table;
  Tokenizer tokens(text);
  // The number of open elements in a subtree being passed over. While it is above zero, no tag
  // touches the other state.
  std::size_t skip = 0;
  Context context = Context::None;
  // The id and record of the style whose end tag has not come yet; empty between styles.
  std::optional<std::pair<std::string, StyleRecord>> current;
  bool in_defaults = false;
  auto property = [&](std::string_view local, std::string_view attrs) {
    if (context == Context::None) return;
    ParagraphProperties* p = nullptr;
    RunProperties* r = nullptr;
    // An open style takes the property ahead of the document defaults, and outside both it is
    // dropped.
    if (current) {
      p = &current->second.paragraph;
      r = &current->second.run;
    } else if (in_defaults) {
      p = &table.default_paragraph;
      r = &table.default_run;
    } else {
      return;
    }
    if (context == Context::Paragraph) read_paragraph_property(*p, local, attrs);
    else read_run_property(*r, local, attrs);
  };
  while (true) {
    Event e = tokens.next();
    if (e.kind == EventKind::EndOfInput || e.kind == EventKind::Error) break;
    if (skip > 0) {
      if (e.kind == EventKind::StartTag) ++skip;
      else if (e.kind == EventKind::EndTag) --skip;
      continue;
    }
    if (e.kind == EventKind::StartTag || e.kind == EventKind::EmptyTag) {
      bool empty = e.kind == EventKind::EmptyTag;
      std::string_view local = local_name(e.name);
      if (local == "pPr" || local == "rPr") {
        // An empty element has no end tag to reset the context, so it must not open one, or the
        // tags after it would be read as its properties.
        context = empty ? Context::None : (local == "pPr" ? Context::Paragraph : Context::Run);
      } else if (local == "trPr" || local == "tcPr" || local == "tblPr" || local == "tblStylePr" ||
                 local == "rPrChange" || local == "pPrChange") {
        // These blocks hold properties of table parts or the former ones of a tracked change,
        // which must not land in the style itself. For a pPrChange with a pPr inside, the count
        // goes 1, 2, 1, 0, and the inner end tag does not close the outer context.
        if (!empty) skip = 1;
      } else if (local == "style") {
        auto type = attribute_value(e.attributes, "type");
        StyleRecord record;
        record.kind = type == std::optional<std::string>("paragraph")   ? StyleKind::Paragraph
                      : type == std::optional<std::string>("character") ? StyleKind::Character
                                                                        : StyleKind::Other;
        std::string id = attribute_value(e.attributes, "styleId").value_or("");
        if (record.kind == StyleKind::Paragraph) {
          auto def = attribute_value(e.attributes, "default");
          // If several paragraph styles are marked as default, the last one read stays.
          if (def && is_true_flag(*def)) table.default_paragraph_style = id;
        }
        if (empty) {
          // A style without children gets no end tag, so it is stored here. A later style with the
          // same id replaces the earlier one.
          table.styles[id] = std::move(record);
        } else {
          current.emplace(std::move(id), std::move(record));
        }
      } else if (local == "name" && context == Context::None) {
        if (current) current->second.name = attribute_value(e.attributes, "val").value_or("");
      } else if (local == "basedOn" && context == Context::None) {
        if (current) current->second.based_on = attribute_value(e.attributes, "val");
      } else if (local == "docDefaults") {
        in_defaults = !empty;
      } else if (local == "lang" && in_defaults && context != Context::Paragraph) {
        // The language counts just inside the default run properties; a lang there with no value
        // or an empty one clears what was read before.
        if (context == Context::Run) {
          auto val = attribute_value(e.attributes, "val");
          if (val && !val->empty()) table.default_language = val;
          else table.default_language.reset();
        }
      } else {
        property(local, e.attributes);
      }
    } else if (e.kind == EventKind::EndTag) {
      std::string_view local = local_name(e.name);
      if (local == "pPr" || local == "rPr") {
        context = Context::None;
      } else if (local == "style") {
        if (current) {
          // A style enters the table at its end tag, so one cut off by an error in the part is not
          // stored.
          table.styles[current->first] = std::move(current->second);
          current.reset();
        }
      } else if (local == "docDefaults") {
        in_defaults = false;
      }
    }
  }
  return table;
}

// Fills two maps that are used in turn: an instance gives its abstract number, and that number
// with a level gives the format. If num 5 points to abstract 2, the format of its first level is
// under {2, 0}.
NumberingTable read_numbering_table(std::string_view text) {
  NumberingTable table;
  Tokenizer tokens(text);
  std::optional<std::int64_t> abstract, instance;
  std::optional<std::uint8_t> level;
  while (true) {
    Event e = tokens.next();
    if (e.kind == EventKind::EndOfInput || e.kind == EventKind::Error) break;
    std::string_view local = local_name(e.name);
    if (e.kind == EventKind::StartTag || e.kind == EventKind::EmptyTag) {
      if (local == "abstractNum") {
        abstract = integer_attribute(e.attributes, "abstractNumId");
      } else if (local == "lvl") {
        auto v = integer_attribute(e.attributes, "ilvl");
        level = v && *v >= 0 && *v <= 255 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*v)) : std::nullopt;
      } else if (local == "numFmt") {
        auto val = attribute_value(e.attributes, "val");
        // All three parts of the entry must be known. The end tag of abstractNum has cleared
        // abstract, so a level redefined inside a later num adds no format.
        if (abstract && level && val) table.level_formats[{*abstract, *level}] = *val;
      } else if (local == "num") {
        instance = integer_attribute(e.attributes, "numId");
      } else if (local == "abstractNumId") {
        auto v = integer_attribute(e.attributes, "val");
        if (instance && v) table.instances[*instance] = *v;
      }
    } else if (e.kind == EventKind::EndTag) {
      if (local == "lvl") level.reset();
      else if (local == "num") instance.reset();
      else if (local == "abstractNum") abstract.reset();
    }
  }
  return table;
}

// Lists the style itself first, then the styles it is based on, nearest first. An unknown id gives
// an empty chain. The pointers lead into table, which must outlive them.
std::vector<const StyleRecord*> style_chain(const StyleTable& table, std::string_view id) {
  std::vector<const StyleRecord*> chain;
  std::optional<std::string> next(id);
  // The limit counts the starting style too, so 33 allows 32 styles below it.
  while (next && chain.size() < kStyleChainLimit) {
    auto it = table.styles.find(*next);
    if (it == table.styles.end()) break;
    const StyleRecord* style = &it->second;
    for (const StyleRecord* seen : chain) {
      // A loop of styles ends here: with A based on B and B on A, the chain is A, B.
      if (seen == style) return chain;
    }
    chain.push_back(style);
    next = style->based_on;
  }
  return chain;
}

// Each field is listed by hand, so one added to ParagraphProperties needs a line here, or styles
// will not inherit it.
void overlay(ParagraphProperties& b, const ParagraphProperties& o) {
  take(b.left, o.left);
  take(b.right, o.right);
  take(b.first_line, o.first_line);
  take(b.space_before, o.space_before);
  take(b.space_after, o.space_after);
  take(b.numbering_id, o.numbering_id);
  take(b.outline_level, o.outline_level);
  take(b.numbering_level, o.numbering_level);
  take(b.page_break_before, o.page_break_before);
  take(b.alignment, o.alignment);
  take(b.bottom_border, o.bottom_border);
}

// The same holds for a field added to RunProperties.
void overlay(RunProperties& b, const RunProperties& o) {
  take(b.size, o.size);
  take(b.italic, o.italic);
  take(b.bold, o.bold);
  take(b.small_caps, o.small_caps);
  take(b.all_caps, o.all_caps);
  take(b.hidden, o.hidden);
  take(b.underline, o.underline);
  take(b.dark_colour, o.dark_colour);
  take(b.black_highlight, o.black_highlight);
  take(b.dark_shading, o.dark_shading);
  take(b.vertical, o.vertical);
}

namespace {

// A heading number 1-9 after a prefix ("heading 2", "überschrift +3").
std::optional<std::uint8_t> heading_number(std::string_view rest) {
  // The trim lets "heading2" and "heading 2" read alike. "heading 10" is out of range, and
  // "heading 1 char" fails as its rest is not a number.
  rest = text::trim_white_space(rest);
  auto n = unsigned_byte(rest);
  if (!n || *n < 1 || *n > 9) return std::nullopt;
  return n;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Expects a name already trimmed and in lower case. The tests run in order and the first match
// wins, so a numbered heading is settled before the looser tests for parts of a name.
std::optional<std::pair<StyleRole, std::uint8_t>> role_of_name(const std::string& n) {
  for (std::string_view prefix : {std::string_view("heading"), std::string_view("überschrift")}) {
    if (std::string_view(n).starts_with(prefix)) {
      if (auto level = heading_number(std::string_view(n).substr(prefix.size()))) {
        // Levels count from zero: "heading 1" gives 0 and "heading 9" gives 8.
        return std::pair{StyleRole::Heading, static_cast<std::uint8_t>(*level - 1)};
      }
    }
  }
  std::string_view v(n);
  // The space belongs to the prefix: "toc 1" matches, a longer word that merely starts with these
  // letters does not.
  if (v.starts_with("toc ") || v.starts_with("contents ") || v.starts_with("verzeichnis ") || v == "toc heading" ||
      v == "inhaltsverzeichnisüberschrift")
    return std::pair{StyleRole::Contents, std::uint8_t{0}};
  if (v == "title" || v == "titel") return std::pair{StyleRole::Title, std::uint8_t{0}};
  if (v == "subtitle" || v == "untertitel") return std::pair{StyleRole::Subtitle, std::uint8_t{0}};
  static constexpr std::string_view kQuotes[] = {"quote",      "zitat",      "motto",      "extract",     "epigraph",
                                                 "quotation",  "quotations", "block quote", "block text", "blockquote",
                                                 "blockzitat", "intense quote", "intensives zitat"};
  for (auto q : kQuotes) {
    if (v == q) return std::pair{StyleRole::Quotation, std::uint8_t{0}};
  }
  if (v == "caption" || v == "beschriftung") return std::pair{StyleRole::Caption, std::uint8_t{0}};
  bool verse = contains(v, "verse") || contains(v, "poem") || contains(v, "poetry") || contains(v, "gedicht") ||
               contains(v, "lyrik");
  bool headingish = contains(v, "heading") || contains(v, "title") || contains(v, "überschrift") || contains(v, "titel");
  // A name such as "poem title" marks a heading of verse and not its lines, so it gets no role
  // here.
  if (verse && !headingish) return std::pair{StyleRole::Verse, std::uint8_t{0}};
  return std::nullopt;
}

}  // namespace

// Role and hint are found independently: "Epigraph" gives the Quotation role and the Epigraph
// hint, "Dedication" a hint alone.
StyleNameReading read_style_name(std::string_view style_name) {
  std::string name = text::lower_case(text::trim_white_space(style_name));
  StyleNameReading out;
  if (auto role = role_of_name(name)) {
    out.role = role->first;
    out.level = role->second;
  }
  if (name == "motto" || name == "epigraph") {
    out.hint = StyleHint::Epigraph;
  } else if (name == "widmung" || name == "dedication") {
    out.hint = StyleHint::Dedication;
  }
  return out;
}

// Properties build up from the document defaults to the style itself, while role and hint come
// from the names, nearest style first.
ResolvedStyle resolve_style(const StyleTable& table, const std::optional<std::string>& id) {
  // Without an id the default style is used, or "Normal" if none is marked. An id not in the table
  // gives an empty chain, hence the bare defaults.
  std::string key = id ? *id : table.default_paragraph_style.value_or("Normal");
  std::vector<const StyleRecord*> chain = style_chain(table, key);
  ResolvedStyle out;
  out.paragraph = table.default_paragraph;
  out.run = table.default_run;
  // The chain runs from the style to its furthest base, so it is laid on in reverse and the
  // style's own settings come last and win.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    overlay(out.paragraph, (*it)->paragraph);
    overlay(out.run, (*it)->run);
  }
  // Role and hint are settled separately and may come from different styles: "Dedication" based on
  // "Quote" takes its hint from the first and its role from the second.
  bool decided = false;
  bool hinted = false;
  for (const StyleRecord* style : chain) {
    StyleNameReading reading = read_style_name(style->name);
    if (!decided && reading.role != StyleRole::None) {
      out.role = reading.role;
      out.level = reading.level;
      decided = true;
    }
    if (!hinted && reading.hint != StyleHint::None) {
      out.hint = reading.hint;
      hinted = true;
    }
  }
  // The outline level counts when no name in the chain gave a role. It starts from zero like
  // level, and 9 stands for body text, so 0 to 8 make headings.
  if (!decided && out.paragraph.outline_level && *out.paragraph.outline_level < 9) {
    out.role = StyleRole::Heading;
    out.level = *out.paragraph.outline_level;
  }
  return out;
}

}  // namespace marrowleaf::import::docx
