// The main document /main.typ: the theme import, the book call with the page frame, the edge
// strips, the metadata pages, the table of contents and every section as a call of the theme,
// in book order.
#include <charconv>
#include <utility>

#include "blocks.h"
#include "typeset/inline_markup.h"
#include "typeset/literals.h"
#include "typeset/main_file.h"
#include "typeset/sources.h"

namespace marrowleaf::typeset {

using model::Block;
using model::Section;
using model::SectionKind;

namespace {

// A length in millimetres with a fixed number of decimals.
void append_fixed(std::string& out, double value, int decimals) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // A number too long for the buffer leaves no usable digits, so 0 keeps the argument valid Typst.
  if (res.ec != std::errc()) {
    out.append("0");
    return;
  }
  out.append(buf, res.ptr);
}

// The name may carry the separator before it or open a dictionary: ", bleed: (top" with 3 and
// three decimals gives ", bleed: (top: 3.000mm".
void append_mm(std::string& out, std::string_view name, double value, int decimals) {
  out.append(name);
  out.append(": ");
  append_fixed(out, value, decimals);
  out.append("mm");
}

// Quotes the text as it stands, without prepare_text, which suits values such as an ISBN. An
// absent value becomes none, while an empty one stays an empty string.
std::string literal_or_none(const std::optional<std::string>& text) { return text ? typst_string(*text) : "none"; }

std::string prepared_or_none(const MainWriter& w, const std::optional<std::string>& text) {
  return text ? typst_string(prepare_text(w, *text)) : "none";
}

// The order of the enum carries meaning: write_main_typ compares this index with fixed limits and
// uses it to look up kSectionKindNames. Reordering the kinds changes both.
std::size_t kind_index(SectionKind kind) { return static_cast<std::size_t>(kind); }

// A paragraph that is set with an alignment of its own does not count as plain and so does not get
// the opening treatment.
bool is_plain_paragraph(const MainWriter& w, const Block& b) {
  const auto* p = b.get_if<Block::Paragraph>();
  return p && paragraph_align(w.keep_alignment, p->extra).empty();
}

// Starts from the book's rule, strips on chapters only, and lets a boolean set for the section
// override it either way.
bool section_strip(const MainWriter& w, std::size_t i, const Section& section) {
  bool on = section.kind == SectionKind::Chapter && w.chapter_strips;
  if (i < w.section_params.sections.size()) {
    if (const ParamValue* v = find_value(w.section_params.sections[i], "edge-strip")) {
      if (const auto* b = std::get_if<BoolValue>(v)) on = b->value;
    }
  }
  return on;
}

void set_strip_margins(MainWriter& w, bool on) {
  // Writes only when the state changes, so neighbouring sections with the same setting share one
  // show rule. Without strips in the book the function has not been imported, so nothing may be
  // written.
  if (!w.strips_on || on == w.strip_margins_on) return;
  w.strip_margins_on = on;
  // A show rule in Typst applies to everything after it, which is why it comes before the section
  // it is meant for.
  w.out.append("#show: _strip-margins.with(");
  append_fixed(w.out, w.margin_inside, 2);
  w.out.append("mm, ");
  append_fixed(w.out, w.margin_outside, 2);
  w.out.append("mm, ");
  w.out.append(on ? "true" : "false");
  w.out.append(")\n");
}

// Labels the place where a section starts with its zero-based index. It also clears the two
// spacing flags, so that the first block does not depend on how the previous section ended.
void write_section_marker(MainWriter& w, std::uint64_t index) {
  w.follows_display = false;
  w.after_centred = false;
  w.out.append("#metadata(" + std::to_string(index) + ")<vellar-section>");
}

void write_contents_call(MainWriter& w) {
  // The contents pages carry no strip, so margins left on by an earlier section are switched off
  // first.
  set_strip_margins(w, false);
  w.out.append("#table-of-contents(lang: " + typst_string(w.lang) + ")\n");
}

// Writes the call without a leading #, because it serves both as an argument of an opener and as a
// call in markup, where the caller adds the sign.
void write_epigraph_arg(MainWriter& w, const model::Epigraph& epigraph) {
  w.out.append("epigraph([");
  model::QuoteState state;
  const bool hyphenates = std::exchange(w.hyphenates_here, false);  // the style layer sets it so
  write_inlines(w, epigraph.text, state);
  // Puts back the saved value; otherwise the text after the epigraph would also be treated as not
  // hyphenated.
  w.hyphenates_here = hyphenates;
  w.out.append("], attribution: " + prepared_or_none(w, epigraph.attribution) + ")");
}

// Leaves the content bracket open, so the caller must write the section's body and then the
// closing "]". The prefix holds complete arguments, each ending in a comma and a space, or is
// empty.
void write_opener_call(MainWriter& w, std::uint64_t index, std::string_view name, std::string_view prefix,
                       const Section& section, std::optional<std::uint32_t> number, bool first) {
  w.out.append("\n#");
  w.out.append(name);
  w.out.push_back('(');
  w.out.append(prefix);
  // The style must be the one for this section; write_main_typ sets it at the start of each round.
  if (w.section_style) w.out.append("style: " + *w.section_style + ", ");
  w.out.append("number: " + (number ? std::to_string(*number) : std::string("none")));
  w.out.append(", title: " + prepared_or_none(w, section.title));
  w.out.append(", lang: " + typst_string(w.lang));
  w.out.append(first ? ", first: true" : ", first: false");
  if (section.epigraph) {
    w.out.append(", epigraph: ");
    write_epigraph_arg(w, *section.epigraph);
  }
  w.out.append(")[\n");
  write_section_marker(w, index);
}

void write_book_call(MainWriter& w, const std::string& title, const std::string& author, const PageSetup& setup) {
  std::string& o = w.out;
  o.append("#show: book.with(title: " + typst_string(title) + ", author: " + typst_string(author) +
           ", lang: " + typst_string(w.lang) + ", ");
  append_mm(o, "width", setup.width_mm, 2);
  append_mm(o, ", height", setup.height_mm, 2);
  append_mm(o, ", margin-inside", setup.margin_inside, 2);
  append_mm(o, ", margin-outside", setup.margin_outside, 2);
  append_mm(o, ", margin-top", setup.margin_top, 2);
  append_mm(o, ", margin-bottom", setup.margin_bottom, 2);
  append_mm(o, ", header-ascent", setup.header_ascent, 2);
  append_mm(o, ", footer-descent", setup.footer_descent, 2);
  append_mm(o, ", hang-inside", setup.hang_inside, 2);
  append_mm(o, ", hang-outside", setup.hang_outside, 2);
  if (setup.bleed) {
    const double size = setup.bleed->size_mm;
    append_mm(o, ", bleed: (top", size, 3);
    append_mm(o, ", bottom", size, 3);
    append_mm(o, ", outside", size, 3);
    // The inside edge is written even without bleed there: a size of 3 gives 3.000mm on the other
    // edges and 0.000mm inside.
    append_mm(o, ", inside", setup.bleed->inside ? size : 0.0, 3);
    o.push_back(')');
  }
  o.append(")\n\n");
}

// Writes an array with one entry for each section of the book, also in a preview, so positions
// match section indices. With a strip on the second of three sections, holding items 0 and 2, the
// array is (none, (0, 2, ), none, ).
void write_strips(MainWriter& w, const model::Book& book) {
  w.out.append("#metadata((");
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    if (!section_strip(w, i, book.sections[i])) {
      w.out.append("none, ");
      continue;
    }
    w.out.push_back('(');
    for (std::size_t index : section_strip_items(book.sections[i].style, w.strip_items)) {
      w.out.append(std::to_string(index) + ", ");
    }
    w.out.append("), ");
  }
  w.out.append("))<vellar-strips>\n\n");
}

