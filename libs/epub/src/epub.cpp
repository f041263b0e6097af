// The EPUB builder: the modification time check, the documents, the identifier, the fonts and
// manifest, the container, package, navigation and style sheet, and the archive.
#include "epub/epub.h"

#include <fmt/format.h>

#include "base/unicode.h"
#include "base/zip.h"
#include "css.h"
#include "epub/documents.h"
#include "model/isbn.h"
#include "navigation.h"
#include "package.h"

namespace marrowleaf::epub {

namespace zip = base::zip;

namespace {

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed, and would then
    // count as control characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20 || u == 0x7F) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += fmt::format("\\u{{{:x}}}", u);
      }
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

// Reads the digits in [start, end). An empty run or a non-digit gives 99, which lies above the
// upper limit of every field that valid_modified checks.
unsigned parse_time_field(std::string_view text, std::size_t start, std::size_t end) {
  const std::string_view run = text.substr(start, end - start);
  if (run.empty()) return 99;
  unsigned value = 0;
  for (const char c : run) {
    if (c < '0' || c > '9') return 99;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

std::string container_xml() {
  return std::string(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container version=\"1.0\" "
      "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
      "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n");
}

// Drops each line that begins with "-epub-" after its indentation, so "  -epub-hyphens: auto;"
// goes. It works by line and not by declaration: one that shares a line with an earlier
// declaration stays. Lines come out ending in a bare line feed, including a last line that had
// none.
std::string kindle_filter(std::string_view sheet) {
  std::string out;
  std::string_view rest = sheet;
  while (!rest.empty()) {
    const auto lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (base::unicode::trim_start(line).rfind("-epub-", 0) != 0) {
      out += line;
      out.push_back('\n');
    }
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  return out;
}

bool contains(const std::vector<std::string>& texts, std::string_view needle) {
  for (const std::string& t : texts) {
    if (t.find(needle) != std::string::npos) return true;
  }
  return false;
}

// The theme sheet sets the element's weight to normal in some rule.
bool sheet_unbolds(std::string_view sheet, std::string_view element) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < sheet.size(); ++i) {
    if (sheet[i] != '}') continue;
    const std::string_view piece = sheet.substr(start, i - start);
    start = i + 1;
    const auto brace = piece.find('{');
    if (brace == std::string_view::npos) continue;
    const std::string_view body = piece.substr(brace + 1);
    const auto weight = body.find("font-weight");
    if (weight == std::string_view::npos) continue;
    const auto colon = body.find(':', weight);
    if (colon == std::string_view::npos) continue;
    // When no semicolon follows, the length becomes huge and substr stops at the end of the body,
    // so a last declaration without a semicolon is read too.
    if (base::unicode::trim_white_space(body.substr(colon + 1, body.find(';', colon) - colon - 1)) != "normal") continue;
    std::string_view selectors = piece.substr(0, brace);
    std::size_t s = 0;
    while (s <= selectors.size()) {
      const auto comma = selectors.find(',', s);
      std::string_view one = base::unicode::trim_white_space(selectors.substr(s, comma == std::string_view::npos ? std::string_view::npos : comma - s));
      const auto last = one.find_last_of(" >");
      if (last != std::string_view::npos) one = one.substr(last + 1);
      if (one == element) return true;
      if (comma == std::string_view::npos) break;
      s = comma + 1;
    }
  }
  return false;
}

// Bold faces are needed for strong text, and for table headers and sub-headings the theme
// leaves bold.
bool bold_needed(const std::vector<std::string>& texts, std::string_view theme_css) {
  if (contains(texts, "<strong")) return true;
  const std::string theme = tidy_css(theme_css);
  static constexpr std::string_view kElements[] = {"th", "h2", "h3", "h4", "h5", "h6"};
  for (const std::string_view element : kElements) {
    // The tag is searched without its closing bracket, so elements with attributes are found as
    // well.
    if (contains(texts, "<" + std::string(element)) && !sheet_unbolds(theme, element)) return true;
  }
  return false;
}

EpubError zip_error(const zip::ZipError& e) {
  return {e.kind == zip::ZipError::Kind::Io ? EpubError::Kind::Io : EpubError::Kind::Zip, e.text()};
}

}  // namespace

// The shape is tested first: it fixes the length at 20 and guarantees digits at the offsets read
// below. Then the ranges are tested, so "2026-13-01T08:00:00Z" has the right shape but fails on
// month 13.
bool valid_modified(std::string_view t) {
  if (t.size() != 20) return false;
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  for (std::size_t i = 0; i < 20; ++i) {
    if (kShape[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != kShape[i]) return false;
  }
  const unsigned month = parse_time_field(t, 5, 7), day = parse_time_field(t, 8, 10),
                 hour = parse_time_field(t, 11, 13), minute = parse_time_field(t, 14, 16),
                 second = parse_time_field(t, 17, 19);
  // Second 60 is accepted, which admits a leap second. The day is compared with 31 whatever the
  // month.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 60;
}

std::string epub_error_message(const EpubError& error) {
  switch (error.kind) {
    case EpubError::Kind::InvalidModified:
      return "the modification time " + quoted(error.text) + " is not of the form 2026-10-21T08:00:00Z";
    case EpubError::Kind::InvalidIdentifier: return "the book identifier is empty";
    case EpubError::Kind::Zip:
    case EpubError::Kind::Io: return "could not write the EPUB archive: " + error.text;
  }
  return {};
}

// Checks the time before the pictures are prepared, so that a bad value fails before that work.
// build_epub_from checks it again because it can also be called directly with prepared pictures.
Result<BuiltEpub, EpubError> build_epub_package(const model::Book& book,
                                                const std::vector<model::Asset>& assets,
                                                const EpubOptions& options) {
  if (!valid_modified(options.modified)) return err(EpubError{EpubError::Kind::InvalidModified, options.modified});
  return build_epub_from(book, ebook_pictures(book, assets), options);
}

// Builds the whole archive in memory. The documents are written first, because the fonts, the
// manifest, the style sheet and the navigation all depend on what they turned out to contain. The
// first error ends the build and no partial archive is returned.
Result<BuiltEpub, EpubError> build_epub_from(const model::Book& book, const EbookPictures& assets,
                                             const EpubOptions& options) {
  if (!valid_modified(options.modified)) return err(EpubError{EpubError::Kind::InvalidModified, options.modified});
  BuiltEpub built;
  const auto& m = book.metadata;
  // The identifier is taken from the e-book ISBN, else from the options, else from the metadata
  // through book_uuid. An ISBN that normalize_isbn gives no value for falls through to the next
  // source.
  std::optional<std::string> isbn = m.isbn_ebook ? model::normalize_isbn(*m.isbn_ebook) : std::nullopt;
  if (isbn) {
    built.identifier = "urn:isbn:" + *isbn;
  } else if (options.identifier) {
    built.identifier = std::string(base::unicode::trim_white_space(*options.identifier));
    // An identifier that was given but holds only white space is an error; it doesn't fall back to
    // the generated one.
    if (built.identifier.empty()) return err(EpubError{EpubError::Kind::InvalidIdentifier, {}});
  } else {
    built.identifier = book_uuid(m);
  }

  EbookDocuments docs = write_documents_from(book, assets, options);
  const DocumentContext& context = docs.context;
  const std::string title = book_title(context);
  const std::vector<std::string> authors = non_blank_authors(book);
  std::optional<std::string> subtitle;
  if (m.subtitle) {
    std::string text = context.typographic(*m.subtitle);
    if (!is_blank(text)) subtitle = std::move(text);
  }

  // The publisher and the rights as the copyright page shows them, trimmed.
  std::optional<std::string> publisher;
  if (m.publisher && !is_blank(*m.publisher)) publisher = std::string(base::unicode::trim_white_space(*m.publisher));
  std::vector<std::string> rights;
  for (const auto* text : {&m.copyright, &m.imprint.rights}) {
    if (!*text) continue;
    const std::string typographic = context.typographic(**text);
    if (!is_blank(typographic)) rights.emplace_back(base::unicode::trim_white_space(typographic));
  }

  const bool bold = bold_needed(docs.texts, options.theme_css);
  const bool redacted = contains(docs.texts, "class=\"redacted\"");
  std::vector<const EpubFont*> fonts;
  // Leaves out bold faces that no text needs. The pointers refer to options.fonts, and the
  // manifest, the style sheet and the archive all use this one filtered list, so they agree on
  // which fonts exist.
  for (const EpubFont& f : options.fonts) {
    if (bold || !f.bold) fonts.push_back(&f);
  }

  std::vector<EpubItem> items;
  items.push_back({"ncx", "toc.ncx", "application/x-dtbncx+xml"});
  items.push_back({"css", "style/book.css", "text/css"});
  items.push_back({"nav", "nav.xhtml", "application/xhtml+xml", "nav"});
  // The registry is read only now, after writing the documents has settled which pictures are in
  // it.
  for (const EpubPicture& p : docs.pictures.pictures()) {
    items.push_back({p.manifest_id, p.href, std::string(p.media_type),
                     p.cover ? std::optional<std::string>("cover-image") : std::nullopt});
    built.pictures.push_back(p.href);
  }
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const std::string& name = fonts[i]->file_name;
    const bool ttf = name.size() >= 4 && name.compare(name.size() - 4, 4, ".ttf") == 0;
    // Ids count the fonts that were kept, from "font-1". The href must name the same path as the
    // archive entry written below, which adds "OEBPS/" in front.
    items.push_back({fmt::format("font-{}", i + 1), "fonts/" + name, ttf ? "font/ttf" : "font/otf"});
    built.fonts.push_back(name);
  }

  // The publisher, rights and items are moved into the package and must not be read after this.
  // The last two members point into docs, which has to outlive the package.
  PackageInput package{context.lang_tag, built.identifier, title, subtitle,
                       authors, std::move(publisher), std::move(rights), options.modified,
                       docs.has_cover, std::move(items), &docs.documents, &docs.texts};
  const std::string opf = write_package_document(package);
  const std::string nav = write_nav_document(context, docs.documents);
  unsigned depth = 0;
  for (const TocGroup& g : toc_groups(docs.documents, book)) depth = std::max(depth, ncx_group_depth(g, context.toc_depth, book));
  // The depth written to the NCX is at least 1, even when there are no groups.
  if (depth == 0) depth = 1;
  const std::string ncx = write_ncx(context, docs.documents, built.identifier, depth);
  std::string css = write_book_css(options, docs.styles, fonts, redacted);
  // Filtering comes last so that it covers the complete sheet, with the theme's rules included.
  if (options.kindle) css = kindle_filter(css);

  zip::StringOutput out;
  zip::Writer writer(out);
  auto add = [&](std::string_view name, std::string_view data, zip::Method method) -> Status<EpubError> {
    auto status = writer.add(name, data, method);
    if (!status) return err(zip_error(status.error()));
    return ok_unit();
  };
  // The entries hold views and not copies, so the strings behind them must stay alive and
  // unchanged until the writes are done. The container's view is empty here and is set once its
  // string exists.
  std::vector<std::pair<std::string, std::string_view>> entries{
      {"META-INF/container.xml", {}}, {"OEBPS/content.opf", opf}, {"OEBPS/nav.xhtml", nav},
      {"OEBPS/toc.ncx", ncx},         {"OEBPS/style/book.css", css}};
  const std::string container = container_xml();
  entries[0].second = container;
  // Pairs each document with its text by index. The spine gets the ids in the same order, which is
  // the reading order.
  for (std::size_t i = 0; i < docs.documents.size(); ++i) {
    entries.emplace_back("OEBPS/" + docs.documents[i].href, docs.texts[i]);
    built.spine.push_back(docs.documents[i].id);
  }
  // The EPUB container format requires this entry to be first and uncompressed, so that a reader
  // can recognise the file type from its opening bytes.
  if (auto s = add("mimetype", "application/epub+zip", zip::Method::Stored); !s) return err(s.error());
  for (const auto& [name, data] : entries) {
    if (auto s = add(name, data, zip::Method::Deflate); !s) return err(s.error());
  }
  for (const EpubPicture& p : docs.pictures.pictures()) {
    // SVG is text and shrinks well. The other pictures are stored as they are, since common image
    // formats are compressed already.
    const auto method = p.media_type == "image/svg+xml" ? zip::Method::Deflate : zip::Method::Stored;
    if (auto s = add("OEBPS/" + p.href, p.bytes, method); !s) return err(s.error());
  }
  for (const EpubFont* f : fonts) {
    if (auto s = add(fmt::format("OEBPS/{}/{}", "fonts", f->file_name), f->data, zip::Method::Deflate); !s) {
      return err(s.error());
    }
  }
  // The archive has no central directory until it is finished, so the bytes are taken only after
  // this succeeds.
  if (auto s = writer.finish(); !s) return err(zip_error(s.error()));
  built.bytes = std::move(out.bytes);
  return built;
}

Result<std::string, EpubError> build_epub(const model::Book& book, const std::vector<model::Asset>& pictures,
                                          const EpubOptions& options) {
  auto built = build_epub_package(book, pictures, options);
  if (!built) return err(built.error());
  return std::move(built.value().bytes);
}

}  // namespace marrowleaf::epub
