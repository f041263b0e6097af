// The main-file writer's context and the section pieces it asks for: edge strips, opener
// pictures, splitting a paragraph's inline content, and the literal lists of texts.
#include "typeset/main_file.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/unicode.h"
#include "emergency_breaks.h"
#include "runs.h"
#include "model/lang.h"
#include "typeset/inline_markup.h"
#include "typeset/literals.h"

namespace marrowleaf::typeset {

using gen::char_count;
using gen::children_of;

namespace unicode = base::unicode;
using model::Inline;

namespace {

// Resolves a book's parameters into the MainWriter that the later writing steps read and update,
// and gives those steps helpers that depend on their arguments alone. The lookups by name treat a
// missing value and one of another type alike, so main_writer needs no error paths. The strip and
// opener helpers answer with indices into the item and picture lists they are given, so an index
// has meaning only with that same list. The text list helpers need a writer that is already
// filled, since they hand it to prepare_text.
const ChoiceValue* choice_of(const ParamList& values, std::string_view name) {
  const ParamValue* v = find_value(values, name);
  return v ? std::get_if<ChoiceValue>(v) : nullptr;
}

bool is_choice(const ParamList& values, std::string_view name, std::string_view choice) {
  const ChoiceValue* c = choice_of(values, name);
  return c && c->value == choice;
}

// A missing value matches neither true nor false, so the caller picks the default by what it asks:
// is_bool(x, true) defaults to off and !is_bool(x, false) to on.
bool is_bool(const ParamList& values, std::string_view name, bool expected) {
  const ParamValue* v = find_value(values, name);
  return v && param_values_equal(*v, BoolValue{expected});
}

// A whole, non-negative value of an integer parameter; 0 otherwise.
std::uint64_t whole_value(const ParamList& values, std::string_view name) {
  const ParamValue* v = find_value(values, name);
  if (!v) return 0;
  if (const auto* i = std::get_if<IntegerValue>(v)) return i->value > 0 ? static_cast<std::uint64_t>(i->value) : 0;
  return 0;
}

}  // namespace

// The order of steps matters: the language must be known before the quote style and patterns, and
// the hyphenation mode before the minimum lengths and paragraph marks.
MainWriter main_writer(const model::Book& book, const ParamList& values, const SectionParams& sections,
                       const PageSetup& setup, const std::optional<PreviewWindow>& window,
                       const std::vector<PageEndWord>& page_end_words) {
  MainWriter w;
  w.out.reserve(65536);
  const auto tag = model::normalize_lang(book.metadata.lang);
  // A language tag that cannot be normalised falls back to English.
  w.lang = tag ? model::primary_language(*tag) : std::string("en");
  if (w.lang == "de") {
    // Only German has a choice of quotes here; other languages keep the writer's initial style.
    w.quote_style = is_choice(values, "german-quotes", "guillemets") ? model::kQuotesGermanGuillemets
                                                                       : model::kQuotesGerman;
  }

  if (is_choice(values, "hyphenation", "off")) {
    w.hyphenation_mode = HyphenationMode::Off;
  } else if (is_choice(values, "hyphenation", "own")) {
    w.hyphenation_mode = HyphenationMode::Own;
  }
  w.hyphen_left = whole_value(values, "hyphen-left");
  w.hyphen_right = whole_value(values, "hyphen-right");
  // The book's own minimum lengths stand unless patterns for the language raise them below.
  w.hyphen_left_min = w.hyphen_left;
  w.hyphen_right_min = w.hyphen_right;
  if (w.hyphenation_mode == HyphenationMode::Automatic) {
    if (auto patterns = pattern_language(w.lang)) {
      // The stricter side wins: with 2 letters from the patterns and 3 from the book, the minimum
      // is 3.
      w.hyphen_left_min = std::max<std::uint64_t>(patterns->left, w.hyphen_left);
      w.hyphen_right_min = std::max<std::uint64_t>(patterns->right, w.hyphen_right);
      // Set only when the book asks for more letters than the patterns do. It must come before the
      // next line, which moves patterns away.
      if (w.hyphen_left > patterns->left || w.hyphen_right > patterns->right) w.strict_hyphen_lang = patterns;
      w.wrap_hyphen_lang = std::move(patterns);
    }
  }
  w.hyphenates_here = !is_choice(values, "text-align", "centred");
  w.protected_endings = page_end_words;
  // A page-end pass follows only a whole book set with automatic hyphenation.
  w.paragraph_marks = w.hyphenation_mode == HyphenationMode::Automatic && !window;
  w.note_keys = !window;

  w.figure_float = is_bool(values, "figure-float", true);
  w.chapter_strips = is_bool(values, "edge-strip", true);
  // Alignment is kept unless the parameter is explicitly false.
  w.keep_alignment = !is_bool(values, "keep-alignment", false);
  w.columns_under_subheadings = is_choice(values, "text-columns", "subheadings");
  w.columns_all = is_choice(values, "text-columns", "all");
  // True if at least one section has a strip; the document writer then adds the strip import, the
  // strip list and the margin switches.
  w.strips_on = any_section_strip(book.sections, values, sections.sections);

  if (const ParamValue* v = find_value(values, "opener-images")) {
    if (const auto* p = std::get_if<PicturesValue>(v)) w.opener_pictures = p->entries;
  }
  if (const ParamValue* v = find_value(values, "edge-strip-items")) {
    if (const auto* s = std::get_if<StripItemsValue>(v)) w.strip_items = s->items;
  }
  w.book_params = values;
  w.section_params = sections;
  w.margin_inside = setup.margin_inside;
  w.margin_outside = setup.margin_outside;
  const UnbrokenLimits limits = unbroken_limits(values, setup);
  w.unbroken_limit = limits.line;
  w.column_unbroken_limit = limits.column;
  w.preview_window = window;
  return w;
}

// A section's own setting wins over the book's, and with it a section of any kind can have a
// strip. Without one, the book's setting reaches chapters only. section_strip in the document
// writer applies the same rule, so the two must change together.
bool any_section_strip(const std::vector<model::Section>& sections, const ParamList& book,
                       const std::vector<ParamList>& per_section) {
  const bool book_on = is_bool(book, "edge-strip", true);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // The per-section list may be shorter than the book; sections past its end have no setting of
    // their own.
    const ParamValue* own = i < per_section.size() ? find_value(per_section[i], "edge-strip") : nullptr;
    const BoolValue* own_bool = own ? std::get_if<BoolValue>(own) : nullptr;
    if (own_bool && own_bool->value) return true;
    if (book_on && !own_bool && sections[i].kind == model::SectionKind::Chapter) return true;
  }
  return false;
}

