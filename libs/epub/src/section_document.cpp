// Section documents: the frame of every reading document, the cover, title and copyright pages,
// and a section's skeleton (pictures, heading, rule, epigraph, opening paragraph, blocks, notes).
#include "section_document.h"

#include "base/unicode.h"
#include "blocks.h"
#include "epub/chapter_label.h"
#include "inline.h"
#include "scoped.h"
#include "xhtml.h"

namespace marrowleaf::epub {

namespace unicode = base::unicode;
using model::Block;
using model::SectionKind;

// Flags are only ever set here, so one registry can gather the classes of many sections in any
// order. A name that matches no branch is dropped without an error, while write_section still puts
// it on the element. Names that begin with "opener-" are kept whole, prefix included.
void note_section_class(StyleRegistry& styles, std::string_view name) {
  if (name == "titles-roman") styles.titles_roman = true;
  else if (name == "drop-cap") styles.drop_cap = true;
  else if (name == "ragged") styles.ragged = true;
  else if (name == "justified") styles.justified = true;
  else if (name == "centred") styles.centred = true;
  else if (name == "no-heading") styles.no_heading = true;
  else if (name == "plain-page") styles.plain_page = true;
  else if (name == "plain-centre") styles.plain_centre = true;
  else if (name.substr(0, 7) == "opener-") styles.opener_classes.emplace(name);
}

namespace {

// The separator goes before each part but the first, so an empty list gives an empty string.
// Callers rely on that: paragraph_if then writes nothing, and write_section leaves the class
// attribute out.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Blank text writes nothing at all, which lets the page writers pass optional or joined values
// without testing them first. A null css_class gives a paragraph without a class attribute.
void paragraph_if(XhtmlWriter& w, const std::string& text, const char* css_class = nullptr) {
  if (is_blank(text)) return;
  if (css_class != nullptr) w.text_element("p", {{"class", css_class}}, text);
  else w.text_element("p", {}, text);
  w.line();
}

void write_cover(XhtmlWriter& w) {
  const auto& cover = w.context.book->metadata.cover;
  // The picture is registered before any element is opened, so a book without a cover, or one
  // whose picture gets no entry, returns with nothing half written.
  const EpubPicture* picture = cover ? w.pictures.register_picture(*cover) : nullptr;
  if (picture == nullptr) return;
  std::string alt = book_title(w.context);
  const auto authors = non_blank_authors(*w.context.book);
  // With the title "Fen", the label "by" and the authors A and B, the alternative text is "Fen by
  // A & B"; without authors it is the title alone.
  if (!authors.empty()) alt = alt + " " + std::string(w.context.labels->by) + " " + join(authors, " & ");
  const std::string src = "../" + picture->href;
  w.open("section", {{"epub:type", "cover"}, {"class", "cover"}});
  w.line();
  w.empty("img", {{"src", src}, {"alt", alt}, {"role", "doc-cover"}});
  w.line();
  w.end_line();
}

void write_title_page(XhtmlWriter& w) {
  const model::Metadata& m = w.context.book->metadata;
  w.open("section", {{"epub:type", "titlepage"}, {"class", "titlepage"}});
  w.line();
  w.text_element("h1", {{"class", "title"}}, book_title(w.context));
  w.line();
  if (m.subtitle) paragraph_if(w, w.context.typographic(*m.subtitle), "subtitle");
  // Authors that are all blank join to an empty string, and the paragraph is then skipped.
  paragraph_if(w, join(non_blank_authors(*w.context.book), " & "), "author");
  if (m.publisher) paragraph_if(w, *m.publisher, "publisher");
  w.end_line();
}

void write_copyright_page(XhtmlWriter& w) {
  const model::Metadata& m = w.context.book->metadata;
  const model::Imprint& imprint = m.imprint;
  w.open("section", {{"epub:type", "copyright-page"}, {"class", "copyright"}});
  w.line();
  if (m.copyright) {
    paragraph_if(w, w.context.typographic(*m.copyright));
  } else {
    w.text_element("p", {}, "\u00A9 " + join(non_blank_authors(*w.context.book), " & "));
    w.line();
  }
  if (imprint.rights) paragraph_if(w, w.context.typographic(*imprint.rights));
  if (m.edition) paragraph_if(w, *m.edition);
  if (m.isbn_ebook) {
    const std::string& isbn = *m.isbn_ebook;
    // The prefix test ignores ASCII case, so "isbn 978" stays as given, while "978" becomes "ISBN
    // 978".
    const bool prefixed = isbn.size() >= 4 && unicode::ascii_lower(isbn.substr(0, 4)) == "isbn";
    paragraph_if(w, prefixed ? isbn : "ISBN " + isbn);
  }
  if (m.publisher) paragraph_if(w, *m.publisher);
  if (imprint.address) {
    w.open("p");
    // The address becomes one paragraph with a break between lines. "A\r\nB" gives A, a break and
    // B. A line feed at the very end leaves the rest empty and adds no break, but an empty line in
    // the middle gives two breaks in a row.
    std::string_view rest = *imprint.address;
    bool first = true;
    while (!rest.empty()) {
      const auto lf = rest.find('\n');
      std::string_view line = rest.substr(0, lf);
      // The carriage return is dropped only as half of a CR LF pair, so a last line without a line
      // feed is written as it stands.
      if (!line.empty() && line.back() == '\r' && lf != std::string_view::npos) line.remove_suffix(1);
      if (!first) w.empty("br");
      first = false;
      w.escape_text(line);
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
    w.end_line();
  }
  if (imprint.contact) paragraph_if(w, *imprint.contact);
  for (const model::Credit& credit : imprint.credits) {
    paragraph_if(w, w.context.typographic(credit.role) + ": " + credit.name);
  }
  if (imprint.notice) {
    std::string_view rest = *imprint.notice;
    // Pieces are cut at double line feeds and trimmed, so in "A\n\n\nB" the third line feed falls
    // away and two paragraphs result. A single line feed stays inside its paragraph. Each round
    // removes at least the two characters of the cut, so the loop ends.
    while (true) {
      const auto cut = rest.find("\n\n");
      const std::string_view piece = unicode::trim_white_space(rest.substr(0, cut));
      if (!piece.empty()) paragraph_if(w, w.context.typographic(piece));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 2);
    }
  }
  w.end_line();
}

// A null member means that write_section leaves that attribute out.
struct KindMarks {
  const char* type;
  const char* role;
};

// The first three kinds have a type but no role, since the ARIA roles for publishing define none
// for them. Kinds not named here get neither.
KindMarks kind_marks(SectionKind kind) {
  switch (kind) {
    case SectionKind::HalfTitle: return {"halftitlepage", nullptr};
    case SectionKind::TitlePage: return {"titlepage", nullptr};
    case SectionKind::Copyright: return {"copyright-page", nullptr};
    case SectionKind::Dedication: return {"dedication", "doc-dedication"};
    case SectionKind::Epigraph: return {"epigraph", "doc-epigraph"};
    case SectionKind::TableOfContents: return {"toc", "doc-toc"};
    case SectionKind::Foreword: return {"foreword", "doc-foreword"};
    case SectionKind::Preface: return {"preface", "doc-preface"};
    case SectionKind::Prologue: return {"prologue", "doc-prologue"};
    case SectionKind::Part: return {"part", "doc-part"};
    case SectionKind::Chapter: return {"chapter", "doc-chapter"};
    case SectionKind::Epilogue: return {"epilogue", "doc-epilogue"};
    case SectionKind::Afterword: return {"afterword", "doc-afterword"};
    case SectionKind::Acknowledgments: return {"acknowledgments", "doc-acknowledgments"};
    default: return {nullptr, nullptr};
  }
}

// These kinds can take the opener picture, the title rule and the specially written opening
// paragraph, and obey the heading switch. Part is not among them, so switching chapter headings
// off leaves a part's heading unmarked.
bool opening_kind(SectionKind kind) {
  switch (kind) {
    case SectionKind::Foreword:
    case SectionKind::Preface:
    case SectionKind::Prologue:
    case SectionKind::Chapter:
    case SectionKind::Epilogue:
    case SectionKind::Afterword:
    case SectionKind::Other: return true;
    default: return false;
  }
}

// write_section puts such pictures ahead of the heading, but only while they lead the section;
// later ones stay in their place.
bool full_page_picture(const Block& block) {
  const auto* image = block.get_if<Block::Image>();
  return image != nullptr &&
         (image->placement == model::Placement::Page || image->placement == model::Placement::Bleed);
}

// write_opening_paragraph is given only the inline content, so a paragraph that has an alignment
// class must go through write_block instead or its alignment would be lost.
bool unaligned_paragraph(const XhtmlWriter& w, const Block& block) {
  const auto* p = block.get_if<Block::Paragraph>();
  return p != nullptr && !paragraph_align_class(w.context.options->keep_alignment, *p);
}

void write_notes(XhtmlWriter& w) {
  // Notes referenced inside notes are appended while writing, so the list is read afresh.
  for (std::size_t i = 0; i < w.notes.size(); ++i) {
    // The reference is to the note itself, not to a slot of w.notes, so it stays valid when
    // writing this note appends others and the list reallocates.
    const std::vector<Block>& note = *w.notes[i];
    // Numbers follow the position in the list, from 1: the note at index 0 gets the id "fn1" and
    // links back to "#fnref1". The references in the text must be numbered by the same order.
    const std::string n = std::to_string(i + 1);
    const std::string id = "fn" + n;
    const std::string back = "#fnref" + n;
    w.open("aside", {{"epub:type", "footnote"}, {"role", "doc-footnote"}, {"id", id}, {"class", "footnote"}});
    w.line();
    w.open("p");
    w.text_element("a", {{"href", back}, {"role", "doc-backlink"}}, n);
    // A leading paragraph shares its line with the back link, and the loop below then starts at
    // block 1. If the note is empty or begins with another kind of block, the link stands alone in
    // its paragraph and no block is skipped.
    std::size_t first = 0;
    if (!note.empty() && note[0].is<Block::Paragraph>()) {
      w.raw(" ");
      write_inlines(w, note[0].get_if<Block::Paragraph>()->content);
      first = 1;
    }
    w.end_line();
    for (std::size_t b = first; b < note.size(); ++b) write_block(w, note[b], false);
    w.end_line();
  }
}

// Needs document.section to be set and in range, which write_xhtml_document checks before the
// call. The writer's state is set before the first block, because the block writers receive only
// w.
void write_section(XhtmlWriter& w, const EpubDocument& document) {
  const DocumentContext& context = w.context;
  const EpubOptions& options = *context.options;
  const std::size_t index = *document.section;
  const model::Section& section = context.book->sections[index];
  const SectionScope scope = section_scope(context, index);
  const bool plain = scope.plain_page == 0 || scope.plain_page == 1;
  const bool opening = opening_kind(section.kind);
  // In these switches 0 and 1 are the section's own answer, and a higher value leaves the choice
  // to the book's options. The enum choices further down are compared with kBooksEnum instead, so
  // any other value there counts as the section's own.
  const bool heading_on = scope.chapter_heading <= 1 ? scope.chapter_heading == 1 : options.chapter_heading;
  const bool below = scope.opener_image_place <= 1 ? scope.opener_image_place == 1 : options.opener_image_below;
  const bool rule_on = scope.title_rule <= 1 ? scope.title_rule == 1 : options.title_rule;
  const std::uint8_t opener = scope.chapter_opener != kBooksEnum ? scope.chapter_opener : options.chapter_opener;
  const std::uint8_t label_style = scope.chapter_label != kBooksEnum ? scope.chapter_label : options.chapter_label;

  std::vector<std::string> classes;
  // These pages are styled as the generated ones of the same kind, after the print's pages.
  if (section.kind == SectionKind::Dedication) classes.emplace_back("dedication");
  else if (section.kind == SectionKind::Copyright) classes.emplace_back("copyright");
  // Each class is both written on the element and noted in the registry, as are the paragraph and
  // accent values below; the two steps have to stay together.
  for (const std::string& c : scope.classes) {
    note_section_class(w.styles, c);
    classes.push_back(c);
  }
  if (scope.paragraph) {
    classes.push_back(paragraph_class(scope.paragraph->first, scope.paragraph->second));
    w.styles.paragraph_overrides.insert(*scope.paragraph);
  }
  if (scope.accent) {
    classes.push_back(accent_class(scope.accent->first, scope.accent->second));
    w.styles.accents.insert(*scope.accent);
  }
  // This only adds a class: the h1 is still written further down. A plain page goes by its own
  // title setting, whatever the heading switch says.
  if ((plain && scope.plain_page_title == 1) || (!plain && opening && !heading_on)) {
    note_section_class(w.styles, "no-heading");
    classes.emplace_back("no-heading");
  }
  const KindMarks marks = kind_marks(section.kind);
  const std::string class_text = join(classes, " ");
  Attrs attrs;
  if (marks.type != nullptr) attrs.emplace_back("epub:type", marks.type);
  if (marks.role != nullptr) attrs.emplace_back("role", marks.role);
  if (!class_text.empty()) attrs.emplace_back("class", class_text);
  w.open("section", attrs);
  w.line();
  w.lead_in = scope.lead_in <= 1 ? scope.lead_in == 1 : options.lead_in;
  w.scene_break = scope.scene_break != kBooksEnum ? static_cast<OrnamentKind>(scope.scene_break) : options.scene_break;
  w.scene_height_override = scope.scene_break_image_height;

  const auto& blocks = section.blocks;
  // One cursor serves the leading pictures, the opening paragraph and the remaining blocks, so
  // each block is written once and in order. For a page picture, a heading and two paragraphs in a
  // chapter, the picture precedes the h1, the heading is written next, the first paragraph becomes
  // the "lead" and the last one goes through the final loop.
  std::size_t next = 0;
  while (next < blocks.size() && full_page_picture(blocks[next])) write_block(w, blocks[next++], true);
  if (opening && !plain && !below) write_opener_image(w, index, false);

  std::optional<std::string> title;
  if (section.title) {
    // A title that is blank after typography counts as none, so it cannot produce an empty h1, and
    // the chapter label is told that it stands alone.
    std::string text = context.typographic(*section.title);
    if (!is_blank(text)) title = std::move(text);
  }
  std::optional<std::string> label;
  // A plain chapter page gets no chapter label, but falls through to the part number test.
  if (document.kind == kChapterDocument && !plain) {
    label = chapter_label_text(label_style, document.number, *context.labels, context.primary_language, !title);
  } else if (document.part_number) {
    label = part_label_text(label_style, *document.part_number, *context.labels, context.primary_language);
  }
  if (title || label) {
    w.open("h1");
    if (label) w.text_element("span", {{"class", "label"}}, *label);
    // The space keeps label and title apart in the heading's text, as in "Chapter 3 The Fen".
    if (label && title) w.raw(" ");
    if (title) w.escape_text(*title);
    w.end_line();
    // heading_on is tested again because the h1 exists even when headings are switched off;
    // without the test the rule would remain under it.
    if (opening && !plain && rule_on && opener != 2 && heading_on) {
      w.raw("<div class=\"title-rule\" role=\"presentation\"></div>\n");
    }
  }
  if (opening && !plain && below) write_opener_image(w, index, true);
  if (section.epigraph) {
    w.open("blockquote", {{"class", "epigraph"}, {"epub:type", "epigraph"}, {"role", "doc-epigraph"}});
    w.line();
    write_plain_paragraph(w, section.epigraph->text);
    if (section.epigraph->attribution) {
      paragraph_if(w, context.typographic(*section.epigraph->attribution), "attribution");
    }
    w.end_line();
  }
  // Stays true for write_block unless one of the two opening forms below is written, as those
  // bypass it for the paragraph.
  w.flush_next = true;
  if (opening && !plain) {
    if (next < blocks.size() && unaligned_paragraph(w, blocks[next])) {
      write_opening_paragraph(w, blocks[next++].get_if<Block::Paragraph>()->content, "opening");
      // The second form needs two blocks, hence the bound on next + 1 before either is read.
      w.flush_next = false;
    } else if (next + 1 < blocks.size() && blocks[next].is<Block::Heading>() &&
               unaligned_paragraph(w, blocks[next + 1])) {
      write_block(w, blocks[next++], true);
      write_opening_paragraph(w, blocks[next++].get_if<Block::Paragraph>()->content, "lead");
      w.flush_next = false;
    }
  }
  while (next < blocks.size()) write_block(w, blocks[next++], true);
  // A clear still pending after the last block is written before the notes, and both flags are
  // reset so that the notes' own blocks do not inherit them.
  if (w.pending_clear) w.raw("<div class=\"clear\"></div>\n");
  w.pending_clear = false;
  w.flush_next = false;
  // The notes come last because the list fills while the text above is written; they stay inside
  // the section element.
  write_notes(w);
  w.end_line();
}

}  // namespace

// Each document gets a fresh writer, so note numbers and block state start over, while the picture
// and style registries are the caller's and keep what every document adds.
std::string write_xhtml_document(const EpubDocument& document, const DocumentContext& context,
                                 PictureRegistry& pictures, StyleRegistry& styles) {
  XhtmlWriter w(context, pictures, styles);
  w.raw(kXmlDeclaration);
  w.line();
  write_xhtml_head(w, document.title, "../style/book.css");
  static constexpr const char* kMatters[] = {"frontmatter", "bodymatter", "backmatter"};
  // A matter outside 0 to 2 falls back to "frontmatter" rather than reading past the array.
  w.open("body", {{"epub:type", kMatters[document.matter < 3 ? document.matter : 0]},
                  {"class", context.body_classes}});
  w.line();
  switch (document.kind) {
    case kCoverDocument: write_cover(w); break;
    case kTitleDocument: write_title_page(w); break;
    case kCopyrightDocument: write_copyright_page(w); break;
    case kSectionDocument:
    case kChapterDocument:
      // A missing or out-of-range section leaves the body empty, and the document is still
      // completed.
      if (document.section && *document.section < context.book->sections.size()) write_section(w, document);
      break;
    default: break;
  }
  w.end_line();
  return w.finish();
}

}  // namespace marrowleaf::epub
