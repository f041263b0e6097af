// The story parts of the Word copy: only the elements the story reader reacts to stay, with only
// the attributes it reads, each value brought to the one spelling the reader reads alike; the
// text of runs and field instructions is kept for scrambling. Every other element loses its
// tags (its content stays), and what the reader skips whole is left out with its content;
// comments, processing instructions, CDATA sections and declarations of the source go.
#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "base/siphash.h"
#include "base/xml.h"
#include "scrub/docx_copy.h"
#include "unicode_text.h"

namespace marrowleaf::import::scrub {

namespace story_filter {

// How a value is brought to its one spelling; each kind is read by the reader as it says.
enum class Kind : std::uint8_t {
  Integer,       // parse_integer: written in decimal; unreadable: left out (read as absent)
  Toggle,        // toggle_attribute: "0" for a false value, left out for a true one
  Flag,          // is_true_flag: "1", or left out
  Choice,        // one of a list, else the fallback (or left out)
  Colour,        // is_dark_colour: "000000" or "auto"
  VmlTrue,       // a VML true value: "t", or left out
  PictureId,     // a relationship the picture's bytes are read through
  LinkId,        // a relationship whose target is named (a linked picture, a hyperlink)
  StyleId,       // copy_style_id
  Text,          // the author's: kept for scrambling
  OutlineLevel,  // unsigned_byte
  Border,        // a bottom border: "none" or "single"
};

struct Choice {
  std::span<const std::string_view> values;
  std::string_view fallback;  // written for any other value; empty: left out
  bool any_case = false;
};

struct AttributeRule {
  std::string_view name;  // as written in the copy; the reader looks for its local name
  Kind kind;
  const Choice* choice = nullptr;
};

enum class Content : std::uint8_t { Keep, Empty, Drop };     // Empty: the tags stay, the content goes
enum class TextUse : std::uint8_t { None, Kept, Align, Offset };

struct ElementRule {
  std::string_view local;
  std::string_view prefix;
  Content content = Content::Keep;
  std::span<const AttributeRule> attributes{};
  TextUse text = TextUse::None;
};

constexpr std::string_view kBreakTypes[] = {"page", "column", "textWrapping"};
constexpr Choice kBreakType{kBreakTypes, {}};
constexpr std::string_view kFieldCharTypes[] = {"begin", "separate", "end"};
constexpr Choice kFieldCharType{kFieldCharTypes, {}};
// A note of any type but "normal" is skipped by the reader.
constexpr std::string_view kNoteTypes[] = {"normal", "separator", "continuationSeparator", "continuationNotice"};
constexpr Choice kNoteType{kNoteTypes, "separator"};
constexpr std::string_view kMergeMarks[] = {"restart", "continue"};
constexpr Choice kMergeMark{kMergeMarks, {}};
// Any direction but these two turns a cell's text.
constexpr std::string_view kDirections[] = {"lrTb", "lrTbV", "tbRl", "btLr", "tbRlV", "tbLrV"};
constexpr Choice kDirection{kDirections, "tbRl"};
constexpr std::string_view kSectionTypes[] = {"continuous", "nextPage", "nextColumn", "evenPage", "oddPage"};
constexpr Choice kSectionType{kSectionTypes, {}};
constexpr std::string_view kJustifications[] = {"left",     "start",         "center",        "right",
                                                "end",      "both",          "distribute",    "lowKashida",
                                                "mediumKashida", "highKashida"};
constexpr Choice kJustification{kJustifications, {}};
constexpr std::string_view kShadings[] = {"solid", "clear"};
constexpr Choice kShading{kShadings, "clear", true};
constexpr std::string_view kHighlights[] = {"black", "none"};
constexpr Choice kHighlight{kHighlights, "none", true};
constexpr std::string_view kVerticalAligns[] = {"baseline", "superscript", "subscript"};
constexpr Choice kVerticalAlign{kVerticalAligns, {}};
constexpr std::string_view kRelativeFroms[] = {"margin",     "page",        "column",       "character",
                                               "leftMargin", "rightMargin", "insideMargin", "outsideMargin"};
constexpr Choice kRelativeFrom{kRelativeFroms, {}};
constexpr std::string_view kSpaces[] = {"preserve", "default"};
constexpr Choice kSpace{kSpaces, {}};

constexpr AttributeRule kSpaceAttribute[] = {{"xml:space", Kind::Choice, &kSpace}};
constexpr AttributeRule kVal[] = {{"w:val", Kind::Integer}};
constexpr AttributeRule kToggle[] = {{"w:val", Kind::Toggle}};
constexpr AttributeRule kBreak[] = {{"w:type", Kind::Choice, &kBreakType}};
constexpr AttributeRule kHyperlink[] = {{"r:id", Kind::LinkId}};
constexpr AttributeRule kFieldChar[] = {{"w:fldCharType", Kind::Choice, &kFieldCharType}};
constexpr AttributeRule kSimpleField[] = {{"w:instr", Kind::Text}};
constexpr AttributeRule kNote[] = {{"w:type", Kind::Choice, &kNoteType}, {"w:id", Kind::Integer}};
constexpr AttributeRule kNoteReference[] = {{"w:customMarkFollows", Kind::Flag}, {"w:id", Kind::Integer}};
constexpr AttributeRule kMerge[] = {{"w:val", Kind::Choice, &kMergeMark}};
constexpr AttributeRule kTextDirection[] = {{"w:val", Kind::Choice, &kDirection}};
constexpr AttributeRule kSectionTypeValue[] = {{"w:val", Kind::Choice, &kSectionType}};
constexpr AttributeRule kPageSize[] = {{"w:w", Kind::Integer}, {"w:h", Kind::Integer}};
constexpr AttributeRule kPageMargins[] = {{"w:left", Kind::Integer},   {"w:right", Kind::Integer},
                                          {"w:top", Kind::Integer},    {"w:bottom", Kind::Integer},
                                          {"w:gutter", Kind::Integer}};
constexpr AttributeRule kStyleReference[] = {{"w:val", Kind::StyleId}};
constexpr AttributeRule kJustificationValue[] = {{"w:val", Kind::Choice, &kJustification}};
constexpr AttributeRule kIndentation[] = {{"w:left", Kind::Integer},    {"w:start", Kind::Integer},
                                          {"w:right", Kind::Integer},   {"w:end", Kind::Integer},
                                          {"w:hanging", Kind::Integer}, {"w:firstLine", Kind::Integer}};
constexpr AttributeRule kSpacing[] = {{"w:before", Kind::Integer}, {"w:after", Kind::Integer}};
constexpr AttributeRule kOutline[] = {{"w:val", Kind::OutlineLevel}};
constexpr AttributeRule kBottom[] = {{"w:val", Kind::Border}};
constexpr AttributeRule kColour[] = {{"w:val", Kind::Colour}};
constexpr AttributeRule kShade[] = {
    {"w:val", Kind::Choice, &kShading}, {"w:color", Kind::Colour}, {"w:fill", Kind::Colour}};
constexpr AttributeRule kHighlightValue[] = {{"w:val", Kind::Choice, &kHighlight}};
constexpr AttributeRule kVerticalAlignValue[] = {{"w:val", Kind::Choice, &kVerticalAlign}};
constexpr AttributeRule kExtent[] = {{"cx", Kind::Integer}, {"cy", Kind::Integer}};
constexpr AttributeRule kDrawingProperties[] = {{"descr", Kind::Text}, {"title", Kind::Text}};
constexpr AttributeRule kBlip[] = {{"r:embed", Kind::PictureId}, {"r:link", Kind::LinkId}};
constexpr AttributeRule kImageData[] = {{"r:id", Kind::PictureId}, {"o:relid", Kind::PictureId}};
constexpr AttributeRule kPosition[] = {{"relativeFrom", Kind::Choice, &kRelativeFrom}};
// Read on every element of a drawing: Word's horizontal line.
constexpr AttributeRule kRule[] = {{"o:hr", Kind::VmlTrue}};

constexpr ElementRule kElements[] = {
    {"body", "w"},
    {"p", "w"},
    {"pPr", "w"},
    {"r", "w"},
    {"rPr", "w"},
    {"t", "w", Content::Keep, kSpaceAttribute, TextUse::Kept},
    {"instrText", "w", Content::Keep, kSpaceAttribute, TextUse::Kept},
    {"tab", "w"},
    {"ptab", "w"},
    {"cr", "w"},
    {"sym", "w"},
    {"softHyphen", "w"},
    {"noBreakHyphen", "w"},
    {"br", "w", Content::Keep, kBreak},
    {"ins", "w"},
    {"moveTo", "w"},
    {"del", "w", Content::Empty},
    {"moveFrom", "w", Content::Empty},
    {"hyperlink", "w", Content::Keep, kHyperlink},
    {"fldChar", "w", Content::Keep, kFieldChar},
    {"fldSimple", "w", Content::Keep, kSimpleField},
    {"footnote", "w", Content::Keep, kNote},
    {"endnote", "w", Content::Keep, kNote},
    {"footnoteReference", "w", Content::Keep, kNoteReference},
    {"endnoteReference", "w", Content::Keep, kNoteReference},
    {"tbl", "w"},
    {"tr", "w"},
    {"tc", "w"},
    {"trPr", "w"},
    {"tcPr", "w"},
    {"tblGrid", "w"},
    {"gridCol", "w"},
    {"tblHeader", "w", Content::Keep, kToggle},
    {"gridBefore", "w", Content::Keep, kVal},
    {"gridAfter", "w", Content::Keep, kVal},
    {"gridSpan", "w", Content::Keep, kVal},
    {"vMerge", "w", Content::Keep, kMerge},
    {"hMerge", "w", Content::Keep, kMerge},
    {"textDirection", "w", Content::Keep, kTextDirection},
    {"sectPr", "w"},
    {"type", "w", Content::Keep, kSectionTypeValue},
    {"pgSz", "w", Content::Keep, kPageSize},
    {"pgMar", "w", Content::Keep, kPageMargins},
    {"pStyle", "w", Content::Keep, kStyleReference},
    {"rStyle", "w", Content::Keep, kStyleReference},
    {"jc", "w", Content::Keep, kJustificationValue},
    {"ind", "w", Content::Keep, kIndentation},
    {"spacing", "w", Content::Keep, kSpacing},
    {"numId", "w", Content::Keep, kVal},
    {"ilvl", "w", Content::Keep, kVal},
    {"outlineLvl", "w", Content::Keep, kOutline},
    {"pageBreakBefore", "w", Content::Keep, kToggle},
    {"bottom", "w", Content::Keep, kBottom},
    {"b", "w", Content::Keep, kToggle},
    {"i", "w", Content::Keep, kToggle},
    {"u", "w", Content::Keep, kToggle},
    {"caps", "w", Content::Keep, kToggle},
    {"smallCaps", "w", Content::Keep, kToggle},
    {"vanish", "w", Content::Keep, kToggle},
    {"sz", "w", Content::Keep, kVal},
    {"color", "w", Content::Keep, kColour},
    {"shd", "w", Content::Keep, kShade},
    {"highlight", "w", Content::Keep, kHighlightValue},
    {"vertAlign", "w", Content::Keep, kVerticalAlignValue},
    // Skipped with its content, but telling by being there: a tracked deletion above, an
    // embedded object, a chunk in another format, a text box.
    {"object", "w", Content::Empty},
    {"altChunk", "w", Content::Empty},
    {"txbxContent", "w", Content::Empty},
    // Drawings.
    {"drawing", "w"},
    {"pict", "w"},
    {"extent", "wp", Content::Keep, kExtent},
    {"docPr", "wp", Content::Keep, kDrawingProperties},
    {"blip", "a", Content::Keep, kBlip},
    {"imagedata", "v", Content::Keep, kImageData},
    {"wrapSquare", "wp"},
    {"wrapTight", "wp"},
    {"wrapThrough", "wp"},
    {"wrapTopAndBottom", "wp"},
    {"wrapNone", "wp"},
    {"positionH", "wp", Content::Keep, kPosition},
    {"positionV", "wp"},
    {"align", "wp", Content::Keep, {}, TextUse::Align},
    {"posOffset", "wp", Content::Keep, {}, TextUse::Offset},
    {"shape", "v"},
    {"rect", "v"},
    {"roundrect", "v"},
    {"oval", "v"},
    {"line", "v"},
    {"polyline", "v"},
    {"arc", "v"},
    {"curve", "v"},
    {"group", "v"},
    {"image", "v"},
    // What the reader skips whole, so that nothing in it counts.
    {"delText", "w", Content::Drop},
    {"delInstrText", "w", Content::Drop},
    {"tblPr", "w", Content::Drop},
    {"sdtPr", "w", Content::Drop},
    {"sdtEndPr", "w", Content::Drop},
    {"fldData", "w", Content::Drop},
    {"Fallback", "mc", Content::Drop},
    {"separator", "w", Content::Drop},
    {"continuationSeparator", "w", Content::Drop},
    {"continuationNotice", "w", Content::Drop},
    {"footnoteRef", "w", Content::Drop},
    {"endnoteRef", "w", Content::Drop},
    {"annotationRef", "w", Content::Drop},
    {"commentReference", "w", Content::Drop},
    {"rPrChange", "w", Content::Drop},
    {"pPrChange", "w", Content::Drop},
    {"trPrChange", "w", Content::Drop},
    {"tcPrChange", "w", Content::Drop},
    {"tblPrChange", "w", Content::Drop},
    {"sectPrChange", "w", Content::Drop},
    {"tblGridChange", "w", Content::Drop},
};

const ElementRule* element_rule(std::string_view local) {
  static const std::unordered_map<std::string_view, const ElementRule*> table = [] {
    std::unordered_map<std::string_view, const ElementRule*> t;
    for (const ElementRule& rule : kElements) t.emplace(rule.local, &rule);
    return t;
  }();
  auto found = table.find(local);
  return found == table.end() ? nullptr : found->second;
}

constexpr std::string_view kNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " xmlns:o=\"urn:schemas-microsoft-com:office:office\"";

class Filter {
 public:
  Filter(std::string_view text, const StoryCopyOptions& options) : text_(text), options_(options) {}