// Gives at most five indices into items. A list of names comes first, then a list of slot numbers,
// and without either the first five items are taken. An empty list is still a choice and gives no
// items.
std::vector<std::size_t> section_strip_items(const model::ParamMap& style, const std::vector<StripItem>& items) {
  std::vector<std::size_t> out;
  std::vector<std::string> names;
  auto named = style.find("edge-strip-items");
  auto slots = style.find("edge-strip-slots");
  if (named != style.end() && named->second.is_array()) {
    for (const auto& e : named->second.as_array()) {
      if (e.is_string()) names.push_back(e.as_string());
    }
  } else if (slots != style.end() && slots->second.is_array()) {
    for (const auto& e : slots->second.as_array()) {
      if (e.is_unsigned() && e.as_unsigned() >= 1 && e.as_unsigned() <= 5) {
        // A slot number stands for an item name: slot 3 looks for "Pictogram 3". Numbers outside 1
        // to 5 are passed over.
        names.push_back("Pictogram " + std::to_string(e.as_unsigned()));
      }
    }
  } else {
    for (std::size_t i = 0; i < std::min<std::size_t>(5, items.size()); ++i) out.push_back(i);
    return out;
  }
  for (const auto& name : names) {
    // The limit counts items found, so an unknown name does not use up a place.
    if (out.size() == 5) break;
    auto it = std::find_if(items.begin(), items.end(), [&](const StripItem& item) { return item.name == name; });
    if (it == items.end()) continue;
    const auto index = static_cast<std::size_t>(it - items.begin());
    // An item named twice appears once, at its first place.
    if (std::find(out.begin(), out.end(), index) == out.end()) out.push_back(index);
  }
  return out;
}