void write_metadata_pages(MainWriter& w, const model::Book& book, const std::string& title,
                          const std::string& author_line) {
  const model::Metadata& m = book.metadata;
  w.out.append("#half-title(" + typst_string(title) + ")\n");
  w.out.append("#title-page(title: " + typst_string(title) + ", subtitle: " + prepared_or_none(w, m.subtitle) +
               ", author: " + typst_string(author_line) + ", publisher: " + literal_or_none(m.publisher) + ")\n");
  bool manuscript = false;
  for (const Section& s : book.sections) manuscript = manuscript || s.kind == SectionKind::Copyright;
  if (manuscript) {
    w.out.append("#copyright-page(lang: " + typst_string(w.lang) + ", manuscript: [\n");
    for (std::size_t i = 0; i < book.sections.size(); ++i) {
      if (book.sections[i].kind != SectionKind::Copyright) continue;
      write_section_body(w, i, 0, book.sections[i].blocks, false, nullptr);
    }
    w.out.append("])\n");
    return;
  }
  const model::Imprint& imprint = m.imprint;
  const std::string copyright =
      m.copyright ? typst_string(prepare_text(w, *m.copyright)) : typst_string("\u00A9 " + author_line);
  std::vector<std::string> credits;
  for (const auto& credit : imprint.credits) {
    // Each credit is a pair of role and name, already in Typst form, as typst_array expects.
    credits.push_back("(" + typst_string(prepare_text(w, credit.role)) + ", " + typst_string(prepare_text(w, credit.name)) + ")");
  }
  w.out.append("#copyright-page(lang: " + typst_string(w.lang) + ", copyright: " + copyright +
               ", rights: " + prepared_or_none(w, imprint.rights) +
               ", notice: " + typst_array(paragraph_literals(imprint.notice, w)) +
               ", edition: " + prepared_or_none(w, m.edition) + ", isbn: " + literal_or_none(m.isbn_print) +
               ", credits: " + typst_array(credits) + ", publisher: " + prepared_or_none(w, m.publisher) +
               ", address: " + typst_array(line_literals(imprint.address, w)) +
               ", contact: " + literal_or_none(imprint.contact) + ", printer: " + prepared_or_none(w, imprint.printer) +
               ")\n");
}