  Result<StoryCopy, std::string> run() {
    out_.text.reserve(text_.size());
    out_.text += xml_declaration(options_.encoding);
    out_.text += fmt::format("<w:{}{}>", options_.root, kNamespaces);
    base::xml::Tokenizer tokens(text_);
    for (;;) {
      base::xml::Event e = tokens.next();
      switch (e.kind) {
        case base::xml::EventKind::EndOfInput:
          out_.text += fmt::format("</w:{}>", options_.root);
          return std::move(out_);
        case base::xml::EventKind::Error:
          return err(fmt::format("{} (at byte {})", e.message, e.offset));
        case base::xml::EventKind::StartTag:
        case base::xml::EventKind::EmptyTag:
          start(e);
          break;
        case base::xml::EventKind::EndTag:
          end();
          break;
        case base::xml::EventKind::Text:
          text(e.text);
          break;
        case base::xml::EventKind::Reference:
          reference(e.name);
          break;
        default:
          break;
      }
    }
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Open {
    const ElementRule* rule;  // null: its tags are not written
  };

  bool dropping() const { return drop_from_ != kNone; }

  void start(const base::xml::Event& e) {
    const bool empty = e.kind == base::xml::EventKind::EmptyTag;
    const ElementRule* rule = dropping() ? nullptr : element_rule(base::xml::local_name(e.name));
    if (rule && rule->content == Content::Drop) {
      if (!empty) {
        stack_.push_back({nullptr});
        drop_from_ = stack_.size();
      }
      return;
    }
    if (rule) write_tag(*rule, e.attributes, empty);
    if (empty) return;
    stack_.push_back({rule});
    if (!rule) return;
    if (rule->content == Content::Empty) drop_from_ = stack_.size();
    if (rule->text == TextUse::Kept) ++text_depth_;
    if (rule->text == TextUse::Align || rule->text == TextUse::Offset) {
      capture_from_ = stack_.size();
      captured_.reset();
    }
  }

  void end() {
    if (stack_.empty()) return;
    const std::size_t depth = stack_.size();
    const ElementRule* rule = stack_.back().rule;
    stack_.pop_back();
    if (depth == drop_from_) drop_from_ = kNone;
    if (!rule || dropping()) return;
    if (rule->text == TextUse::Kept) --text_depth_;
    if (depth == capture_from_) {
      write_captured(rule->text);
      capture_from_ = kNone;
    }
    out_.text += "</";
    append_name(*rule);
    out_.text += '>';
  }

  void text(std::string_view raw) {
    if (dropping()) return;
    if (capture_from_ != kNone) {
      captured_ = base::xml::normalized_text(raw);
    } else if (text_depth_ > 0) {
      out_.text.append(raw);
    }
  }

  void reference(std::string_view name) {
    if (dropping()) return;
    // A reference the reader knows no character for is passed over, by it and here.
    std::optional<char32_t> c = base::xml::reference_character(name);
    if (!c) return;
    if (capture_from_ != kNone) {
      captured_.emplace();
      text::append_utf8(*captured_, *c);
    } else if (text_depth_ > 0) {
      out_.text += '&';
      out_.text.append(name);
      out_.text += ';';
    }
  }

  // The reader takes a position's word or number from the last text in it: one that reads as
  // no side (or no number) is written as one that does not either.
  void write_captured(TextUse use) {
    if (!captured_) return;
    std::string_view value = text::trim_white_space(*captured_);
    if (use == TextUse::Align) {
      constexpr std::string_view kSides[] = {"left", "right", "inside", "outside", "center"};
      bool side = std::find(std::begin(kSides), std::end(kSides), value) != std::end(kSides);
      out_.text.append(side ? value : "none");
    } else if (auto number = docx::strict_integer(value)) {
      out_.text += std::to_string(*number);
    } else {
      out_.text += 'x';
    }
    captured_.reset();
  }

  void write_tag(const ElementRule& rule, std::string_view attributes, bool empty) {
    out_.text += '<';
    append_name(rule);
    for (const AttributeRule& a : rule.attributes) write_attribute(a, attributes);
    if (attributes.find("hr") != std::string_view::npos) write_attribute(kRule[0], attributes);
    out_.text += empty ? "/>" : ">";
  }

  void append_name(const ElementRule& rule) {
    out_.text.append(rule.prefix);
    out_.text += ':';
    out_.text.append(rule.local);
  }

  void write_attribute(const AttributeRule& a, std::string_view attributes) {
    if (attributes.empty()) return;
    std::optional<std::string> raw = docx::attribute_value(attributes, base::xml::local_name(a.name));
    if (!raw) return;
    std::optional<std::string> value = normalised(a, *raw);
    if (!value) return;
    std::string& o = out_.text;
    o += ' ';
    o.append(a.name);
    o += "=\"";
    append_escaped(o, *value, true);
    o += '"';
  }

  std::optional<std::string> normalised(const AttributeRule& a, const std::string& raw) {
    switch (a.kind) {
      case Kind::Integer: {
        auto v = docx::parse_integer(raw);
        if (!v) return std::nullopt;
        return std::to_string(*v);
      }
      case Kind::Toggle:
        if (raw == "0" || raw == "off" || raw == "none" || raw == "false") return std::string("0");
        return std::nullopt;
      case Kind::Flag:
        if (docx::is_true_flag(raw)) return std::string("1");
        return std::nullopt;
      case Kind::Choice: {
        const Choice& c = *a.choice;
        for (std::string_view v : c.values) {
          if (raw == v || (c.any_case && text::ascii_equal_ignoring_case(raw, v))) return std::string(v);
        }
        if (c.fallback.empty()) return std::nullopt;
        return std::string(c.fallback);
      }
      case Kind::Colour:
        return std::string(docx::is_dark_colour(raw) ? "000000" : "auto");
      case Kind::VmlTrue:
        if (docx::is_vml_true(raw)) return std::string("t");
        return std::nullopt;
      case Kind::PictureId:
      case Kind::LinkId:
        return relationship_id(raw, a.kind == Kind::PictureId);
      case Kind::StyleId:
        return copy_style_id(raw, options_.seed);
      case Kind::Text:
        return raw;
      case Kind::OutlineLevel: {
        auto v = docx::unsigned_byte(raw);
        if (!v) return std::nullopt;
        return std::to_string(*v);
      }
      case Kind::Border:
        if (raw.empty()) return std::nullopt;
        return std::string(raw == "nil" || raw == "none" ? "none" : "single");
    }
    return std::nullopt;
  }

  // The id as the copy writes it: renumbered by its position among the part's relationships
  // ("rId0", which none has, when it has none of that id), or kept when it is of the copy's
  // own form. The kept elements' ids are noted as the copy writes them.
  std::string relationship_id(const std::string& raw, bool picture) {
    std::string id = "rId0";
    if (options_.ids == IdMode::Keep) {
      if (is_copy_relationship_id(raw)) id = raw;
    } else if (options_.relationships) {
      const auto& entries = options_.relationships->entries();
      for (std::size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].first == raw) {
          id = "rId" + std::to_string(k + 1);
          break;
        }
      }
    }
    out_.referenced.insert(id);
    if (picture) out_.pictures.insert(id);
    return id;
  }

