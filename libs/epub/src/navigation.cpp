// Navigation documents: groups of documents (parts with the chapters they hold), sub-heading
// entries, and the three documents written from them.
#include "navigation.h"

#include <algorithm>

#include "base/unicode.h"
#include "xhtml.h"

namespace marrowleaf::epub {

using model::Block;
using model::SectionKind;

namespace {

// An entry that would be written without text gives way to its children.
void add_visible(std::vector<TocEntry>& out, TocEntry entry) {
  // Children are filtered before the entry is kept, so blank entries vanish at any depth. A blank
  // entry with children A and B leaves A and B in its own place, in order.
  if (!is_blank(entry.text)) {
    std::vector<TocEntry> children;
    for (TocEntry& child : entry.children) add_visible(children, std::move(child));
    entry.children = std::move(children);
    out.push_back(std::move(entry));
    return;
  }
  for (TocEntry& child : entry.children) add_visible(out, std::move(child));
}

// The answer is 0, 1 or 2. Looking one level down is enough because heading_entries nests headings
// only once.
unsigned entry_depth(const std::vector<TocEntry>& entries) {
  if (entries.empty()) return 0;
  const bool nested = std::any_of(entries.begin(), entries.end(), [](const TocEntry& e) { return !e.children.empty(); });
  return nested ? 2 : 1;
}

}  // namespace

// Lists the headings of one document for the navigation. Documents that don't stand for a valid
// section, such as the cover or the title page, give an empty list.
std::vector<TocEntry> heading_entries(std::uint8_t toc_depth, const EpubDocument& document,
                                      const model::Book& book) {
  std::vector<TocEntry> raw;
  if ((document.kind != kSectionDocument && document.kind != kChapterDocument) || !document.section ||
      *document.section >= book.sections.size()) {
    return raw;
  }
  unsigned n = 0;
  for (const Block& block : book.sections[*document.section].blocks) {
    const auto* h = block.get_if<Block::Heading>();
    if (h == nullptr) continue;
    // Level 0 is treated as level 1.
    const unsigned level = std::max<unsigned>(h->level, 1);
    if (level > toc_depth) continue;
    // Numbers run over the headings within the depth, blank ones included, since those are removed
    // only later. The ids become link fragments, so the headings in the document have to carry the
    // same numbers.
    TocEntry entry{"toc-" + std::to_string(++n),
                   std::string(base::unicode::trim_white_space(model::plain_text(h->content))), {}};
    // A level 2 heading goes under the latest top entry, or stands at the top when nothing
    // precedes it. Levels 1, 2, 2, 1 give two top entries, toc-1 holding toc-2 and toc-3, and then
    // toc-4.
    if (level == 2 && !raw.empty()) raw.back().children.push_back(std::move(entry));
    else raw.push_back(std::move(entry));
  }
  std::vector<TocEntry> entries;
  // Blank headings go only after nesting, so their children move up into their place and don't
  // join the previous heading.
  for (TocEntry& e : raw) add_visible(entries, std::move(e));
  return entries;
}

// Groups the documents for all three navigation outputs, so that they share one structure. A part
// takes in the body chapters and Other sections after it until another kind of section ends it:
// Part, Chapter, Chapter, Epilogue, Chapter gives the part with two children, then the epilogue
// and the last chapter alone. Groups point into the document list, which must outlive them
// unchanged.
std::vector<TocGroup> toc_groups(const std::vector<EpubDocument>& documents, const model::Book& book) {
  std::vector<TocGroup> groups;
  bool in_part = false;
  for (const EpubDocument& d : documents) {
    if ((d.kind != kSectionDocument && d.kind != kChapterDocument) || !d.section ||
        *d.section >= book.sections.size()) {
      continue;
    }
    const SectionKind kind = book.sections[*d.section].kind;
    if (kind == SectionKind::Copyright) continue;
    if (kind == SectionKind::Part) {
      groups.push_back({&d, {}});
      in_part = true;
    } else if ((kind == SectionKind::Chapter || kind == SectionKind::Other) && d.matter == kBodyMatter &&
               in_part) {
      groups.back().children.push_back(&d);
    } else {
      groups.push_back({&d, {}});
      in_part = false;
    }
  }
  // The navigation lists must not be empty, so the first document stands in when no section
  // qualifies.
  if (groups.empty() && !documents.empty()) groups.push_back({&documents.front(), {}});
  return groups;
}

// Counts the levels one group takes up in the NCX. A part whose chapter has headings nested twice
// gives 2 + 2 = 4. For a group with children the head's own headings don't count, because
// write_ncx doesn't list them either.
unsigned ncx_group_depth(const TocGroup& group, std::uint8_t toc_depth, const model::Book& book) {
  if (group.children.empty()) return 1 + entry_depth(heading_entries(toc_depth, *group.head, book));
  unsigned deepest = 0;
  for (const EpubDocument* child : group.children) {
    deepest = std::max(deepest, entry_depth(heading_entries(toc_depth, *child, book)));
  }
  return 2 + deepest;
}

namespace {

// The navigation documents place no pictures and no style classes: their writer gets empty
// registries of its own.
struct Scratch {
  // The empty list is static, so a reference to it stays valid for as long as a registry may need
  // it.
  static const std::vector<model::Asset>& no_assets() {
    static const std::vector<model::Asset> kNone;
    return kNone;
  }
  PictureRegistry pictures{no_assets()};
  StyleRegistry styles;
};

// The contents document lies in "text/" itself, so links to its neighbours drop that folder:
// "text/s003.xhtml" with entry toc-2 gives "s003.xhtml#toc-2". A document elsewhere is reached
// through "../".
std::string contents_target(const EpubDocument& d, const TocEntry* entry) {
  std::string target = d.href.rfind("text/", 0) == 0 ? d.href.substr(5) : "../" + d.href;
  if (entry != nullptr) target += "#" + entry->id;
  return target;
}

// A null entry makes a line for the document itself, with its title and no fragment.
void contents_line(XhtmlWriter& w, const std::string& css, const EpubDocument& d, const TocEntry* entry) {
  const std::string target = contents_target(d, entry);
  w.open("div", {{"class", css}});
  w.text_element("a", {{"href", target}}, entry != nullptr ? entry->text : d.title);
  w.end_line();
}

// Writes flat lines, parents before children. The level shows only in the class name, so the
// indentation is left to the style sheet.
void contents_entries(XhtmlWriter& w, const EpubDocument& d, const std::vector<TocEntry>& entries,
                      unsigned level) {
  const std::string css = "toc-entry toc-h" + std::to_string(level);
  for (const TocEntry& e : entries) {
    contents_line(w, css, d, &e);
    contents_entries(w, d, e.children, level + 1);
  }
}

void nav_entries(XhtmlWriter& w, const std::string& path, const std::vector<TocEntry>& entries) {
  // EPUB navigation doesn't allow an empty list, so nothing is opened when there are no entries.
  // This also ends the recursion.
  if (entries.empty()) return;
  w.line();
  w.open("ol");
  w.line();
  for (const TocEntry& e : entries) {
    const std::string href = path + "#" + e.id;
    w.open("li");
    w.text_element("a", {{"href", href}}, e.text);
    nav_entries(w, path, e.children);
    w.end_line();
  }
  w.end_line();
}

// Opens the navPoint; the caller closes it.
void ncx_point(XhtmlWriter& w, const std::string& label, const std::string& src, std::uint32_t& counter) {
  // One counter runs through the whole map by reference, so ids stay unique and playOrder follows
  // reading order. The first point gets "np1" and order 1.
  ++counter;
  const std::string id = "np" + std::to_string(counter);
  const std::string order = std::to_string(counter);
  w.open("navPoint", {{"id", id}, {"playOrder", order}});
  w.open("navLabel");
  w.text_element("text", {}, label);
  w.end_element();
  w.empty("content", {{"src", src}});
}

void ncx_entries(XhtmlWriter& w, const EpubDocument& d, const std::vector<TocEntry>& entries,
                 std::uint32_t& counter) {
  for (const TocEntry& e : entries) {
    ncx_point(w, e.text, d.href + "#" + e.id, counter);
    ncx_entries(w, d, e.children, counter);
    // Closes the point only after its children are written, which is what nests them inside it.
    w.end_element();
  }
}

// Leaves the body element open; each caller closes it with its last end_line before finish. The
// style sheet path depends on the folder of the document being written.
void frame_start(XhtmlWriter& w, std::string_view stylesheet) {
  w.raw(kXmlDeclaration);
  w.line();
  write_xhtml_head(w, w.context.labels->contents, stylesheet);
  w.open("body", {{"epub:type", "frontmatter"}, {"class", w.context.body_classes}});
  w.line();
}

}  // namespace

// Writes the contents page that readers turn to within the book, as a run of styled lines and not
// as nested lists.
std::string write_contents_document(const DocumentContext& context,
                                    const std::vector<EpubDocument>& documents) {
  Scratch scratch;
  XhtmlWriter w(context, scratch.pictures, scratch.styles);
  const model::Book& book = *context.book;
  frame_start(w, "../style/book.css");
  w.open("section", {{"epub:type", "toc"}, {"role", "doc-toc"}, {"class", "toc"}});
  w.line();
  w.text_element("h1", {}, context.labels->contents);
  w.line();
  for (const TocGroup& g : toc_groups(documents, book)) {
    contents_line(w, "toc-entry", *g.head, nullptr);
    if (!g.children.empty()) {
      for (const EpubDocument* child : g.children) {
        contents_line(w, "toc-entry toc-sub", *child, nullptr);
        // Headings of a chapter inside a part start at level 2, one step below those of a document
        // that stands alone, which start at level 1.
        contents_entries(w, *child, heading_entries(context.toc_depth, *child, book), 2);
      }
    } else {
      contents_entries(w, *g.head, heading_entries(context.toc_depth, *g.head, book), 1);
    }
  }
  w.end_line();
  w.end_line();
  return w.finish();
}

// Writes the navigation that reading systems use: the nested table of contents, then the
// landmarks. This document lies at the package root, so document hrefs are used unchanged.
std::string write_nav_document(const DocumentContext& context,
                               const std::vector<EpubDocument>& documents) {
  Scratch scratch;
  XhtmlWriter w(context, scratch.pictures, scratch.styles);
  const model::Book& book = *context.book;
  const EpubLabels& labels = *context.labels;
  frame_start(w, "style/book.css");
  w.open("nav", {{"epub:type", "toc"}, {"role", "doc-toc"}, {"id", "toc"}, {"class", "toc"}});
  w.line();
  w.text_element("h1", {}, labels.contents);
  w.line();
  w.open("ol");
  w.line();
  for (const TocGroup& g : toc_groups(documents, book)) {
    w.open("li");
    w.text_element("a", {{"href", g.head->href}}, g.head->title);
    if (!g.children.empty()) {
      w.line();
      w.open("ol");
      w.line();
      for (const EpubDocument* child : g.children) {
        w.open("li");
        w.text_element("a", {{"href", child->href}}, child->title);
        // The nested list is written inside the child's open list item, as the EPUB navigation
        // format requires.
        nav_entries(w, child->href, heading_entries(context.toc_depth, *child, book));
        w.end_line();
      }
      w.end_line();
    } else {
      nav_entries(w, g.head->href, heading_entries(context.toc_depth, *g.head, book));
    }
    w.end_line();
  }
  w.end_line();
  w.end_line();
  struct Landmark {
    const char* type;
    const std::string* href;
    std::string_view label;
  };
  std::vector<Landmark> landmarks;
  // Landmarks keep the order of the documents. They hold pointers to the hrefs, so the document
  // list must not change before they are written.
  for (const EpubDocument& d : documents) {
    if (d.kind == kCoverDocument) landmarks.push_back({"cover", &d.href, labels.cover});
    else if (d.kind == kTitleDocument) landmarks.push_back({"titlepage", &d.href, labels.title_page});
    else if (d.kind == kContentsDocument) landmarks.push_back({"toc", &d.href, labels.contents});
  }
  // Only the first body document becomes the start of reading; a book without one gets no such
  // landmark.
  for (const EpubDocument& d : documents) {
    if (d.matter == kBodyMatter) {
      landmarks.push_back({"bodymatter", &d.href, labels.begin_reading});
      break;
    }
  }
  w.open("nav", {{"epub:type", "landmarks"}, {"id", "landmarks"}});
  w.line();
  w.open("ol");
  w.line();
  for (const Landmark& l : landmarks) {
    w.open("li");
    w.text_element("a", {{"epub:type", l.type}, {"href", *l.href}}, l.label);
    w.end_line();
  }
  w.end_line();
  w.end_line();
  w.end_line();
  return w.finish();
}

// Writes the NCX for older reading systems. The identifier has to equal the one in the package
// document; build_epub_from passes the same string to both. The depth is worked out by the caller
// with ncx_group_depth and must match the nesting written here.
std::string write_ncx(const DocumentContext& context, const std::vector<EpubDocument>& documents,
                      std::string_view identifier, unsigned depth) {
  Scratch scratch;
  XhtmlWriter w(context, scratch.pictures, scratch.styles);
  const model::Book& book = *context.book;
  w.raw(kXmlDeclaration);
  w.line();
  w.open("ncx", {{"xmlns", "http://www.daisy.org/z3986/2005/ncx/"},
                 {"version", "2005-1"},
                 {"xml:lang", context.lang_tag}});
  w.line();
  w.open("head");
  w.line();
  const std::string depth_text = std::to_string(depth);
  w.empty("meta", {{"name", "dtb:uid"}, {"content", identifier}});
  w.line();
  w.empty("meta", {{"name", "dtb:depth"}, {"content", depth_text}});
  w.line();
  // Both page values are 0 because no page list is written.
  w.empty("meta", {{"name", "dtb:totalPageCount"}, {"content", "0"}});
  w.line();
  w.empty("meta", {{"name", "dtb:maxPageNumber"}, {"content", "0"}});
  w.line();
  w.end_line();
  w.open("docTitle");
  w.text_element("text", {}, book_title(context));
  w.end_line();
  for (const std::string& author : non_blank_authors(book)) {
    w.open("docAuthor");
    w.text_element("text", {}, author);
    w.end_line();
  }
  w.open("navMap");
  w.line();
  std::uint32_t counter = 0;
  for (const TocGroup& g : toc_groups(documents, book)) {
    ncx_point(w, g.head->title, g.head->href, counter);
    if (g.children.empty()) {
      ncx_entries(w, *g.head, heading_entries(context.toc_depth, *g.head, book), counter);
    } else {
      // As in the other two outputs, a part with children lists those and not its own headings.
      for (const EpubDocument* child : g.children) {
        ncx_point(w, child->title, child->href, counter);
        ncx_entries(w, *child, heading_entries(context.toc_depth, *child, book), counter);
        w.end_element();
      }
    }
    // Ends the group's point, opened by ncx_point before the branch, once everything below it is
    // written.
    w.end_line();
  }
  w.end_line();
  return w.finish();
}

}  // namespace marrowleaf::epub