// The mode changes only for a known picture name or an explicit false; an unknown name or true
// leaves the initial mode. The width stays unset unless the style holds a number.
OpenerChoice opener_image(const model::ParamMap& style, const std::vector<PictureEntry>& pictures) {
  OpenerChoice choice;
  if (auto it = style.find("opener-image"); it != style.end()) {
    if (it->second.is_string()) {
      const std::string& name = it->second.as_string();
      for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i].name == name) {
          choice.mode = OpenerChoice::Mode::Named;
          choice.index = i;
          break;
        }
      }
    } else if (it->second.is_bool() && !it->second.as_bool()) {
      choice.mode = OpenerChoice::Mode::None;
    }
  }
  if (auto it = style.find("opener-image-width"); it != style.end() && it->second.is_number()) {
    const json::Value& v = it->second;
    std::int64_t width = 0;
    if (v.is_negative()) {
      width = v.as_negative();
    } else if (v.is_unsigned()) {
      // A plain cast of a value above the signed range would turn negative and end up as 10 in the
      // clamp instead of 60.
      width = v.as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                  ? std::numeric_limits<std::int64_t>::max()
                  : static_cast<std::int64_t>(v.as_unsigned());
    } else {
      // Fractions are cut toward zero, so 24.9 becomes 24.
      const double f = std::trunc(v.as_float());
      if (std::isnan(f)) {
        width = 0;
      } else if (f >= 9.2e18) {
        // Casting a float outside the integer range is undefined in C++, so such values are
        // settled before the cast.
        width = std::numeric_limits<std::int64_t>::max();
      } else if (f <= -9.2e18) {
        width = std::numeric_limits<std::int64_t>::min();
      } else {
        width = static_cast<std::int64_t>(f);
      }
    }
    // Every numeric width ends between 10 and 60: 5 becomes 10 and 80 becomes 60.
    choice.width = std::clamp<std::int64_t>(width, 10, 60);
  }
  return choice;
}

// The result has one entry for each section, in the same order, so a section's index finds its
// picture.
std::vector<OpenerPicture> opener_images(const std::vector<model::Section>& sections,
                                         const std::vector<PictureEntry>& pictures, std::int64_t default_width) {
  std::vector<OpenerPicture> out;
  out.reserve(sections.size());
  for (const auto& section : sections) {
    const OpenerChoice choice = opener_image(section.style, pictures);
    OpenerPicture picture;
    switch (choice.mode) {
      case OpenerChoice::Mode::Named:
        if (choice.index < pictures.size()) picture.asset = pictures[choice.index].asset;
        break;
      case OpenerChoice::Mode::Default:
        // The first picture marked as default is used; if none is marked, the asset stays unset.
        for (const auto& entry : pictures) {
          if (entry.is_default) {
            picture.asset = entry.asset;
            break;
          }
        }
        break;
      case OpenerChoice::Mode::None: break;
    }
    picture.width = choice.width ? *choice.width : default_width;
    // This can only affect default_width, since a width from the style is at most 60 by now.
    if (picture.width >= 256) picture.width = 30;
    out.push_back(std::move(picture));
  }
  return out;
}

namespace {

// Byte offset after the n-th character (n below the count).
std::size_t byte_after(std::string_view text, std::uint64_t n) {
  for (const unicode::Utf8Char c : unicode::Utf8Chars(text)) {
    // Turns a character count into a byte offset: in "aéb" with n 2 the result is 3, because é
    // takes two bytes.
    if (n == 0) return c.offset;
    --n;
  }
  return text.size();
}


// Bounds the recursion of split_into. A run nested at this depth is not divided and goes whole
// into the head.
constexpr std::size_t kMaxSplitDepth = 256;

// n is the number of characters the head still needs. It is passed by reference, so one count runs
// through the whole list, and at 0 everything left goes to the tail. A footnote right after the
// split point therefore lands in the tail.
void split_into(const std::vector<Inline>& inlines, std::uint64_t& n, std::vector<Inline>& head,
                std::vector<Inline>& tail, std::size_t depth) {
  for (const Inline& run : inlines) {
    if (n == 0) {
      tail.push_back(run);
      continue;
    }
    if (const auto* text = run.get_if<Inline::Text>()) {
      const std::uint64_t count = char_count(text->text);
      // Only a text longer than n is cut: "Hello" with n 2 gives "He" and "llo", while a text of
      // exactly n characters goes whole into the head.
      if (count > n) {
        const std::size_t cut = byte_after(text->text, n);
        head.push_back(Inline::Text{text->text.substr(0, cut)});
        tail.push_back(Inline::Text{text->text.substr(cut)});
        n = 0;
      } else {
        head.push_back(run);
        n -= count;
      }
    } else if (run.is<Inline::Footnote>()) {
      // A footnote takes nothing from the count.
      head.push_back(run);
    } else if (run.is<Inline::LineBreak>()) {
      head.push_back(run);
      // A line break counts as one character; n is above 0 here, so it cannot wrap.
      --n;
    } else {
      const std::vector<Inline>& children = *children_of(run);
      const std::uint64_t count = char_count(model::plain_text(children));
      if (n < count && depth < kMaxSplitDepth) {
        std::vector<Inline> h, t;
        split_into(children, n, h, t, depth + 1);
        // Both halves keep the wrapper, so an emphasised "abcd" cut at 2 becomes an emphasised
        // "ab" and an emphasised "cd".
        head.push_back(rebuild_inline(run, std::move(h)));
        tail.push_back(rebuild_inline(run, std::move(t)));
        n = 0;
      } else {
        head.push_back(run);
        // n is unsigned, so the guard is needed when the depth limit sends a run longer than n
        // whole into the head.
        n = n > count ? n - count : 0;
      }
    }
  }
}

}  // namespace

