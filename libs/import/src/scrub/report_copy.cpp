/*
 * Makes a scrambled copy of a manuscript and hands it out just when the copy imports like the
 * original. scramble_manuscript leads: it checks and reads the file, scrambles it, and for
 * Markdown imports the original while collecting a placeholder for each picture it loads.
 * verify_with then imports the copy, reduces both imports to an ImportShape through
 * describe_import, and compares them. A shape holds warnings, the language and a line for each
 * section and block, so two imports with different words can still be equal. Nothing is attached
 * unless the shapes match and no leak was found.
 */
#include "import/report_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <type_traits>

#include <fmt/format.h>

#include "base/base64.h"
#include "base/file_read.h"
#include "import/docx.h"
#include "import/scrub.h"
#include "markdown/lines.h"
#include "model/json_text.h"
#include "model/table.h"
#include "scrub/references.h"
#include "unicode_text.h"

namespace marrowleaf::import {

namespace {

// Indexed by the numeric value of the section kind, so the order here must follow the enum. A kind
// counted in kSectionKindCount but given no name here would print as an empty string.
constexpr std::array<std::string_view, model::kSectionKindCount> kKindNames{
    "HalfTitle", "TitlePage", "Copyright", "Dedication", "Epigraph",        "TableOfContents",
    "Foreword",  "Preface",   "Prologue",  "Part",       "Chapter",         "Epilogue",
    "Afterword", "Acknowledgments", "AboutTheAuthor", "AlsoBy", "Other"};

// Both arrays are indexed by the enum value without a range check, so a new placement or side
// needs its word here in the enum's order.
constexpr std::array<std::string_view, 4> kPlacements{"inline", "beside", "page", "bleed"};
constexpr std::array<std::string_view, 4> kSides{"outside", "inside", "left", "right"};

// The quoted words of scene breaks are scrambled text, and a picture's name in a Word copy
// is another: only where the breaks sit, and that a picture is named, is compared.
WarningKey shape_key(const ImportWarning& warning) {
  WarningKey key = warning_key(warning);
  if (key.detail) {
    if (auto* breaks = std::get_if<SceneBreaksDetail>(&*key.detail)) {
      // The entries themselves stay, so a copy with two breaks where the manuscript has three
      // still differs.
      for (SceneBreakAt& b : breaks->breaks) b.words.clear();
    } else if (auto* image = std::get_if<ImageDetail>(&*key.detail); image && image->name) {
      // Cleared and not reset: a named picture keeps an empty name, which still differs from a
      // picture with no name at all.
      image->name->clear();
    }
  }
  return key;
}

// Brings both kinds of reading to the one result type that describe_import takes. An import error
// passes through as it is; any other failure is carried as its message, so it still reaches the
// shape's error text and takes part in the comparison.
Result<ImportOutcome, ImportError> as_import_result(Result<ImportOutcome, ManuscriptError> read) {
  if (read) return std::move(read.value());
  if (read.error().kind == ManuscriptError::Kind::Import) return err(read.error().import);
  return err(ImportError::empty(manuscript_error_message(read.error())));
}

PictureLoader placeholder_loader(const std::vector<PlaceholderFile>& placeholders) {
  // The list is captured by reference and must outlive the loader. The path has to match byte for
  // byte, and the first entry that matches answers.
  return [&placeholders](std::string_view path) -> std::optional<std::string> {
    for (const PlaceholderFile& p : placeholders) {
      if (p.path == path) return p.bytes;
    }
    return std::nullopt;
  };
}

// The character references of a Markdown text where the reader meets them, each as
// "line:column reference".
std::vector<std::string> references_of(std::string_view markdown) {
  std::vector<std::string> out;
  // Positions are counted in the text left after stripping, so a reference inside an HTML comment
  // is not listed.
  const std::string clean = markdown::strip_html_comments(markdown);
  std::uint64_t line = 1, column = 1;
  for (std::size_t at = 0; at < clean.size();) {
    // In "a&shy;b" on the first line this adds "1:2 &shy;". The loop then goes on by one
    // character, not past the whole reference, so the "b" is counted at column 7.
    const std::size_t n = clean[at] == '&' ? scrub::reference_length(std::string_view(clean), at) : 0;
    if (n > 0) out.push_back(fmt::format("{}:{} {}", line, column, std::string_view(clean).substr(at, n)));
    const text::Utf8Char c = text::decode_utf8(clean, at);
    // Columns count code points, not bytes: in "é&amp;" the reference starts at byte 2 but is
    // reported at column 2 because "é" is one character. verify_with checks that both texts are
    // valid UTF-8 before they come here.
    at += c.length;
    if (c.code_point == U'\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return out;
}

std::string extension_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "drafts.old/book" has no extension, while
  // "drafts.old/book.md" gives "md".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // For "/book.md" the cut below would give an empty string, the same answer as for a path with no
  // folder.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A relative path of ordinary names and "." components, without its leading "./".
std::optional<std::string> attachable_name(const std::string& path) {
  if (path.empty() || path.starts_with('/')) return std::nullopt;
  std::string_view rest = path;
  // Whole components are compared, so "a/../b" is refused and "a..b" passes. The last component
  // ends at path.size(), which puts `at` one past it and stops the loop.
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (std::string_view(path).substr(at, slash - at) == "..") return std::nullopt;
    at = slash + 1;
  }
  // ".//./pics/a.png" becomes "pics/a.png". The inner loop matters: without it ".//a.png" would
  // come out as "/a.png", an absolute path.
  while (rest.starts_with("./")) {
    rest.remove_prefix(2);
    while (rest.starts_with('/')) rest.remove_prefix(1);
  }
  // A path such as "./" has nothing left to name a file.
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

}  // namespace

// Gives a block's kind and measures but none of its text, since the text is what scrambling
// changes. Quotes call this again for their own blocks, so nesting shows, as in "quote [paragraph,
// scene break]".
std::string describe_block(const model::Block& block) {
  return std::visit(
      [](const auto& b) -> std::string {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, model::block_variants::Paragraph>) {
          return "paragraph";
        } else if constexpr (std::is_same_v<T, model::block_variants::Heading>) {
          return fmt::format("heading {}", b.level);
        } else if constexpr (std::is_same_v<T, model::block_variants::SceneBreak>) {
          return "scene break";
        } else if constexpr (std::is_same_v<T, model::block_variants::BlockQuote>) {
          std::string out = "quote [";
          for (std::size_t i = 0; i < b.blocks.size(); ++i) {
            if (i > 0) out += ", ";
            out += describe_block(b.blocks[i]);
          }
          return out + "]";
        } else if constexpr (std::is_same_v<T, model::block_variants::Verse>) {
          return fmt::format("verse of {} lines", b.lines.size());
        } else if constexpr (std::is_same_v<T, model::block_variants::Image>) {
          std::string width = "auto";
          if (b.width) {
            bool beside = b.placement == model::Placement::Beside;
            // The width is limited to 25 to 50 beside text and 10 to 100 elsewhere. A width of 80
            // is written as "50%" beside text and "80%" on its own, so two widths beyond the same
            // limit compare equal.
            int w = std::clamp(static_cast<int>(*b.width), beside ? 25 : 10, beside ? 50 : 100);
            width = fmt::format("{}%", w);
          }
          return fmt::format("image {} side {} width {}", kPlacements[static_cast<std::size_t>(b.placement)],
                             kSides[static_cast<std::size_t>(b.side)], width);
        } else if constexpr (std::is_same_v<T, model::block_variants::List>) {
          return fmt::format("{} list of {} items", b.ordered ? "numbered" : "bulleted", b.items.size());
        } else if constexpr (std::is_same_v<T, model::Table>) {
          model::TableGrid grid = model::table_grid(b);
          return fmt::format("table of {} rows, {} columns, {} header rows", grid.row_count, grid.column_count,
                             grid.header_rows);
        } else {
          // Takes whatever the branches above do not name, so a new block variant would be
          // described as a page break until it gets its own branch.
          return "page break";
        }
      },
      block.value);
}

// A failed import yields the error message alone, with no warnings or lines. The references are
// not filled here, because they come from the source text; verify_with adds them.
ImportShape describe_import(const Result<ImportOutcome, ImportError>& result) {
  ImportShape shape;
  if (!result) {
    shape.error = import_error_message(result.error());
    return shape;
  }
  const ImportOutcome& outcome = result.value();
  for (const ImportWarning& w : outcome.warnings) shape.warnings.push_back(shape_key(w));
  shape.lines.push_back("language " + outcome.book.metadata.lang);
  for (std::size_t s = 0; s < outcome.book.sections.size(); ++s) {
    const model::Section& section = outcome.book.sections[s];
    shape.lines.push_back(fmt::format("section {}: {} {}{}", s, kKindNames[static_cast<std::size_t>(section.kind)],
                                      numbering_debug(section.numbering), section.epigraph ? " +epigraph" : ""));
    for (std::size_t b = 0; b < section.blocks.size(); ++b) {
      shape.lines.push_back(fmt::format("section {}, block {}: {}", s, b, describe_block(section.blocks[b])));
    }
  }
  return shape;
}

// Warnings are compared pairwise, so their order counts, and the sizes must be equal before the
// loop may index both lists. For Word files both reference lists stay empty and compare equal.
bool compare_imports(const ImportShape& a, const ImportShape& b) {
  if (a.error != b.error) return false;
  if (a.warnings.size() != b.warnings.size()) return false;
  for (std::size_t i = 0; i < a.warnings.size(); ++i) {
    const WarningKey& x = a.warnings[i];
    const WarningKey& y = b.warnings[i];
    if (x.kind != y.kind || x.location != y.location || x.section != y.section ||
        !warning_detail_eq(x.detail, y.detail)) {
      return false;
    }
  }
  return a.lines == b.lines && a.references == b.references;
}

std::string import_shape_json(const ImportShape& shape) {
  model::json::StringSink sink;
  {
    // The writer lives in its own scope, so it is gone before the sink's text is taken. The keys
    // "error", "section", "detail" and "references" are written just when there is something to
    // say.
    model::json::Writer w(sink, false);
    w.begin_object();
    if (shape.error) {
      w.key("error");
      w.string(*shape.error);
    }
    w.key("warnings");
    w.begin_array();
    for (const WarningKey& k : shape.warnings) {
      w.begin_object();
      w.key("kind");
      w.string(warning_kind_tag(k.kind));
      w.key("location");
      w.number(k.location);
      if (k.section) {
        w.key("section");
        w.number(*k.section);
      }
      if (k.detail) {
        w.key("detail");
        w.string(warning_detail_debug(*k.detail));
      }
      w.end_object();
    }
    w.end_array();
    w.key("lines");
    w.begin_array();
    for (const std::string& line : shape.lines) w.string(line);
    w.end_array();
    if (!shape.references.empty()) {
      w.key("references");
      w.begin_array();
      for (const std::string& reference : shape.references) w.string(reference);
      w.end_array();
    }
    w.end_object();
  }
  return sink.take();
}

namespace {

// The verification with the manuscript's own import, when the caller has it already.
Verification verify_with(ManuscriptKind kind, std::string_view manuscript, const std::string& manuscript_folder,
                         std::optional<ImportShape> manuscript_shape, std::string_view copy,
                         const std::vector<PlaceholderFile>& placeholders) {
  Verification v;
  if (kind == ManuscriptKind::Docx) {
    // A shape given by the caller is moved from and saves importing the manuscript again.
    // scramble_manuscript gives one for Markdown only, so a Word manuscript is imported here.
    v.manuscript = manuscript_shape ? std::move(*manuscript_shape) : describe_import(import_docx(manuscript));
    v.copy = describe_import(import_docx(copy));
    // A part the import does not read imports alike whatever it holds.
    v.leaks = docx_copy_leaks(manuscript, copy);
  } else {
    // Invalid UTF-8 on either side ends the check before anything is imported, with both shapes
    // left empty.
    if (!text::is_valid_utf8(manuscript) || !text::is_valid_utf8(copy)) return v;
    v.manuscript = manuscript_shape ? std::move(*manuscript_shape)
                                    : describe_import(as_import_result(
                                          read_markdown(manuscript, folder_picture_loader(manuscript_folder))));
    // The copy's pictures come from the placeholders and not from the manuscript's folder, so a
    // path that is not in the list finds no picture.
    v.copy = describe_import(as_import_result(read_markdown(copy, placeholder_loader(placeholders))));
    // The reader turns "&shy;" into a soft hyphen and keeps every other reference as text: the
    // copy writes each as the manuscript does.
    v.manuscript.references = references_of(manuscript);
    v.copy.references = references_of(copy);
    // An unchanged copy counts as a leak only if scrambling would have changed it. Where
    // scrambling gives back the same text, an equal copy is the right one.
    if (copy == manuscript) {
      auto scrambled = scramble_markdown(manuscript);
      if (scrambled && scrambled.value() != manuscript) v.leaks.push_back("manuscript");
    }
  }
  // Equal shapes are not enough, because an import that ignores words would match even if they had
  // been left in place.
  v.same = compare_imports(v.manuscript, v.copy) && v.leaks.empty();
  return v;
}

}  // namespace

Verification verify_scrambled_copy_shapes(ManuscriptKind kind, std::string_view manuscript,
                                          const std::string& manuscript_folder, std::string_view copy,
                                          const std::vector<PlaceholderFile>& placeholders) {
  return verify_with(kind, manuscript, manuscript_folder, std::nullopt, copy, placeholders);
}

bool verify_scrambled_copy(ManuscriptKind kind, std::string_view manuscript, const std::string& manuscript_folder,
                           std::string_view copy, const std::vector<PlaceholderFile>& placeholders) {
  return verify_scrambled_copy_shapes(kind, manuscript, manuscript_folder, copy, placeholders).same;
}

// Only a ready attachment has "files"; the other types are told by "type" alone.
std::string report_attachment_json(const ReportAttachment& attachment) {
  model::json::StringSink sink;
  {
    model::json::Writer w(sink, false);
    w.begin_object();
    w.key("type");
    switch (attachment.type) {
      case ReportAttachment::Type::Ready:
        w.string("ready");
        w.key("files");
        w.begin_array();
        for (const ReportFile& f : attachment.files) {
          w.begin_object();
          w.key("name");
          w.string(f.name);
          w.key("data");
          // The data may be the bytes of a picture or a Word file, which a JSON string cannot hold
          // as they are.
          w.string(base::base64_encode(f.data));
          w.end_object();
        }
        w.end_array();
        break;
      case ReportAttachment::Type::NoManuscript:
        w.string("no-manuscript");
        break;
      case ReportAttachment::Type::Unreadable:
        w.string("unreadable");
        break;
      case ReportAttachment::Type::NotShown:
        w.string("not-shown");
        break;
    }
    w.end_object();
  }
  return sink.take();
}

// An error is returned only when reading the file fails for a reason other than its size. Every
// other outcome is an attachment whose type says why there are no files.
Result<ReportAttachment, ManuscriptError> scramble_manuscript(const std::optional<std::string>& path) {
  using Type = ReportAttachment::Type;
  if (!path) return ReportAttachment{Type::NoManuscript, {}};
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file is accepted, while a folder or a pipe
  // counts as no manuscript.
  if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ReportAttachment{Type::NoManuscript, {}};
  ManuscriptKind kind = manuscript_kind(*path);
  if (kind == ManuscriptKind::Unsupported) return ReportAttachment{Type::NoManuscript, {}};
  // Opened without blocking, checked to be a regular file again, and read within the limit.
  auto read = base::read_regular_file(*path, kManuscriptLimit, base::Oversize::Refuse);
  if (!read) {
    if (read.error().kind == base::FileReadError::Kind::TooLarge) return ReportAttachment{Type::Unreadable, {}};
    return err(ManuscriptError::read(read.error().io));
  }
  const std::string& bytes = read.value();
  std::string folder = folder_of(*path);

  std::string copy;
  std::vector<PlaceholderFile> placeholders;
  std::optional<ImportShape> manuscript_shape;
  if (kind == ManuscriptKind::Docx) {
    auto scrambled = scramble_docx(bytes);
    if (!scrambled) return ReportAttachment{Type::Unreadable, {}};
    copy = std::move(scrambled.value());
  } else {
    if (!text::is_valid_utf8(bytes)) return ReportAttachment{Type::Unreadable, {}};
    auto scrambled = scramble_markdown(bytes);
    if (!scrambled) return ReportAttachment{Type::Unreadable, {}};
    copy = std::move(scrambled.value());
    PictureLoader files = folder_picture_loader(folder);
    // A picture that fails to load gets no placeholder, so it is missing for the copy's import as
    // well and both readings meet the same gap.
    PictureLoader collecting = [&](std::string_view picture) -> std::optional<std::string> {
      auto data = files(picture);
      if (!data) return std::nullopt;
      placeholders.push_back({std::string(picture), copy_placeholder(*data)});
      return data;
    };
    // The collecting loader hands the reader the files themselves, so this reading is the
    // manuscript's import that the verification compares with.
    manuscript_shape = describe_import(as_import_result(read_markdown(bytes, collecting)));
  }
  // The copy is passed as a view and must stay whole until this returns; it is moved into the
  // files only afterwards.
  if (!verify_with(kind, bytes, folder, std::move(manuscript_shape), copy, placeholders).same) {
    return ReportAttachment{Type::NotShown, {}};
  }
  ReportAttachment ready{Type::Ready, {}};
  // The file's own name is not carried over, just its extension: "/home/novel.docx" is attached as
  // "manuscript.docx".
  ready.files.push_back({"manuscript." + extension_of(*path), std::move(copy)});
  for (PlaceholderFile& p : placeholders) {
    // Placeholders keep their relative paths, so the copy's picture links can find them. One whose
    // path is absolute or has a ".." component is left out.
    if (auto name = attachable_name(p.path)) ready.files.push_back({*name, std::move(p.bytes)});
  }
  return ready;
}

}  // namespace marrowleaf::import
