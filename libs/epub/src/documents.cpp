// The document list of an e-book and the writing of every document in order.
#include "epub/documents.h"

#include <fmt/format.h>

#include "epub/chapter_label.h"
#include "navigation.h"
#include "scoped.h"
#include "section_document.h"

namespace marrowleaf::epub {

using model::SectionKind;

namespace {

// Sections of these kinds get no document from the section loop in write_documents_into, which
// puts a title page and a contents document of its own in the list instead. Their index still
// counts, so later documents keep ids that match their section index.
bool skipped(SectionKind kind) {
  return kind == SectionKind::HalfTitle || kind == SectionKind::TitlePage ||
         kind == SectionKind::TableOfContents;
}

bool body_kind(SectionKind kind) {
  return kind == SectionKind::Prologue || kind == SectionKind::Part || kind == SectionKind::Chapter ||
         kind == SectionKind::Epilogue;
}

// Sorts a section into front, body or back matter. The range tests rely on the order in which
// SectionKind declares its values, so moving an enumerator can shift sections to another matter.
// Only Other is placed by position: with kinds Other, Chapter, Other, Chapter, Other the first and
// last body sections are 1 and 3, so index 0 is front, index 2 is body and index 4 is back.
std::uint8_t matter_of(const model::Book& book, std::size_t index) {
  const SectionKind kind = book.sections[index].kind;
  if (kind <= SectionKind::Preface) return kFrontMatter;
  if (kind >= SectionKind::Afterword && kind <= SectionKind::AlsoBy) return kBackMatter;
  if (kind != SectionKind::Other) return kBodyMatter;
  std::optional<std::size_t> first, last;
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    if (!body_kind(book.sections[i].kind)) continue;
    if (!first) first = i;
    last = i;
  }
  // With no body section to measure against, an Other section counts as body matter.
  if (!first) return kBodyMatter;
  if (index < *first) return kFrontMatter;
  if (index > *last) return kBackMatter;
  return kBodyMatter;
}

std::string_view kind_label(const EpubLabels& l, SectionKind kind) {
  switch (kind) {
    case SectionKind::Copyright: return l.copyright;
    case SectionKind::Dedication: return l.dedication;
    case SectionKind::Epigraph: return l.epigraph;
    case SectionKind::Foreword: return l.foreword;
    case SectionKind::Preface: return l.preface;
    case SectionKind::Prologue: return l.prologue;
    case SectionKind::Part: return l.part;
    case SectionKind::Chapter: return l.chapter;
    case SectionKind::Epilogue: return l.epilogue;
    case SectionKind::Afterword: return l.afterword;
    case SectionKind::Acknowledgments: return l.acknowledgments;
    case SectionKind::AboutTheAuthor: return l.about_author;
    case SectionKind::AlsoBy: return l.also_by;
    // Kinds without a label of their own give an empty view, which section_document would turn
    // into an empty title.
    default: return {};
  }
}

// The section's own chapter-label value when it sets one, else the book's.
std::uint8_t label_style(const DocumentContext& context, std::size_t index) {
  const std::uint8_t own = section_scope(context, index).chapter_label;
  return own != kBooksEnum ? own : context.options->chapter_label;
}

// Builds the list entry for one section; the text is written later. The title is settled in
// stages: the section's own title, then the part label in front of it, then a fallback when both
// are missing.
EpubDocument section_document(const DocumentContext& context, std::size_t index,
                              const std::optional<std::uint32_t>& number) {
  const model::Section& section = context.book->sections[index];
  EpubDocument d;
  // The id comes from the section index and not from the place in the list: index 7 gives "s007"
  // and "text/s007.xhtml", even when skipped sections came before it.
  d.id = fmt::format("s{:03}", index);
  d.href = "text/" + d.id + ".xhtml";
  d.section = index;
  d.matter = matter_of(*context.book, index);
  // A chapter without a number keeps the default document kind, so its fallback title below comes
  // from kind_label and not from a numbered label.
  if (section.kind == SectionKind::Chapter && number) {
    d.kind = kChapterDocument;
    d.number = *number;
  }
  if (section.kind == SectionKind::Part) d.part_number = number;
  if (section.title) {
    std::string title = context.typographic(*section.title);
    // A title that is blank after typography counts as missing, so the fallbacks still apply.
    if (!is_blank(title)) d.title = std::move(title);
  }
  if (d.part_number) {
    // Listed as the contents page of print lists it: "Part One: Winter", or the label alone.
    const std::string label =
        part_label_text(label_style(context, index), *d.part_number, *context.labels, context.primary_language);
    d.title = d.title.empty() ? label : label + ": " + d.title;
  }
  if (d.title.empty()) {
    if (d.kind == kChapterDocument) {
      // Plain digits stand in when the label style yields no text, so that a numbered chapter
      // still has a title to show in the navigation.
      auto label =
          chapter_label_text(label_style(context, index), d.number, *context.labels, context.primary_language, true);
      d.title = label ? *label : std::to_string(d.number);
    } else if (section.kind == SectionKind::Other) {
      d.title = book_title(context);
    } else {
      d.title = std::string(kind_label(*context.labels, section.kind));
    }
  }
  return d;
}

}  // namespace

