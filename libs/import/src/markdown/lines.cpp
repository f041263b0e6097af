// Line syntax of the Markdown reader: the passes over the whole text and the recognisers of
// single lines and line runs. Recognisers decline or return slices; none reports a warning.
#include "markdown/lines.h"

#include "import/heading.h"
#include "markdown/inline.h"
#include "unicode_text.h"

namespace marrowleaf::import::markdown {

// Turns manuscript text into pieces that the block reader can use, in two stages. The whole-text
// passes build new strings, while the line recognisers return views into the text they were given,
// which must therefore outlive the results. Most recognisers expect a trimmed line. Fence bodies
// and quotations are read as runs of lines, and each reports the index at which reading continues.
// Quotations use the block-opening test to know where they end, then join each paragraph's lines
// before the inline parser sees them.
std::string strip_html_comments(std::string_view s) {
  if (s.find("<!--") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t at = 0;
  while (true) {
    std::size_t open = s.find("<!--", at);
    if (open == std::string_view::npos) {
      out.append(s.substr(at));
      break;
    }
    std::size_t close = s.find("-->", open + 4);
    // An opener without a closer is ordinary text, so the rest is copied unchanged.
    if (close == std::string_view::npos) {
      out.append(s.substr(at));
      break;
    }
    out.append(s.substr(at, open - at));
    std::size_t end = close + 3;
    // Line feeds inside a comment are kept so that later lines keep their positions: a comment
    // spread over three lines leaves two line feeds.
    std::size_t feeds = 0;
    for (std::size_t k = open; k < end; ++k) feeds += s[k] == '\n';
    if (feeds > 0) {
      out.append(feeds, '\n');
    } else if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
      // A comment between two spaced words leaves one space.
      while (end < s.size() && (s[end] == ' ' || s[end] == '\t')) ++end;
    }
    at = end;
  }
  return out;
}

std::string replace_shy_entities(std::string_view s) {
  if (s.find("&shy;") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t at = 0;
  while (true) {
    std::size_t hit = s.find("&shy;", at);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(at, hit - at));
    out.append("\u00AD");
    at = hit + 5;
  }
  out.append(s.substr(at));
  return out;
}

// Removes at most one suffix. When none is found the text comes back as given, with its trailing
// white space.
std::pair<std::string_view, bool> strip_unnumbered_suffix(std::string_view text_in) {
  std::string_view t = text::trim_end(text_in);
  for (std::string_view suffix : {std::string_view("{-}"), std::string_view("{.unnumbered}")}) {
    if (t.ends_with(suffix)) return {text::trim_end(t.substr(0, t.size() - suffix.size())), true};
  }
  return {text_in, false};
}

// For "### Title ##", n is 3, so the level is 2, and the closing run of two "#" goes because a
// space precedes it. "## C#" keeps its "#", since that one touches the word.
std::optional<SubHeading> parse_subheading(std::string_view t) {
  std::size_t n = 0;
  while (n < t.size() && t[n] == '#') ++n;
  if (n < 2 || n > 6 || n >= t.size() || (t[n] != ' ' && t[n] != '\t')) return std::nullopt;
  std::string_view rest = text::trim_white_space(t.substr(n));
  std::size_t run = 0;
  while (run < rest.size() && rest[rest.size() - 1 - run] == '#') ++run;
  // Also keeps the index below in range: with run equal to the size, the subtraction would wrap
  // around.
  if (run == rest.size()) return std::nullopt;  // empty or only "#"
  if (run > 0) {
    char before = rest[rest.size() - 1 - run];
    if (before == ' ' || before == '\t') rest = text::trim_end(rest.substr(0, rest.size() - run));
  }
  if (rest.empty()) return std::nullopt;
  return SubHeading{static_cast<std::uint8_t>(n - 1), rest};
}

std::optional<ImageLine> parse_image_line(std::string_view t) {
  if (!t.starts_with("![")) return std::nullopt;
  std::size_t close = t.find("](", 2);
  if (close == std::string_view::npos) return std::nullopt;
  ImageLine line;
  line.alt = t.substr(2, close - 2);
  std::string_view rest = t.substr(close + 2);
  std::string_view target = rest;
  // The last "){" is taken, so an earlier one stays in the target. For
  // "![Map](map.png){width=50%}" the attributes are "width=50%" and the target is "map.png)",
  // whose parenthesis is checked next.
  std::size_t brace = rest.rfind("){");
  if (brace != std::string_view::npos && t.back() == '}') {
    line.attributes = rest.substr(brace + 2, rest.size() - 1 - (brace + 2));
    target = rest.substr(0, brace + 1);
  }
  if (!target.ends_with(")")) return std::nullopt;
  std::string_view inner = target.substr(0, target.size() - 1);
  std::string_view file = inner;
  std::string_view end_trimmed = text::trim_end(inner);
  if (end_trimmed.ends_with("\"")) {
    std::size_t first = end_trimmed.find('"');
    std::size_t last = end_trimmed.size() - 1;
    // A title needs two different quotes and white space before the first; otherwise the quotes
    // stay part of the file name. Given map.png "Old town", the file is map.png and the title Old
    // town.
    if (first != last && first > 0 && (end_trimmed[first - 1] == ' ' || end_trimmed[first - 1] == '\t')) {
      line.title = end_trimmed.substr(first + 1, last - first - 1);
      file = end_trimmed.substr(0, first);
    }
  }
  file = text::trim_white_space(file);
  if (file.size() >= 2 && file.front() == '<' && file.back() == '>') {
    file = text::trim_white_space(file.substr(1, file.size() - 2));
  }
  if (file.empty()) return std::nullopt;
  line.file = file;
  return line;
}

// Colons may also follow the name, and ASCII case is ignored, so "::: Verse :::" is a verse fence.
std::optional<FenceKind> fence_kind(std::string_view t) {
  std::size_t n = 0;
  while (n < t.size() && t[n] == ':') ++n;
  if (n < 3) return std::nullopt;
  std::string_view name = t.substr(n);
  while (!name.empty() && name.back() == ':') name.remove_suffix(1);
  std::string lower = text::ascii_lower(text::trim_white_space(name));
  if (lower == "verse") return FenceKind::Verse;
  if (lower == "epigraph") return FenceKind::Epigraph;
  return std::nullopt;
}

// A closing line of three or more colons is consumed, so next points past it. A heading ends the
// body too, but next then points at the heading itself, leaving it for the caller, and closed
// stays false, as it does at the end of the text.
FenceBody read_fence_body(const Lines& lines, std::size_t fence_index) {
  FenceBody body;
  for (std::size_t k = fence_index + 1; k < lines.size(); ++k) {
    std::string_view t = text::trim_white_space(lines[k]);
    if (t.size() >= 3 && t.find_first_not_of(':') == std::string_view::npos) {
      body.closed = true;
      body.next = k + 1;
      return body;
    }
    if (t.starts_with("# ") || parse_subheading(t)) {
      body.next = k;
      return body;
    }
    body.lines.push_back(lines[k]);
  }
  body.next = lines.size();
  return body;
}

std::pair<std::optional<model::Block>, std::size_t> read_block_quote(const Lines& lines, std::size_t start,
                                                                     FootnoteRegistry& footnotes) {
  // Starts with one empty paragraph so that back() is valid from the first line on.
  std::vector<std::vector<std::string_view>> paragraphs(1);
  std::size_t k = start;
  for (; k < lines.size(); ++k) {
    std::string_view t = text::trim_white_space(lines[k]);
    if (t.empty()) break;
    if (t.starts_with(">")) {
      // Repeated markers are all removed, so ">> text" joins the same quotation instead of
      // nesting.
      std::string_view rest = t;
      while (rest.starts_with(">")) rest = text::trim_start(rest.substr(1));
      if (rest.empty()) {
        // Several bare ">" lines in a row make only one paragraph break.
        if (!paragraphs.back().empty()) paragraphs.emplace_back();
      } else {
        paragraphs.back().push_back(rest);
      }
      continue;
    }
    // A line without ">" continues the paragraph above it, but not after a bare ">" line and not
    // when it opens a block of its own.
    if (paragraphs.back().empty() || starts_block(t)) break;
    paragraphs.back().push_back(t);
  }
  model::Block::BlockQuote quote;
  for (const auto& p : paragraphs) {
    // A bare ">" at the end leaves an empty last paragraph, which is dropped here.
    if (p.empty()) continue;
    quote.blocks.push_back(model::Block::Paragraph{parse_inlines(join_paragraph_lines(p), footnotes), {}});
  }
  if (quote.blocks.empty()) return {std::nullopt, k};
  return {model::Block(std::move(quote)), k};
}

bool starts_block(std::string_view t) {
  return is_chapter_heading_line(t) || parse_subheading(t) || is_scene_break_line(t) || fence_kind(t) ||
         is_page_break_line(t) || parse_image_line(t);
}

std::string join_paragraph_lines(const std::vector<std::string_view>& lines) {
  std::string out;
  bool previous_backslash = false;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string_view line = lines[k];
    // The separator depends on the line before: "one\" followed by "two" gives "one", a line feed,
    // then "two". A backslash ending the last line is removed without adding a line feed.
    if (k > 0) out += previous_backslash ? '\n' : ' ';
    previous_backslash = line.ends_with("\\");
    if (previous_backslash) line = text::trim_end(line.substr(0, line.size() - 1));
    out.append(line);
  }
  return out;
}

// Tabs add a fixed 4 wherever they stand, so a tab and two spaces give 6. A line of white space
// alone yields its full width.
std::size_t indent_width(std::string_view raw) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < raw.size();) {
    text::Utf8Char c = text::decode_utf8(raw, at);
    if (!text::is_white_space(c.code_point)) break;
    width += c.code_point == U'\t' ? 4 : 1;
    at += c.length;
  }
  return width;
}

}  // namespace marrowleaf::import::markdown
