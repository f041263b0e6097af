// mlf-dev commands of the e-book export: the documents of a book, chapter labels, the whole
// EPUB and the e-book preflight. INPUT is a book.json, a manuscript or a project file.
#include <filesystem>
#include <iostream>

#include "base/unicode.h"
#include "command.h"
#include "epub/chapter_label.h"
#include "epub/documents.h"
#include "epub/epub.h"
#include "epub/findings_json.h"
#include "epub/options_json.h"
#include "epub/preflight.h"
#include "import/manuscript.h"
#include "model/json_text.h"
#include "model/lang.h"
#include "model/project.h"
#include "book_input.h"
#include "ebook_input.h"

namespace marrowleaf::dev {

namespace {

namespace fs = std::filesystem;
namespace json = model::json;

// The options the window's export takes from the book's design, then OPTS.json's fields.
std::optional<epub::EpubOptions> load_options(const model::Book& book, const app::EpubJobOptions& task,
                                              const std::optional<std::string>& path) {
  // The design gives the starting values and the file is applied over them, so a field that the
  // file sets wins.
  auto options = design_epub_options(book, task);
  if (!options) return std::nullopt;
  if (path) {
    auto text = read_file(*path);
    if (!text) return std::nullopt;
    auto value = json::parse(*text);
    if (!value) {
      fail(value.error().text());
      return std::nullopt;
    }
    // The fields are written straight into *options. On an error the whole set is dropped, so
    // options that were changed halfway never reach a builder.
    if (auto applied = epub::apply_epub_options_json(value.value(), *options); !applied) {
      fail(applied.error());
      return std::nullopt;
    }
  }
  return options;
}

// Creates the folders between dir and the file first: for out and text/a.xhtml that is out/text.
// The error code keeps create_directories from throwing; if a folder could not be made, writing
// the file is what fails and decides the result.
bool write_below(const fs::path& dir, const std::string& relative, std::string_view bytes) {
  const fs::path target = dir / relative;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  return write_file(target.string(), bytes);
}

// Writes the documents below --out, then prints a JSON listing of them. The listing comes last, so
// it appears only when each document has been written.
int epub_documents(const Args& args) {
  ArgReader reader(args);
  const auto assets = reader.options("asset");
  const auto out_dir = reader.option("out");
  const auto options_path = reader.option("options");
  const bool kindle = reader.flag("kindle");
  const auto rest = reader.positional();
  if (!rest || rest->size() != 1 || !out_dir) return usage_error("epub-documents");
  auto input = load_book_input((*rest)[0], assets);
  if (!input) return kFailed;
  // The empty first field is the modification time, which this command has no option for and does
  // not list.
  auto options = load_options(input->book, {"", std::nullopt, kindle}, options_path);
  if (!options) return kFailed;
  // Set again because the options file was applied after the flag and may have turned it off.
  // Without --kindle, the file's or the design's value stands.
  if (kindle) options->kindle = true;
  const auto pictures = ebook_pictures(input->book, input->pictures);
  const epub::EbookDocuments docs = epub::write_documents_from(input->book, pictures, *options);
  // documents and texts run in parallel: text i is the content of document i.
  for (std::size_t i = 0; i < docs.documents.size(); ++i) {
    if (!write_below(*out_dir, docs.documents[i].href, docs.texts[i])) return kFailed;
  }
  json::StringSink sink;
  {
    // The writer lives only inside this block, so it is finished with the sink before take()
    // empties it for printing.
    json::Writer w(sink, true);
    w.begin_object();
    w.key("documents");
    w.begin_array();
    for (const epub::EpubDocument& d : docs.documents) {
      w.begin_object();
      w.key("id");
      w.string(d.id);
      w.key("href");
      w.string(d.href);
      w.key("title");
      w.string(d.title);
      w.key("kind");
      w.number(unsigned{d.kind});
      w.key("matter");
      w.number(unsigned{d.matter});
      // The number and section keys are left out where they do not apply, rather than written as
      // null, so a reader of the listing must test for them.
      if (d.kind == epub::kChapterDocument) {
        w.key("number");
        w.number(std::uint64_t{d.number});
      }
      if (d.section) {
        w.key("section");
        w.number(std::uint64_t{*d.section});
      }
      w.end_object();
    }
    w.end_array();
    w.key("pictures");
    w.begin_array();
    // These are the pictures held by the finished documents object, not the `pictures` variable
    // that was passed in.
    for (const epub::EpubPicture& p : docs.pictures.pictures()) {
      w.begin_object();
      w.key("id");
      w.string(p.manifest_id);
      w.key("href");
      w.string(p.href);
      w.key("asset");
      w.string(p.asset_id);
      w.key("media_type");
      w.string(p.media_type);
      w.key("cover");
      w.boolean(p.cover);
      w.end_object();
    }
    w.end_array();
    w.key("body_class");
    w.string(docs.context.body_classes);
    w.end_object();
  }
  std::cout << sink.take() << "\n";
  return kOk;
}

// Builds the whole e-book in memory, writes it to --out and prints a summary on one JSON object. A
// failed build returns before write_file, so it leaves an existing output file untouched.
int epub_command(const Args& args) {
  ArgReader reader(args);
  const auto assets = reader.options("asset");
  const auto out = reader.option("out");
  const auto options_path = reader.option("options");
  const auto modified = reader.option("modified");
  const auto identifier = reader.option("identifier");
  const bool kindle = reader.flag("kindle");
  const auto rest = reader.positional();
  if (!rest || rest->size() != 1 || !out) return usage_error("epub");
  auto input = load_book_input((*rest)[0], assets);
  if (!input) return kFailed;
  auto options = load_options(input->book, {"", identifier, kindle}, options_path);
  if (!options) return kFailed;
  if (kindle) options->kindle = true;
  // The time comes from --modified first, then from the options file, and otherwise from the
  // clock. A file that leaves the time empty therefore also gets the current one.
  if (modified) options->modified = *modified;
  else if (!options_path || options->modified.empty()) options->modified = model::utc_timestamp();
  // The identifier already went in with the task, but the options file may have replaced it since;
  // setting it again gives the command line the last word.
  if (identifier) options->identifier = *identifier;
  const auto pictures = ebook_pictures(input->book, input->pictures);
  auto built = epub::build_epub_from(input->book, pictures, *options);
  if (!built) return fail(epub::epub_error_message(built.error()));
  if (!write_file(*out, built->bytes)) return kFailed;
  json::StringSink sink;
  {
    json::Writer w(sink, false);
    // Writes a key with an array of strings; it captures w, so it can be called only while the
    // object below is open.
    auto list = [&](const char* key, const std::vector<std::string>& items) {
      w.key(key);
      w.begin_array();
      for (const std::string& s : items) w.string(s);
      w.end_array();
    };
    w.begin_object();
    w.key("bytes");
    w.number(std::uint64_t{built->bytes.size()});
    w.key("identifier");
    w.string(built->identifier);
    list("spine", built->spine);
    list("pictures", built->pictures);
    list("fonts", built->fonts);
    w.end_object();
  }
  std::cout << sink.take() << "\n";
  return kOk;
}

// Checks the book without building it, using the same picture selection as the other e-book
// commands. The exit code says that the check ran, not that it found nothing: findings are in the
// JSON alone.
int epub_preflight_command(const Args& args) {
  ArgReader reader(args);
  const auto assets = reader.options("asset");
  const auto rest = reader.positional();
  if (!rest || rest->size() != 1) return usage_error("epub-preflight");
  auto input = load_book_input((*rest)[0], assets);
  if (!input) return kFailed;
  json::StringSink sink;
  {
    json::Writer w(sink, true);
    epub::write_epub_findings(w, epub::epub_preflight_from(input->book, ebook_pictures(input->book, input->pictures)));
  }
  std::cout << sink.take() << "\n";
  return kOk;
}

// Needs no book: the label follows from the style, the number, the language and whether the
// chapter is untitled.
int chapter_label(const Args& args) {
  ArgReader reader(args);
  const auto style_name = reader.option("style");
  const auto lang = reader.option("lang");
  const bool untitled = reader.flag("untitled");
  const auto rest = reader.positional();
  if (!rest || rest->size() != 1 || !style_name) return usage_error("chapter-label");
  // The position in this list is the style number handed to chapter_label_text, so roman is 3.
  // Reordering the names would change the labels, and the loop bound below must match their count.
  static constexpr const char* kStyles[] = {"word", "spelled", "number", "roman", "none"};
  int style = -1;
  for (int i = 0; i < 5; ++i) {
    if (*style_name == kStyles[i]) style = i;
  }
  const std::string& digits = (*rest)[0];
  // The order of the tests protects stoull, which throws on empty text or on a value too large for
  // it. Ten digits always fit 64 bits; the last test then keeps the value within 32 bits, so
  // 4294967295 passes and 4294967296 is refused.
  if (style < 0 || digits.empty() || digits.size() > 10 ||
      digits.find_first_not_of("0123456789") != std::string::npos || std::stoull(digits) > 4294967295ULL) {
    return usage_error("chapter-label");
  }
  const std::string primary = model::primary_language(lang ? *lang : "");
  const auto label = epub::chapter_label_text(static_cast<std::uint8_t>(style), static_cast<std::uint32_t>(std::stoull(digits)),
                                              epub::epub_labels(primary), primary, untitled);
  // Having no label is a valid answer, printed as the word none with a successful exit.
  std::cout << (label ? *label : "none") << "\n";
  return kOk;
}

MLF_DEV_COMMAND("epub-documents",
                "INPUT --out DIR [--asset ID=PATH]... [--kindle] [--options OPTS.json]",
                "write the e-book's XHTML documents of a book.json, manuscript or project", epub_documents);
MLF_DEV_COMMAND("epub",
                "INPUT --out FILE.epub [--asset ID=PATH]... [--modified TIME] [--identifier ID] [--kindle] "
                "[--options OPTS.json]",
                "write the EPUB 3 e-book of a book.json, manuscript or project", epub_command);
MLF_DEV_COMMAND("epub-preflight", "INPUT [--asset ID=PATH]...", "print the e-book preflight's findings as JSON",
                epub_preflight_command);
// The style names are repeated here for the reader of the help; keep them equal to kStyles.
MLF_DEV_COMMAND("chapter-label", "--style word|spelled|number|roman|none [--lang TAG] [--untitled] NUMBER",
                "print the e-book label of a chapter number", chapter_label);

}  // namespace

}  // namespace marrowleaf::dev