// Numbers the sections as the e-book shows them. The result is read by section index, so the copy
// must hold one entry for each section, in the same order. Only the kind and the numbering are
// carried over.
std::vector<std::optional<std::uint32_t>> ebook_section_numbers(const model::Book& book,
                                                                const EpubOptions& options) {
  bool plain = false;
  std::vector<model::Section> copy;
  copy.reserve(book.sections.size());
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    model::Section s;
    s.kind = book.sections[i].kind;
    s.numbering = book.sections[i].numbering;
    // The design list may be shorter than the section list; a section beyond its end keeps its
    // numbering. Explicit numbering is kept too, since only Auto is replaced.
    if (i < options.section_designs.size() && options.section_designs[i].plain_page <= 1 &&
        s.numbering.kind == model::Numbering::Kind::Auto) {
      s.numbering = model::Numbering::none();
      plain = true;
    }
    copy.push_back(std::move(s));
  }
  if (!plain) return model::section_numbers(book);
  return model::section_numbers(copy);
}

namespace {

// Works in a fixed order: the cover picture, the complete document list, then the texts. The
// contents document needs the finished list, so no text can be written while the list is still
// growing.
EbookDocuments write_documents_into(const model::Book& book, PictureRegistry registry, const EpubOptions& options) {
  EbookDocuments out{make_context(book, options), {}, {}, std::move(registry), {}, false};
  const DocumentContext& context = out.context;
  const EpubLabels& labels = *context.labels;
  // The cover is registered ahead of the documents, then looked up again to get an entry that can
  // be changed. The flag set here later becomes the manifest's cover property.
  if (book.metadata.cover && out.pictures.register_picture(*book.metadata.cover) != nullptr) {
    EpubPicture* cover = out.pictures.find(*book.metadata.cover);
    cover->manifest_id = "cover-image";
    cover->cover = true;
    out.has_cover = true;
  }
  auto& docs = out.documents;
  // A Kindle book gets no cover document, yet has_cover stays true and the picture stays in the
  // package.
  if (out.has_cover && !options.kindle) {
    docs.push_back({"cover", "text/cover.xhtml", std::string(labels.cover), kCoverDocument, 0, {}, kFrontMatter});
  }
  docs.push_back({"titlepage", "text/titlepage.xhtml", book_title(context), kTitleDocument, 0, {}, kFrontMatter});
  bool copyright_section = false;
  std::optional<std::size_t> toc_at, later_at;
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    const SectionKind kind = book.sections[i].kind;
    if (kind == SectionKind::Copyright) copyright_section = true;
    if (kind == SectionKind::TableOfContents && !toc_at) toc_at = i;
    if (kind > SectionKind::Epigraph && !later_at) later_at = i;
  }
  if (!copyright_section) {
    docs.push_back({"copyright", "text/copyright.xhtml", std::string(labels.copyright), kCopyrightDocument, 0, {},
                    kFrontMatter});
  }
  // The contents document goes where the book has its first contents section, else before the
  // first section whose kind sorts after Epigraph, else at the end. If that first later section
  // has index 2, the contents document lands just before its document.
  const std::optional<std::size_t> contents_at = toc_at ? toc_at : later_at;
  const EpubDocument contents{"contents", "text/contents.xhtml", std::string(labels.contents), kContentsDocument, 0,
                              {}, kFrontMatter};
  const auto numbers = ebook_section_numbers(book, options);
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    // This test comes before the skip because a contents section is itself skipped; the other way
    // round, its place would be passed over.
    if (contents_at && *contents_at == i) docs.push_back(contents);
    if (skipped(book.sections[i].kind)) continue;
    docs.push_back(section_document(context, i, numbers[i]));
  }
  if (!contents_at) docs.push_back(contents);
  out.texts.reserve(docs.size());
  // Keeps texts parallel to documents: texts[i] is the content of documents[i], and the archive
  // step pairs them by index. The picture and style registries are shared by these calls, so their
  // contents are final only after the loop.
  for (const EpubDocument& d : docs) {
    if (d.kind == kContentsDocument) out.texts.push_back(write_contents_document(context, docs));
    else out.texts.push_back(write_xhtml_document(d, context, out.pictures, out.styles));
  }
  return out;
}

}  // namespace

EbookDocuments write_documents(const model::Book& book, const std::vector<model::Asset>& assets,
                               const EpubOptions& options) {
  return write_documents_into(book, PictureRegistry(assets), options);
}

EbookDocuments write_documents_from(const model::Book& book, const EbookPictures& pictures,
                                    const EpubOptions& options) {
  return write_documents_into(book, PictureRegistry(pictures), options);
}

}  // namespace marrowleaf::epub