// Paragraphs in a row are joined by line breaks, other blocks are set off by a blank line. Two
// paragraphs and a picture give the first text, #linebreak(), the second text, a blank line and
// the picture.
void write_dedication(MainWriter& w, std::size_t i, const Section& section) {
  w.out.append("#dedication[");
  write_section_marker(w, i);
  bool after_paragraph = false;
  for (const Block& b : section.blocks) {
    if (const auto* p = b.get_if<Block::Paragraph>()) {
      if (after_paragraph) w.out.append("#linebreak()");
      // A new quote state for each paragraph keeps an unclosed quote from affecting the next one.
      model::QuoteState state;
      write_inlines(w, p->content, state);
      after_paragraph = true;
    } else {
      if (after_paragraph) w.out.append("\n\n");
      write_block(w, b);
      after_paragraph = false;
    }
  }
  // Blocks written here may have set these flags, and they must not reach whatever follows the
  // dedication.
  w.follows_display = false;
  w.after_centred = false;
  w.out.append("]\n");
}

// Gives the picture argument for an opener, or nothing when the section sets neither a picture nor
// a width. A named picture becomes its index, false becomes none and anything else auto. With
// index 2 and width 30 the text is "picture: (index: 2, width: 30), ".
std::string picture_prefix(const MainWriter& w, std::size_t i, const Section& section) {
  const ParamValue* width =
      i < w.section_params.sections.size() ? find_value(w.section_params.sections[i], "opener-image-width") : nullptr;
  if (!section.style.contains("opener-image") && !width) return {};
  const OpenerChoice choice = opener_image(section.style, w.opener_pictures);
  std::string index = choice.mode == OpenerChoice::Mode::Named ? std::to_string(choice.index)
                      : choice.mode == OpenerChoice::Mode::None ? "none"
                                                                : "auto";
  // The width comes from the section's parameters; without an integer there, none is written.
  const auto* whole = width ? std::get_if<IntegerValue>(width) : nullptr;
  return "picture: (index: " + index + ", width: " + (whole ? integer_text(whole->value) : std::string("none")) + "), ";
}

