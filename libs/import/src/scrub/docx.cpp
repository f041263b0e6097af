// The anonymised copy of a Word package: which parts are rewritten, replaced by placeholders,
// kept or emptied, the new archive, and the check that a copy leaks none of what it takes out.
#include "import/scrub.h"

#include <map>
#include <string>
#include <vector>

#include "base/xml.h"
#include "base/zip.h"
#include "docx/package.h"
#include "unicode_text.h"

namespace marrowleaf::import {

namespace {

enum class Treatment { Copy, Rewrite, Placeholder, Empty };

struct Classified {
  Treatment treatment = Treatment::Copy;
  const DocxScrubRules* rules = nullptr;
};

std::string normalise(std::string_view name) {
  while (name.starts_with('/')) name.remove_prefix(1);
  return text::lower_case(name);
}

bool under(std::string_view name, std::string_view folder) {
  return name.starts_with(std::string(folder) + "/") || name.find("/" + std::string(folder) + "/") != std::string_view::npos;
}

bool is_picture_extension(std::string_view ext) {
  for (std::string_view e : {"png", "jpg", "jpe", "gif", "svg", "bmp", "tif", "emf", "wmf", "emz", "wmz", "ico",
                             "jpeg", "jfif", "webp", "tiff"}) {
    if (ext == e) return true;
  }
  return false;
}

bool is_kept_part(std::string_view file) {
  for (std::string_view k : {"[content_types].xml", "styles.xml", "styleswitheffects.xml", "settings.xml",
                             "fonttable.xml", "numbering.xml", "websettings.xml"}) {
    if (file == k) return true;
  }
  return false;
}

Classified classify(const std::string& name, const std::string& main, const std::string& core, const std::string& app) {
  std::string_view n = name;
  std::size_t slash = n.rfind('/');
  std::string_view file = slash == std::string_view::npos ? n : n.substr(slash + 1);
  std::size_t dot = file.rfind('.');
  std::optional<std::string_view> ext;
  if (dot != std::string_view::npos) ext = file.substr(dot + 1);
  if (n.ends_with('/')) return {};
  if (n.ends_with(".rels")) return {Treatment::Rewrite, &relationship_rules()};
  if (n == main) return {Treatment::Rewrite, &document_rules()};
  if (n == core) return {Treatment::Rewrite, &core_property_rules()};
  if (n == app) return {Treatment::Rewrite, &app_property_rules()};
  // Embedded objects carry whole documents of their own.
  if (under(n, "embeddings")) return {Treatment::Empty, nullptr};
  if ((n.starts_with("media/") || n.find("/media/") != std::string_view::npos) && ext != "xml") {
    return {Treatment::Placeholder, nullptr};
  }
  // Settings stay but for the document variables, names and values a template or macro set.
  if (file == "settings.xml") return {Treatment::Rewrite, &settings_rules()};
  if (ext == "xml" && is_kept_part(file)) return {};
  if (ext == "xml" && under(n, "theme")) return {};
  if (ext == "xml") return {Treatment::Rewrite, &document_rules()};
  if (ext && is_picture_extension(*ext)) return {Treatment::Placeholder, nullptr};
  // Whatever else a package holds (a chunk of HTML or RTF, an embedded font, macros, printer
  // settings) is not read here, so its letters cannot be scrambled: it goes empty.
  return {Treatment::Empty, nullptr};
}

std::string properties_part(const docx::Relationships& rels, docx::RelationshipKind kind, std::string_view fallback) {
  if (const docx::Relationship* r = rels.first_internal(kind)) return normalise(r->target);
  return std::string(fallback);
}

// The normalised names of the parts the copy rewrites under their own rules.
struct PackageParts {
  std::string main, core, app;
};

Result<PackageParts, DocxScrubError> package_parts(std::string_view bytes) {
  auto package = docx::open_docx_package(bytes);
  if (!package) return err(DocxScrubError{DocxScrubError::Kind::Invalid, {}, "not a zip archive (" + package.error().reason + ")"});
  docx::Relationships rels = docx::read_relationships(package.value(), "");
  auto main_part = docx::main_document_part(package.value(), rels);
  if (!main_part) return err(DocxScrubError{DocxScrubError::Kind::Invalid, {}, main_part.error()});
  return PackageParts{normalise(main_part.value()),
                      properties_part(rels, docx::RelationshipKind::CoreProperties, "docprops/core.xml"),
                      properties_part(rels, docx::RelationshipKind::ExtendedProperties, "docprops/app.xml")};
}

bool under_media(std::string_view name) { return name.starts_with("media/") || name.find("/media/") != std::string_view::npos; }

// Word names its pictures "image" and a number; a name of any other kind is the picture
// file's own, which the author chose.
bool is_word_picture_name(std::string_view file) {
  std::size_t dot = file.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? file : file.substr(0, dot);
  if (!stem.starts_with("image") || stem.size() == 5) return false;
  return stem.substr(5).find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view last_segment(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The path with its last segment's stem replaced, its extension as written kept.
std::string with_stem(std::string_view path, std::string_view stem) {
  std::string_view file = last_segment(path);
  std::size_t dot = file.rfind('.');
  return std::string(path.substr(0, path.size() - file.size())) + std::string(stem) +
         std::string(dot == std::string_view::npos ? std::string_view() : file.substr(dot));
}

// Pictures under a media folder whose names are the author's, by normalised name: the stem
// each gets in the copy ("picture" and the entry's position, which no other entry has).
using Renames = std::map<std::string, std::string, std::less<>>;

Renames media_renames(const std::vector<base::zip::EntryInfo>& entries, const std::string& main,
                      const std::string& core, const std::string& app) {
  Renames renames;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string name = normalise(entries[i].name);
    if (classify(name, main, core, app).treatment != Treatment::Placeholder || !under_media(name)) continue;
    if (is_word_picture_name(last_segment(name))) continue;
    renames.emplace(std::move(name), "picture" + std::to_string(i));
  }
  return renames;
}

// The part's text with every reference to a renamed picture renamed: the internal targets of
// a relationship part (relative to the folder of the part it belongs to) and the part names of
// the content types. None when nothing in it changes.
std::optional<std::string> rename_references(std::string_view text, std::string_view folder, const Renames& renames) {
  struct Splice {
    std::size_t start, end;
    std::string bytes;
  };
  std::vector<Splice> splices;
  base::xml::Tokenizer tokens(text);
  for (;;) {
    base::xml::Event e = tokens.next();
    if (e.kind == base::xml::EventKind::EndOfInput || e.kind == base::xml::EventKind::Error) break;
    if (e.kind != base::xml::EventKind::StartTag && e.kind != base::xml::EventKind::EmptyTag) continue;
    std::string_view element = base::xml::local_name(e.name);
    std::string_view wanted = element == "Relationship" ? "Target" : element == "Override" ? "PartName" : "";
    if (wanted.empty()) continue;
    std::vector<base::xml::Attribute> attributes = base::xml::read_attributes(e.attributes);
    bool external = false;
    for (const auto& a : attributes) external = external || (a.name == "TargetMode" && a.value == "External");
    if (external) continue;
    for (const auto& a : attributes) {
      if (a.name != wanted) continue;
      auto decoded = base::xml::decode_references(a.value);
      if (!decoded) continue;
      auto found = renames.find(normalise(docx::resolve_target(element == "Override" ? "" : folder, *decoded)));
      if (found == renames.end()) continue;
      const auto start = static_cast<std::size_t>(a.value.data() - text.data());
      splices.push_back({start, start + a.value.size(), with_stem(a.value, found->second)});
    }
  }
  if (splices.empty()) return std::nullopt;
  std::string out;
  std::size_t at = 0;
  for (const Splice& s : splices) {
    out.append(text.substr(at, s.start - at));
    out.append(s.bytes);
    at = s.end;
  }
  out.append(text.substr(at));
  return out;
}

// The folder whose parts a relationship part's targets are relative to: "word" for
// "word/_rels/document.xml.rels", none for "_rels/.rels".
std::string_view relationships_folder(std::string_view rels_name) {
  std::size_t at = rels_name.rfind("_rels/");
  if (at == std::string_view::npos || at == 0) return {};
  return rels_name.substr(0, at - 1);
}

DocxScrubError failure(DocxScrubError::Kind kind, std::string part, std::string message) {
  return {kind, std::move(part), std::move(message)};
}

std::uint32_t unix_mode(const base::zip::EntryInfo& info) {
  std::uint32_t mode = info.external_attributes >> 16;
  return info.made_by_system == 3 && mode != 0 ? mode : 0100644;
}

}  // namespace

std::string DocxScrubError::text() const {
  switch (kind) {
    case Kind::Invalid:
      return message;
    case Kind::TooLarge:
      return part + " is too large";
    case Kind::Part:
    case Kind::Picture:
      return part + ": " + message;
  }
  return message;
}

Result<std::string, DocxScrubError> scramble_docx(std::string_view bytes) {
  using Kind = DocxScrubError::Kind;
  if (bytes.empty()) return err(failure(Kind::Invalid, {}, "the file is empty"));
  auto reader = base::zip::Reader::from_bytes(bytes);
  if (!reader) return err(failure(Kind::Invalid, {}, "not a zip archive (" + reader.error().text() + ")"));
  auto parts = package_parts(bytes);
  if (!parts) return err(std::move(parts.error()));
  const auto& [main, core, app] = parts.value();

  const auto& entries = reader->entries();
  bool has_main = false;
  for (const auto& info : entries) has_main = has_main || normalise(info.name) == main;
  if (!has_main) return err(failure(Kind::Invalid, {}, "it has no main document part"));

  ScrubState state{scrub_seed(bytes), 0};
  const Renames renames = media_renames(entries, main, core, app);
  base::zip::StringOutput output;
  base::zip::Writer writer(output);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const base::zip::EntryInfo& info = entries[i];
    std::string name = normalise(info.name);
    Classified c = classify(name, main, core, app);
    // The content types name parts, renamed pictures among them.
    const bool content_types = name == "[content_types].xml" && !renames.empty();
    if (content_types) c = {Treatment::Rewrite, nullptr};
    base::zip::EntryOptions options{info.dos_time, info.dos_date, unix_mode(info)};
    auto copy_raw = [&]() -> Status<DocxScrubError> {
      auto raw = reader->read_raw(i, UINT64_MAX);
      if (!raw) return err(failure(Kind::Part, info.name, raw.error().text()));
      auto added = writer.add_raw(raw.value(), options);
      if (!added) return err(failure(Kind::Part, info.name, added.error().text()));
      return ok_unit();
    };
    if (c.treatment == Treatment::Copy) {
      if (auto copied = copy_raw(); !copied) return err(copied.error());
      continue;
    }
    // What cannot be read, rewritten or replaced is written empty: it leaks nothing, and the
    // copy's check says whether the copy still reads as the manuscript does.
    std::string data;
    if (c.treatment != Treatment::Empty && (info.method == 0 || info.method == 8)) {
      std::uint64_t limit = c.treatment == Treatment::Rewrite ? docx::kTextPartLimit : docx::kPicturePartLimit;
      if (info.size > limit) return err(failure(Kind::TooLarge, info.name, {}));
      auto read = reader->read(i, limit);
      if (!read && read.error().kind == base::zip::ZipError::Kind::TooLarge) {
        return err(failure(Kind::TooLarge, info.name, {}));
      }
      if (read && content_types) {
        auto renamed = rename_references(read.value(), "", renames);
        if (!renamed) {
          if (auto copied = copy_raw(); !copied) return err(copied.error());
          continue;
        }
        data = std::move(*renamed);
      } else if (read && c.treatment == Treatment::Rewrite) {
        state.countdown = name == main ? kScrubLanguageWords : 0;
        auto rewritten = rewrite_xml_part(read.value(), *c.rules, state);
        if (rewritten && c.rules == &relationship_rules()) {
          auto renamed = rename_references(rewritten.value(), relationships_folder(name), renames);
          // Relationship parts without external targets or renamed pictures stay byte for byte.
          if (!renamed && rewritten.value() == read.value()) {
            if (auto copied = copy_raw(); !copied) return err(copied.error());
            continue;
          }
          if (renamed) rewritten.value() = std::move(*renamed);
        }
        if (rewritten) data = std::move(rewritten.value());
      } else if (read) {
        auto placeholder = placeholder_picture(read.value());
        if (placeholder) data = std::move(placeholder.value());
      }
    }
    options.unix_mode = 0100644;
    // The copy goes into a problem report once: deflating it fast matters more than a few
    // per cent of its size.
    options.deflate_level = 1;
    auto method = info.method == 0 ? base::zip::Method::Stored : base::zip::Method::Deflate;
    // The name's bytes as stored, so that a name that is not UTF-8 comes back the same; a
    // picture named by the author gets a name of the copy's own.
    auto renamed = renames.find(name);
    const std::string entry_name = renamed == renames.end() ? info.raw_name : with_stem(info.raw_name, renamed->second);
    auto added = writer.add(entry_name, data, method, options);
    if (!added) return err(failure(Kind::Part, info.name, added.error().text()));
  }
  auto finished = writer.finish();
  if (!finished) return err(failure(Kind::Invalid, {}, finished.error().text()));
  return std::move(output.bytes);
}

std::vector<std::string> docx_copy_leaks(std::string_view manuscript, std::string_view copy) {
  std::vector<std::string> leaks;
  auto parts = package_parts(manuscript);
  auto source = base::zip::Reader::from_bytes(manuscript);
  auto target = base::zip::Reader::from_bytes(copy);
  if (!parts || !source || !target) return leaks;
  const auto& [main, core, app] = parts.value();
  const std::uint64_t seed = scrub_seed(manuscript);
  for (std::size_t i = 0; i < target->entries().size(); ++i) {
    const base::zip::EntryInfo& info = target->entries()[i];
    std::string name = normalise(info.name);
    Classified c = classify(name, main, core, app);
    if (c.treatment == Treatment::Copy) continue;
    if (c.treatment == Treatment::Empty) {
      if (info.size > 0) leaks.push_back(info.name);
      continue;
    }
    auto position = source->find(info.raw_name);
    if (!position) continue;
    std::uint64_t limit = c.treatment == Treatment::Rewrite ? docx::kTextPartLimit : docx::kPicturePartLimit;
    auto theirs = target->read(i, limit);
    auto ours = source->read(*position, limit);
    if (!theirs || !ours) continue;
    bool leaked = false;
    if (c.treatment == Treatment::Rewrite) {
      // Each text the copy scrambles, compared where it stands: one the copy would change
      // that it holds as the manuscript does leaks.
      ScrubState ours_state{seed, name == main ? kScrubLanguageWords : 0};
      ScrubState theirs_state{seed, name == main ? kScrubLanguageWords : 0};
      auto ours_places = xml_scrub_places(ours.value(), *c.rules, ours_state);
      auto theirs_places = xml_scrub_places(theirs.value(), *c.rules, theirs_state);
      if (!ours_places || !theirs_places || ours_places->size() != theirs_places->size()) continue;
      for (std::size_t k = 0; k < ours_places->size() && !leaked; ++k) {
        leaked = (*ours_places)[k].changes && (*ours_places)[k].hash == (*theirs_places)[k].hash;
      }
    } else if (theirs.value() == ours.value()) {
      // A picture the manuscript's own, where the copy would have put a placeholder.
      auto placeholder = placeholder_picture(ours.value());
      leaked = placeholder && placeholder.value() != ours.value();
    }
    if (leaked) leaks.push_back(info.name);
  }
  // A picture under the name the author gave it.
  for (const auto& [renamed, stem] : media_renames(source->entries(), main, core, app)) {
    for (const base::zip::EntryInfo& info : target->entries()) {
      if (normalise(info.name) == renamed) leaks.push_back(info.name);
    }
  }
  return leaks;
}

}  // namespace marrowleaf::import