// With n 0 everything goes to the second list; with n at or past the length everything goes to the
// first.
std::pair<std::vector<Inline>, std::vector<Inline>> split_inlines(const std::vector<Inline>& inlines, std::uint64_t n) {
  std::pair<std::vector<Inline>, std::vector<Inline>> out;
  split_into(inlines, n, out.first, out.second, 0);
  return out;
}

// Gives a run of the same kind with new children. Kinds without editable children come back as
// they are, and the children passed in are ignored.
Inline rebuild_inline(const Inline& inline_run, std::vector<Inline> children) {
  return std::visit(
      [&](const auto& v) -> Inline {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Inline::Text> || std::is_same_v<T, Inline::Footnote> ||
                      std::is_same_v<T, Inline::LineBreak>) {
          return inline_run;
        } else if constexpr (std::is_same_v<T, Inline::Link>) {
          return Inline::Link{v.url, std::move(children)};
        } else {
          // Carries over nothing but the children, so a kind with further fields needs a branch of
          // its own, as links have for the URL.
          return T{std::move(children)};
        }
      },
      inline_run.value);
}

// True for text and for wrappers that hold only such runs at every depth. An empty wrapper counts
// as plain; a run without a child list does not.
bool is_plain_inline(const Inline& inline_run) {
  if (inline_run.is<Inline::Text>()) return true;
  const std::vector<Inline>* children = children_of(inline_run);
  if (!children) return false;
  return std::all_of(children->begin(), children->end(), [](const Inline& c) { return is_plain_inline(c); });
}

namespace {

// One space for every run of white space, none at either end.
std::string fold_white_space(std::string_view text) {
  std::string out;
  bool space = false;
  for (const unicode::Utf8Char c : unicode::Utf8Chars(text)) {
    if (unicode::is_white_space(c.code_point)) {
      space = true;
      continue;
    }
    // The space is written only when another visible character follows, which keeps both ends
    // clean: "  a \n b " becomes "a b".
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.append(text.substr(c.offset, c.length));
  }
  return out;
}

}  // namespace

// Splits at double newlines; a single newline inside a piece is folded to a space. Absent text
// gives an empty list.
std::vector<std::string> paragraph_literals(const std::optional<std::string>& text, const MainWriter& writer) {
  std::vector<std::string> out;
  if (!text) return out;
  std::string_view rest = *text;
  while (true) {
    const std::size_t at = rest.find("\n\n");
    const std::string piece = fold_white_space(rest.substr(0, at));
    // Empty pieces are dropped, so "a\n\n\nb" gives two literals. Text is prepared first and
    // quoted last, so that the escapes cover the final characters.
    if (!piece.empty()) out.push_back(typst_string(prepare_text(writer, piece)));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 2);
  }
  return out;
}

// Gives one literal for each line that is not blank: "A\r\n\r\nB" gives "A" and "B". White space
// inside a line is kept, unlike in paragraph_literals.
std::vector<std::string> line_literals(const std::optional<std::string>& text, const MainWriter& writer) {
  std::vector<std::string> out;
  if (!text) return out;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t at = rest.find('\n');
    std::string_view line = rest.substr(0, at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = unicode::trim_white_space(line);
    if (!line.empty()) out.push_back(typst_string(prepare_text(writer, line)));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  return out;
}

}  // namespace marrowleaf::typeset