// The opener kinds: the opening paragraph, then the body.
void write_opener_body(MainWriter& w, std::size_t i, std::size_t s, std::span<const Block> rest) {
  const std::size_t n = rest.size();
  // s is the place of rest[0] in the section's block list. start and the block places count in
  // that list, so rest is always cut at start - s.
  std::size_t start = s;
  bool indent = false;
  const std::vector<model::Inline>* pending = nullptr;
  if (n > 0 && is_plain_paragraph(w, rest[0])) {
    const auto& content = rest[0].get_if<Block::Paragraph>()->content;
    bool hold = false;
    if (n >= 2 && w.columns_all) {
      const Block& next = rest[1];
      const auto* h = next.get_if<Block::Heading>();
      const auto* img = next.get_if<Block::Image>();
      // With all text in columns, the first paragraph is held back and handed to
      // write_section_body together with what follows. It is written at once if the next block is
      // a table, a page break, a level 1 heading or a full-page or bleed picture.
      hold = !next.is<model::Table>() && !next.is<Block::PageBreak>() && !(h && h->level == 1) &&
             !(img && (img->placement == model::Placement::Page || img->placement == model::Placement::Bleed));
    }
    if (hold) {
      pending = &content;
    } else {
      w.current_block = BlockPlace{i, s};
      write_opening_paragraph(w, content, false);
    }
    start = s + 1;
    indent = true;
  } else if (n >= 2 && rest[0].is<Block::Heading>() && is_plain_paragraph(w, rest[1])) {
    // Only notes where the paragraph after the heading stands. start is unchanged, so the body
    // still writes both the heading and that paragraph.
    w.opening_after_heading = BlockPlace{i, s + 1};
  } else if (n >= 2 && is_plain_paragraph(w, rest[1])) {
    const auto* picture = rest[0].get_if<Block::Image>();
    if (picture && picture->placement == model::Placement::Beside) {
      // The paragraph comes second among the blocks but is written first, with the picture after
      // it. current_block is set before each of the two, so that it names the block being written.
      w.current_block = BlockPlace{i, s + 1};
      write_opening_paragraph(w, rest[1].get_if<Block::Paragraph>()->content, false);
      w.current_block = BlockPlace{i, s};
      const std::size_t k = write_beside_picture(w, *picture, rest.subspan(2), true);
      // Skips the picture, the paragraph and the k further blocks that write_beside_picture
      // reports.
      start = s + 2 + k;
      indent = k > 0 ? true : w.figure_float;
    }
  }
  w.columns_mode = w.columns_all;
  write_section_body(w, i, start, rest.subspan(start - s), indent, pending);
  // Column mode and the noted place belong to this section alone; if left set, they would carry
  // over into the next one.
  w.columns_mode = false;
  w.opening_after_heading.reset();
  // Closes the bracket that write_opener_call left open.
  w.out.append("]\n");
}

}  // namespace

// Collects the section's parameters that differ from the book's into a Typst dictionary. If
// nothing differs there is no dictionary, and the opener call leaves out its style argument.
std::optional<std::string> section_style_dict(const SectionParams& params, const ParamList& book, std::size_t index) {
  if (index >= params.sections.size()) return std::nullopt;
  std::string body;
  for (const auto& [name, value] : params.sections[index]) {
    // These two reach the output by other ways: the width through picture_prefix and the strip
    // through section_strip.
    if (name == "opener-image-width" || name == "edge-strip") continue;
    const ParamValue* own = find_value(book, name);
    if (own && param_values_equal(*own, value)) continue;
    body += typst_string(name) + ": " + typst_value(value) + ", ";
  }
  if (body.empty()) return std::nullopt;
  return "(" + body + ")";
}

