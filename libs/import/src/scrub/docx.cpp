// The anonymised copy of a Word package: which parts are rewritten, replaced by placeholders,
// kept or emptied, the new archive, and the check that a copy leaks none of what it takes out.
#include "import/scrub.h"

#include <string>
#include <vector>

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
  base::zip::StringOutput output;
  base::zip::Writer writer(output);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const base::zip::EntryInfo& info = entries[i];
    std::string name = normalise(info.name);
    Classified c = classify(name, main, core, app);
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
    if (info.method != 0 && info.method != 8) {
      return err(failure(Kind::Part, info.name, "compression method not supported: " + std::to_string(info.method)));
    }
    std::string data;
    if (c.treatment != Treatment::Empty) {
      std::uint64_t limit = c.treatment == Treatment::Rewrite ? docx::kTextPartLimit : docx::kPicturePartLimit;
      if (info.size > limit) return err(failure(Kind::TooLarge, info.name, {}));
      auto read = reader->read(i, limit);
      if (!read) {
        if (read.error().kind == base::zip::ZipError::Kind::TooLarge) return err(failure(Kind::TooLarge, info.name, {}));
        return err(failure(Kind::Part, info.name, read.error().text()));
      }
      if (c.treatment == Treatment::Rewrite) {
        state.countdown = name == main ? kScrubLanguageWords : 0;
        auto rewritten = rewrite_xml_part(read.value(), *c.rules, state);
        if (!rewritten) return err(failure(Kind::Part, info.name, rewritten.error()));
        // Relationship parts without external targets stay byte for byte.
        if (c.rules == &relationship_rules() && rewritten.value() == read.value()) {
          if (auto copied = copy_raw(); !copied) return err(copied.error());
          continue;
        }
        data = std::move(rewritten.value());
      } else {
        auto placeholder = placeholder_picture(read.value());
        if (!placeholder) return err(failure(Kind::Picture, info.name, placeholder.error()));
        data = std::move(placeholder.value());
      }
    }
    options.unix_mode = 0100644;
    // The copy goes into a problem report once: deflating it fast matters more than a few
    // per cent of its size.
    options.deflate_level = 1;
    auto method = info.method == 0 ? base::zip::Method::Stored : base::zip::Method::Deflate;
    // The name's bytes as stored, so that a name that is not UTF-8 comes back the same.
    auto added = writer.add(info.raw_name, data, method, options);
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
    // A part the copy rewrites or replaces, equal to the manuscript's, leaks when the copy's
    // own treatment of it would have changed it.
    auto position = source->find(info.raw_name);
    if (!position) continue;
    const base::zip::EntryInfo& original = source->entries()[*position];
    if (original.crc != info.crc || original.size != info.size) continue;
    std::uint64_t limit = c.treatment == Treatment::Rewrite ? docx::kTextPartLimit : docx::kPicturePartLimit;
    auto theirs = target->read(i, limit);
    auto ours = source->read(*position, limit);
    if (!theirs || !ours || theirs.value() != ours.value()) continue;
    bool changes = false;
    if (c.treatment == Treatment::Rewrite) {
      ScrubState state{seed, name == main ? kScrubLanguageWords : 0};
      auto rewritten = rewrite_xml_part(ours.value(), *c.rules, state);
      changes = rewritten && rewritten.value() != ours.value();
    } else {
      auto placeholder = placeholder_picture(ours.value());
      changes = placeholder && placeholder.value() != ours.value();
    }
    if (changes) leaks.push_back(info.name);
  }
  return leaks;
}

}  // namespace marrowleaf::import
