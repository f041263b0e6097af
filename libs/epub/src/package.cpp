// The package document, and the name-based identifier of a book without an e-book ISBN.
#include "package.h"

#include <fmt/format.h>

#include "xhtml.h"

namespace marrowleaf::epub {

// Writes the package document in its required order of metadata, manifest and spine, and derives a
// stable identifier from a book's metadata. The XhtmlWriter serves here as a plain XML writer,
// with empty pictures, styles and options made for the call. Manifest and spine both walk the same
// documents, which ties them by id; documents and texts must be non-null and equally long, since
// one index serves both.
std::string write_package_document(const PackageInput& in) {
  static const std::vector<model::Asset> kNoAssets;
  PictureRegistry pictures(kNoAssets);
  StyleRegistry styles;
  DocumentContext context;
  EpubOptions options;
  context.options = &options;
  XhtmlWriter w(context, pictures, styles);
  w.raw(kXmlDeclaration);
  w.line();
  w.open("package", {{"xmlns", "http://www.idpf.org/2007/opf"},
                     {"version", "3.0"},
                     {"unique-identifier", "pub-id"},
                     {"xml:lang", in.lang_tag}});
  w.line();
  w.open("metadata", {{"xmlns:dc", "http://purl.org/dc/elements/1.1/"}});
  w.line();
  // This id must equal the unique-identifier attribute of the package element.
  w.text_element("dc:identifier", {{"id", "pub-id"}}, in.identifier);
  w.line();
  w.text_element("dc:title", {{"id", "title"}}, in.title);
  w.line();
  // With a subtitle there are two dc:title elements, so each gets a title-type to tell them apart.
  if (in.subtitle) {
    w.text_element("meta", {{"refines", "#title"}, {"property", "title-type"}}, "main");
    w.line();
    w.text_element("dc:title", {{"id", "subtitle"}}, *in.subtitle);
    w.line();
    w.text_element("meta", {{"refines", "#subtitle"}, {"property", "title-type"}}, "subtitle");
    w.line();
  }
  for (std::size_t i = 0; i < in.authors.size(); ++i) {
    const std::string id = fmt::format("creator{}", i + 1);
    const std::string ref = "#" + id;
    w.text_element("dc:creator", {{"id", id}}, in.authors[i]);
    w.line();
    w.text_element("meta", {{"refines", ref}, {"property", "role"}, {"scheme", "marc:relators"}}, "aut");
    w.line();
  }
  if (in.publisher) {
    w.text_element("dc:publisher", {}, *in.publisher);
    w.line();
  }
  for (const std::string& rights : in.rights) {
    w.text_element("dc:rights", {}, rights);
    w.line();
  }
  w.text_element("dc:language", {}, in.lang_tag);
  w.line();
  w.text_element("meta", {{"property", "dcterms:modified"}}, in.modified);
  w.line();
  // The content value must be the id of the cover's entry in items.
  if (in.has_cover) {
    w.empty("meta", {{"name", "cover"}, {"content", "cover-image"}});
    w.line();
  }
  w.end_line();
  w.open("manifest");
  w.line();
  for (const EpubItem& item : in.items) {
    Attrs attrs{{"id", item.id}, {"href", item.href}, {"media-type", item.media_type}};
    if (item.properties) attrs.emplace_back("properties", *item.properties);
    w.empty("item", attrs);
    w.line();
  }
  for (std::size_t i = 0; i < in.documents->size(); ++i) {
    const EpubDocument& d = (*in.documents)[i];
    Attrs attrs{{"id", d.id}, {"href", d.href}, {"media-type", "application/xhtml+xml"}};
    // EPUB requires this property on documents with inline SVG, such as those holding drawn
    // ornaments.
    if ((*in.texts)[i].find("<svg") != std::string::npos) attrs.emplace_back("properties", "svg");
    w.empty("item", attrs);
    w.line();
  }
  w.end_line();
  // Needs an entry in items with the id ncx.
  w.open("spine", {{"toc", "ncx"}});
  w.line();
  for (const EpubDocument& d : *in.documents) {
    w.empty("itemref", {{"idref", d.id}});
    w.line();
  }
  w.end_line();
  w.end_line();
  // A member of a local is not moved implicitly, so std::move saves a copy.
  return std::move(w.buffer);
}

// Hashes with 128-bit FNV-1a, so equal title, authors and language give an equal identifier; any
// change to the bytes fed alters it for existing books.
std::string book_uuid(const model::Metadata& metadata) {
  using U128 = unsigned __int128;
  const U128 basis = (static_cast<U128>(0x6c62272e07bb0142ULL) << 64) | 0x62b821756295c58dULL;
  const U128 prime = (static_cast<U128>(1) << 88) | 0x13b;
  U128 hash = basis;
  auto feed = [&](std::string_view bytes) {
    for (const char c : bytes) {
      // Without the cast, a negative char would sign-extend across the upper bits.
      hash ^= static_cast<unsigned char>(c);
      hash *= prime;
    }
  };
  feed(std::string_view("vellar-epub\0", 12));
  feed(metadata.title);
  for (const std::string& author : metadata.authors) {
    // The zero byte keeps authors "AB", "C" distinct from "A", "BC".
    feed(std::string_view("\0", 1));
    feed(author);
  }
  feed(std::string_view("\0", 1));
  feed(metadata.lang);
  unsigned char bytes[16];
  // Highest byte first: i = 0 shifts by 120, i = 15 by 0.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(hash >> (8 * (15 - i)));
  // Sets the UUID version to 8 and, next, the variant bits: 0xff becomes 0xbf.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x80);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  std::string out = "urn:uuid:";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

}  // namespace marrowleaf::epub