// Writes the document from top to bottom into w.out. The writer must come from main_writer with
// the same book and setup, because the strip flags, section parameters and preview window are read
// from it.
void write_main_typ(MainWriter& w, const model::Book& book, const PageSetup& setup) {
  std::string author_line;
  for (std::size_t i = 0; i < book.metadata.authors.size(); ++i) {
    // Names are joined in order: A, B and C become "A & B & C".
    if (i > 0) author_line += " & ";
    author_line += book.metadata.authors[i];
  }
  model::QuoteState author_state;
  const std::string author = model::smart_punctuation(author_line, author_state, w.quote_style);
  const std::string title = prepare_text(w, book.metadata.title);
  model::QuoteState title_state;
  // The book call gets the title with typographic punctuation only, while the half-title and title
  // page get the text from prepare_text. A state of its own keeps quotes in the author line from
  // affecting it.
  const std::string book_title = model::smart_punctuation(book.metadata.title, title_state, w.quote_style);

  w.out.append(kGeneratedHeader);
  w.out.append("#import \"/theme.typ\": *\n");
  // Must match the check in set_strip_margins, which writes calls of this function only when
  // strips_on is set.
  if (w.strips_on) w.out.append("#import \"/lib/edge-strip.typ\": _strip-margins\n");
  write_book_call(w, book_title, author, setup);
  if (w.strips_on) write_strips(w, book);
  if (!w.preview_window) write_metadata_pages(w, book, title, author_line);

  const std::vector<SectionNumber> numbers = printed_section_numbers(book);
  // A preview counts the contents as already written, so no contents call appears in it.
  bool contents_done = w.preview_window.has_value();
  bool first_pending = !w.preview_window;
  bool has_contents = false;
  // Has to be known before the loop: it decides whether the contents wait for their own section or
  // go in at a default place.
  for (const Section& s : book.sections) has_contents = has_contents || s.kind == SectionKind::TableOfContents;

  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    const Section& section = book.sections[i];
    w.section_style = section_style_dict(w.section_params, w.book_params, i);
    if (w.preview_window) {
      if (i < w.preview_window->first_section || i > w.preview_window->last_section) continue;
      if (i == w.preview_window->first_section) {
        // The page break comes before the counter update, so the number applies to the new
        // right-hand page. As the break is weak, it adds nothing if the page is still empty.
        w.out.append("#pagebreak(to: \"odd\", weak: true)\n#counter(page).update(" +
                     std::to_string(w.preview_window->first_page) + ")\n");
      }
    }
    const std::size_t kind = kind_index(section.kind);
    // With a contents section, the call goes exactly there. Without one, it goes before the first
    // section whose kind index is at least 5.
    if (!contents_done && (has_contents ? section.kind == SectionKind::TableOfContents : kind >= 5)) {
      write_contents_call(w);
      contents_done = true;
    }
    // These kinds get no section call here: the metadata pages and the contents call stand in for
    // them.
    if (section.kind == SectionKind::HalfTitle || section.kind == SectionKind::TitlePage ||
        section.kind == SectionKind::Copyright || section.kind == SectionKind::TableOfContents) {
      continue;
    }
    set_strip_margins(w, section_strip(w, i, section));
    if (section.kind == SectionKind::Dedication) {
      write_dedication(w, i, section);
      continue;
    }
    if (section.kind == SectionKind::Epigraph) {
      w.out.append("#epigraph-page[");
      write_section_marker(w, i);
      if (section.epigraph) {
        w.out.push_back('#');
        write_epigraph_arg(w, *section.epigraph);
        w.out.push_back('\n');
      }
      write_section_body(w, i, 0, section.blocks, false, nullptr);
      w.out.append("]\n");
      continue;
    }

    // Marks the first section with kind index 8 or more that reaches this point. In a preview
    // first_pending starts as false, so no section is marked.
    const bool first = first_pending && kind >= 8;
    if (first) first_pending = false;
    std::size_t s = 0;
    // Counts the page and bleed pictures at the start of the section. They are set on their own
    // pages before the opener, and s is where the remaining blocks begin.
    while (s < section.blocks.size()) {
      const auto* img = section.blocks[s].get_if<Block::Image>();
      if (!img || (img->placement != model::Placement::Page && img->placement != model::Placement::Bleed)) break;
      ++s;
    }
    if (s > 0) {
      w.out.append(std::string("\n#picture-pages(first: ") + (first ? "true" : "false") +
                   ", part: " + (section.kind == SectionKind::Part ? "true" : "false") + ", (");
      for (std::size_t j = 0; j < s; ++j) {
        w.current_block = BlockPlace{i, j};
        w.out.push_back('(');
        write_picture_args(w, *section.blocks[j].get_if<Block::Image>(), true);
        w.out.append("), ");
      }
      // Clears the place of the last picture, so that the opener written next is not tied to it.
      w.current_block.reset();
      w.out.append("))\n");
    }
    const std::span<const Block> rest = std::span<const Block>(section.blocks).subspan(s);
    const std::optional<std::uint32_t> number = i < numbers.size() ? numbers[i].number : std::nullopt;
    switch (section.kind) {
      case SectionKind::Part:
        write_opener_call(w, i, "part", "", section, number, first);
        write_section_body(w, i, s, rest, false, nullptr);
        w.out.append("]\n");
        break;
      case SectionKind::Afterword:
      case SectionKind::Acknowledgments:
      case SectionKind::AboutTheAuthor:
      case SectionKind::AlsoBy: {
        const std::string prefix = "kind: " + typst_string(model::kSectionKindNames[kind]) + ", ";
        // Back matter is unnumbered, whatever the number list says.
        write_opener_call(w, i, "back-matter", prefix, section, std::nullopt, first);
        write_section_body(w, i, s, rest, false, nullptr);
        w.out.append("]\n");
        break;
      }
      default:
        // All remaining kinds are set as chapters; only they get the picture argument and the
        // opening paragraph.
        write_opener_call(w, i, "chapter", picture_prefix(w, i, section), section, number, first);
        write_opener_body(w, i, s, rest);
        break;
    }
  }
  // Still holds the last section's style, which must not apply to what comes after the loop.
  w.section_style.reset();
  // Covers a book in which no section triggered the contents, for example one that ends before
  // kind index 5.
  if (!contents_done) write_contents_call(w);
  // A window ends with the page break the next section would begin with, so that a page left
  // blank before that section's recto is part of the window as it is of the book.
  if (w.preview_window && w.preview_window->last_section + 1 < book.sections.size()) {
    w.out.append("#recto-break()#box()\n");
  }
}