  std::string_view text_;
  const StoryCopyOptions& options_;
  StoryCopy out_;
  std::vector<Open> stack_;
  std::size_t drop_from_ = kNone;     // the depth of the element whose content is left out
  std::size_t capture_from_ = kNone;  // the depth of the position element whose text is read
  std::optional<std::string> captured_;
  std::size_t text_depth_ = 0;  // open elements whose text is kept
};

}  // namespace story_filter

Result<StoryCopy, std::string> copy_story(std::string_view text, const StoryCopyOptions& options) {
  return story_filter::Filter(text, options).run();
}

bool is_copy_relationship_id(std::string_view id) {
  if (!id.starts_with("rId") || id.size() < 4 || id.size() > 21) return false;
  return id.substr(3).find_first_not_of("0123456789") == std::string_view::npos;
}

std::string copy_style_id(std::string_view id, std::uint64_t seed) {
  if (id.empty() || id == "Normal") return std::string(id);
  if (id.size() == 17 && id[0] == 'S' && id.substr(1).find_first_not_of("0123456789ABCDEF") == std::string_view::npos) {
    return std::string(id);
  }
  // Keyed by the seed, which comes from the manuscript, the hash tells nothing of the name.
  base::SipHash13 hash;
  char key[8];
  for (int i = 0; i < 8; ++i) key[i] = static_cast<char>(seed >> (8 * i));
  hash.update(std::string_view(key, 8));
  hash.update(id);
  return fmt::format("S{:016X}", hash.finish());
}

}  // namespace marrowleaf::import::scrub