namespace {

// Returns the whole writer, not just the text, because build_sources also needs the break data
// gathered while writing.
MainWriter written_main(const model::Book& book, const ParamList& values, const SectionParams& sections,
                        const PageSetup& setup, const std::optional<PreviewWindow>& window,
                        const std::vector<PageEndWord>& page_end_words) {
  MainWriter w = main_writer(book, values, sections, setup, window, page_end_words);
  write_main_typ(w, book, setup);
  return w;
}

}  // namespace

std::string build_main_typ(const model::Book& book, const ParamList& values, const SectionParams& sections,
                           const PageSetup& setup, const std::optional<PreviewWindow>& window,
                           const std::vector<PageEndWord>& page_end_words) {
  // Moves the text out of the temporary writer, which spares a copy of the whole document.
  return std::move(written_main(book, values, sections, setup, window, page_end_words).out);
}

std::string generate_main_typ(const model::Book& book, const ParamList& values, const SectionParams& sections,
                              const PageSetup& setup, const TypesetOptions& options,
                              const std::vector<PageEndWord>& protected_endings) {
  return build_main_typ(book, values, sections, setup, options.preview_window, protected_endings);
}

Sources build_sources(const model::Book& book, ResolvedDesign design, const PageSetup& setup,
                      const TypesetOptions& options, const std::vector<PageEndWord>& protected_endings) {
  // Must come before the warnings are moved out of the design, since it reads the complete design.
  SectionParams sections = resolve_section_params(book, design);
  Sources out;
  out.params = write_params_typ(design.values);
  // The extra line is added only when a section needs it, so other books keep the plain parameter
  // file.
  if (sections.section_heads) out.params = insert_param_line(out.params, kSectionHeadsLine);
  out.warnings = std::move(design.warnings);
  // Warnings about the design come first, then those about sections.
  out.warnings.insert(out.warnings.end(), sections.warnings.begin(), sections.warnings.end());
  if (design.theme) out.theme = design.theme->id;
  MainWriter w = written_main(book, design.values, sections, setup, options.preview_window, protected_endings);
  out.main = std::move(w.out);
  // Moving the text out leaves the writer's other members untouched, so they can still be read
  // here.
  out.unbroken_runs = w.emergency_breaks;
  out.longest_unbroken = w.longest_unbroken;
  return out;
}

}  // namespace marrowleaf::typeset
