// The anonymised copy of a Word package as an allow-list of what the import reads: the parts
// it reaches (through the package's and the main document's relationships, the pictures its
// stories name), each under a name of the copy's own, written from what its reader takes of it;
// every other part is left out. And the check of a copy: every part one the copy's import
// reads, under its name, holding only what the copy writes, and no text the copy scrambles as
// the manuscript has it.
#include "import/scrub.h"

#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/siphash.h"
#include "base/zip.h"
#include "docx/package.h"
#include "docx/stories.h"
#include "scrub/docx_copy.h"
#include "scrub/scrub_internal.h"
#include "unicode_text.h"

namespace marrowleaf::import {

namespace scrub::package_copy {

using docx::RelationshipKind;

struct Story {
  PartRole role;
  docx::Relationships relationships;
  StoryCopy copy;
  PartEncoding encoding = PartEncoding::Utf8;
  std::vector<RelationshipCopy> kept;  // the relationships the copy writes, external targets as in the source
};

struct Planned {
  PartRole role;
  std::string name;           // in the copy
  std::size_t story = 0;      // stories and their relationships parts: index into Plan::stories
  std::string placeholder;    // a picture's, when the plan is made for writing the copy
};

struct Plan {
  std::uint64_t seed = 0;
  docx::DocxPackage package;
  std::map<std::size_t, Planned> parts;  // by entry position
  std::vector<Story> stories;            // the main document first
  std::optional<docx::CoreProperties> core;
  std::optional<docx::StyleTable> styles;
  std::optional<docx::NumberingTable> numbering;
  std::vector<RelationshipCopy> package_relationships;
};

bool is_picture_extension(std::string_view ext) {
  for (std::string_view e : {"png", "jpg", "jpe", "gif", "svg", "bmp", "tif", "emf", "wmf", "emz", "wmz", "ico",
                             "jpeg", "jfif", "webp", "tiff"}) {
    if (ext == e) return true;
  }
  return false;
}

std::string_view extension_of(std::string_view name) {
  std::string_view file = name.substr(name.rfind('/') + 1);
  std::size_t dot = file.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1);
}

// "word/media/image" and digits with a picture extension: the names Word gives, which tell
// nothing. With `own` also the copy's names for the others, "word/media/picture" and digits.
bool is_plain_picture_name(std::string_view name, bool own) {
  std::string lower = text::ascii_lower(name);
  std::string_view rest = lower;
  if (!rest.starts_with("word/media/")) return false;
  rest.remove_prefix(11);
  std::string_view ext = extension_of(rest);
  std::string_view stem = rest.substr(0, rest.size() - (ext.empty() ? 0 : ext.size() + 1));
  bool digits = false;
  if (stem.starts_with("image")) {
    stem.remove_prefix(5);
    digits = !ext.empty() && is_picture_extension(ext);
  } else if (own && stem.starts_with("picture")) {
    stem.remove_prefix(7);
    digits = ext.empty() || is_picture_extension(ext);
  }
  return digits && !stem.empty() && stem.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string picture_name(std::string_view stored, std::size_t position, IdMode ids) {
  if (is_plain_picture_name(stored, ids == IdMode::Keep)) return std::string(stored);
  std::string ext = text::ascii_lower(extension_of(stored));
  return "word/media/picture" + std::to_string(position) + (is_picture_extension(ext) ? "." + ext : "");
}

// The stored name when it is the copy's own but for the case of its letters, else the copy's.
std::string own_name(const std::string& stored, std::string_view name) {
  return text::ascii_equal_ignoring_case(stored, name) ? stored : std::string(name);
}

DocxScrubError failure(DocxScrubError::Kind kind, std::string part, std::string message) {
  return {kind, std::move(part), std::move(message)};
}

// The entry's bytes within the limit; TooLarge as soon as it is declared or found larger.
Result<std::string, DocxScrubError> read_entry(Plan& plan, std::size_t position, std::uint64_t limit) {
  const base::zip::EntryInfo& info = plan.package.archive.entries()[position];
  if (info.size > limit) return err(failure(DocxScrubError::Kind::TooLarge, info.name, {}));
  auto read = plan.package.archive.read(position, limit);
  if (read) return std::move(read.value());
  if (read.error().kind == base::zip::ZipError::Kind::TooLarge) {
    return err(failure(DocxScrubError::Kind::TooLarge, info.name, {}));
  }
  return err(failure(DocxScrubError::Kind::Part, info.name, read.error().text()));
}

std::optional<std::size_t> entry_of(const Plan& plan, std::string_view name) {
  std::string_view n = name;
  while (n.starts_with('/')) n.remove_prefix(1);
  auto found = plan.package.index.find(text::ascii_lower(n));
  if (found == plan.package.index.end()) return std::nullopt;
  return found->second.first;
}

// What a plan is made for: writing the copy (which needs each picture's placeholder, and leaves
// out a picture that cannot be read), or checking one.
enum class PlanFor { Writing, Checking };

class Planner {
 public:
  Planner(Plan& plan, IdMode ids, PlanFor purpose) : plan_(plan), ids_(ids), purpose_(purpose) {}

  Status<DocxScrubError> run() {
    docx::DocxPackage& package = plan_.package;
    docx::Relationships package_relationships = docx::read_relationships(package, "");
    auto main = docx::main_document_part(package, package_relationships);
    if (!main) return err(failure(DocxScrubError::Kind::Invalid, {}, main.error()));
    if (auto stored = entry_of(plan_, "[Content_Types].xml")) assign(*stored, PartRole::ContentTypes, "[Content_Types].xml");
    const auto package_entry = entry_of(plan_, "_rels/.rels");
    if (package_entry) assign(*package_entry, PartRole::PackageRelationships, "_rels/.rels");

    // The main document must be read, as the import must read it.
    const std::size_t main_entry = *entry_of(plan_, main.value());
    auto main_bytes = read_entry(plan_, main_entry, docx::kTextPartLimit);
    if (!main_bytes) return err(std::move(main_bytes.error()));
    assign(main_entry, PartRole::Main, "word/document.xml");
    if (auto failed = add_story(PartRole::Main, main.value(), main_entry, std::move(main_bytes.value()))) {
      return err(*failed);
    }

    const docx::Relationship* core = package_relationships.first_internal(RelationshipKind::CoreProperties);
    if (auto text = optional_text(core ? core->target : "docProps/core.xml", PartRole::Core, "docProps/core.xml")) {
      plan_.core = docx::read_core_properties(*text);
    }
    plan_.package_relationships.push_back({"rId1", RelationshipKind::OfficeDocument, false, "/" + name_of(main_entry)});
    if (core) plan_.package_relationships.push_back({"rId2", RelationshipKind::CoreProperties, false, target_name(core->target)});

    const docx::Relationships& rels = plan_.stories[0].relationships;
    if (const docx::Relationship* r = rels.first_internal(RelationshipKind::Styles)) {
      if (auto text = optional_text(r->target, PartRole::Styles, "word/styles.xml")) plan_.styles = docx::read_style_table(*text);
    }
    if (const docx::Relationship* r = rels.first_internal(RelationshipKind::Numbering)) {
      if (auto text = optional_text(r->target, PartRole::Numbering, "word/numbering.xml")) {
        plan_.numbering = docx::read_numbering_table(*text);
      }
    }
    for (auto [kind, role, name] : {std::tuple{RelationshipKind::Footnotes, PartRole::Footnotes, "word/footnotes.xml"},
                                    std::tuple{RelationshipKind::Endnotes, PartRole::Endnotes, "word/endnotes.xml"}}) {
      const docx::Relationship* r = plan_.stories[0].relationships.first_internal(kind);
      if (!r) continue;
      auto entry = entry_of(plan_, r->target);
      if (!entry || plan_.parts.count(*entry)) continue;
      auto bytes = read_entry(plan_, *entry, docx::kTextPartLimit);
      if (!bytes) continue;  // the import reads no notes it cannot read
      assign(*entry, role, name);
      if (auto failed = add_story(role, r->target, *entry, std::move(bytes.value()))) return err(*failed);
    }
    if (auto failed = add_pictures()) return err(*failed);
    keep_relationships();
    return ok_unit();
  }

 private:
  void assign(std::size_t entry, PartRole role, std::string_view name, std::size_t story = 0,
              std::string placeholder = {}) {
    const std::string& stored = plan_.package.archive.entries()[entry].raw_name;
    plan_.parts.emplace(entry, Planned{role, role == PartRole::Picture ? std::string(name) : own_name(stored, name), story,
                                       std::move(placeholder)});
  }

  const std::string& name_of(std::size_t entry) const { return plan_.parts.at(entry).name; }

  // A part the import reads when it can and otherwise goes without: its text, or none.
  std::optional<std::string> optional_text(std::string_view source, PartRole role, std::string_view name) {
    auto entry = entry_of(plan_, source);
    if (!entry || plan_.parts.count(*entry)) return std::nullopt;
    auto bytes = read_entry(plan_, *entry, docx::kTextPartLimit);
    if (!bytes) return std::nullopt;
    assign(*entry, role, name);
    return docx::decode_part_text(bytes.value());
  }

  std::optional<DocxScrubError> add_story(PartRole role, const std::string& source, std::size_t entry,
                                          std::string bytes) {
    Story story;
    story.role = role;
    story.relationships = docx::read_relationships(plan_.package, source);
    story.encoding = part_encoding(bytes);
    const bool utf16 = story.encoding == PartEncoding::Utf16Le || story.encoding == PartEncoding::Utf16Be;
    StoryCopyOptions options{&story.relationships, ids_, plan_.seed,
                             role == PartRole::Main ? "document" : role == PartRole::Footnotes ? "footnotes" : "endnotes",
                             utf16 ? "UTF-16" : "UTF-8"};
    // The text as the import decodes it; the bytes go before the copy is made, which is as large.
    if (story.encoding != PartEncoding::Utf8 || !text::is_valid_utf8(bytes)) bytes = docx::decode_part_text(bytes);
    auto copy = copy_story(bytes, options);
    bytes = std::string();
    if (!copy) return failure(DocxScrubError::Kind::Part, plan_.package.archive.entries()[entry].name, copy.error());
    story.copy = std::move(copy.value());
    const std::size_t index = plan_.stories.size();
    plan_.stories.push_back(std::move(story));
    if (const auto rels = entry_of(plan_, docx::relationships_part_name(source)); rels && !plan_.parts.count(*rels)) {
      assign(*rels, PartRole::StoryRelationships, docx::relationships_part_name(name_of(entry)), index);
    }
    return std::nullopt;
  }

  // The relationship a story's id names, as the copy writes the id.
  const docx::Relationship* named(const Story& story, const std::string& id) const {
    const auto& entries = story.relationships.entries();
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (copy_id(entries[k].first, k) == id) return &entries[k].second;
    }
    return nullptr;
  }

  std::string copy_id(const std::string& id, std::size_t position) const {
    if (ids_ == IdMode::Renumber) return "rId" + std::to_string(position + 1);
    return is_copy_relationship_id(id) ? id : "rId0";
  }

  std::optional<DocxScrubError> add_pictures() {
    for (const Story& story : plan_.stories) {
      for (const std::string& id : story.copy.pictures) {
        const docx::Relationship* r = named(story, id);
        if (!r || r->external) continue;
        auto entry = entry_of(plan_, r->target);
        if (!entry || plan_.parts.count(*entry) || unreadable_.count(*entry)) continue;
        const base::zip::EntryInfo& info = plan_.package.archive.entries()[*entry];
        if (info.size > docx::kPicturePartLimit) return failure(DocxScrubError::Kind::TooLarge, info.name, {});
        std::string placeholder;
        if (purpose_ == PlanFor::Writing) {
          auto bytes = read_entry(plan_, *entry, docx::kPicturePartLimit);
          if (!bytes && bytes.error().kind == DocxScrubError::Kind::TooLarge) return std::move(bytes.error());
          // A picture the import cannot read is left out: the copy's import finds it missing
          // and warns as the manuscript's does.
          if (!bytes) {
            unreadable_.insert(*entry);
            continue;
          }
          placeholder = copy_placeholder(bytes.value());
        }
        assign(*entry, PartRole::Picture, picture_name(info.raw_name, *entry, ids_), 0, std::move(placeholder));
      }
    }
    return std::nullopt;
  }

  // A target of the copy: the copy's name of a part it keeps, else a name of its own that no
  // part has, one for each target the source names (the import tells pictures by target).
  std::string target_name(const std::string& target) {
    auto entry = entry_of(plan_, target);
    if (entry) {
      if (auto found = plan_.parts.find(*entry); found != plan_.parts.end()) return "/" + found->second.name;
    }
    auto [missing, added] = missing_.emplace(target, missing_.size() + 1);
    return "/word/missing" + std::to_string(missing->second);
  }

  void keep_relationships() {
    for (std::size_t s = 0; s < plan_.stories.size(); ++s) {
      Story& story = plan_.stories[s];
      const auto& entries = story.relationships.entries();
      std::unordered_set<const docx::Relationship*> by_kind;
      if (story.role == PartRole::Main) {
        for (RelationshipKind kind : {RelationshipKind::Styles, RelationshipKind::Numbering, RelationshipKind::Footnotes,
                                      RelationshipKind::Endnotes}) {
          by_kind.insert(story.relationships.first_internal(kind));
        }
      }
      for (std::size_t k = 0; k < entries.size(); ++k) {
        const auto& [source_id, r] = entries[k];
        const std::string id = copy_id(source_id, k);
        if (!by_kind.count(&r) && !story.copy.referenced.count(id)) continue;
        story.kept.push_back({id, r.kind, story.copy.pictures.count(id) > 0, r.external ? r.target : target_name(r.target),
                              r.external});
      }
    }
  }

  Plan& plan_;
  IdMode ids_;
  PlanFor purpose_;
  std::unordered_set<std::size_t> unreadable_;  // pictures left out
  std::unordered_map<std::string, std::size_t> missing_;
};

Result<Plan, DocxScrubError> make_plan(std::string_view bytes, IdMode ids, PlanFor purpose) {
  auto package = docx::open_docx_package(bytes);
  if (!package) return err(failure(DocxScrubError::Kind::Invalid, {}, "not a zip archive (" + package.error().reason + ")"));
  Plan plan{scrub_seed(bytes), std::move(package.value())};
  if (auto planned = Planner(plan, ids, purpose).run(); !planned) return err(std::move(planned.error()));
  return plan;
}

std::vector<NamedPart> named_parts(const Plan& plan) {
  std::vector<NamedPart> parts;
  for (const auto& [entry, planned] : plan.parts) parts.push_back({planned.name, planned.role});
  return parts;
}

std::u32string chars_of(std::string_view utf8) { return decode(utf8); }

std::string utf8_of(std::u32string_view chars) {
  std::string out;
  append_encoded(out, chars);
  return out;
}

// The copy's relationships with their addresses scrambled, or, checking, as they are.
std::vector<RelationshipCopy> scrambled_relationships(std::vector<RelationshipCopy> kept, ScrubState* state) {
  for (RelationshipCopy& r : kept) {
    if (r.external && state) r.target = utf8_of(scramble_target(*state, chars_of(r.target)));
  }
  return kept;
}

std::optional<std::string> scrambled_text(const std::optional<std::string>& value, ScrubState& state) {
  if (!value) return std::nullopt;
  std::u32string chars = chars_of(*value);
  ScrubOptions options;
  options.at_start = true;
  return utf8_of(scramble_words(state, chars, std::string(chars.size(), '\0'), options));
}

// The bytes of a planned part that is not a picture. With a state the author's text is
// scrambled; without, the part is written as a copy holds it.
Result<std::string, std::string> part_bytes(Plan& plan, const Planned& planned, ScrubState* state) {
  switch (planned.role) {
    case PartRole::ContentTypes:
      return content_types_copy(named_parts(plan));
    case PartRole::PackageRelationships:
      return relationships_copy(plan.package_relationships);
    case PartRole::StoryRelationships:
      return relationships_copy(scrambled_relationships(plan.stories[planned.story].kept, state));
    case PartRole::Main:
    case PartRole::Footnotes:
    case PartRole::Endnotes: {
      Story& story = *std::find_if(plan.stories.begin(), plan.stories.end(),
                                   [&](const Story& s) { return s.role == planned.role; });
      if (!state) return encoded_part(story.copy.text, story.encoding);
      state->countdown = planned.role == PartRole::Main ? kScrubLanguageWords : 0;
      // Written once: the filtered text goes as its scrambled form is made.
      const std::string filtered = std::move(story.copy.text);
      auto rewritten = rewrite_xml_text(filtered, document_rules(), *state, nullptr);
      if (!rewritten) return rewritten;
      return encoded_part(std::move(rewritten.value()), story.encoding);
    }
    case PartRole::Core: {
      docx::CoreProperties core = *plan.core;
      if (state) {
        state->countdown = 0;
        core.title = scrambled_text(core.title, *state);
        core.creator = scrambled_text(core.creator, *state);
      }
      return core_copy(core);
    }
    case PartRole::Styles:
      return styles_copy(*plan.styles, plan.seed);
    case PartRole::Numbering:
      return numbering_copy(*plan.numbering);
    case PartRole::Picture:
      break;
  }
  return std::string();
}

std::uint64_t hash_of(std::string_view bytes) { return base::siphash13(bytes); }

std::uint64_t hash_of(std::u32string_view chars) {
  return base::siphash13(std::string_view(reinterpret_cast<const char*>(chars.data()), chars.size() * sizeof(char32_t)));
}

// ---- The check ----

// The letter runs of a text the copy scrambles (a paragraph, an instruction, a value), in
// order: for a run that scrambling changes its first letter and a hash of it, for one it keeps
// nothing (a first letter of 0). A scrambled letter never equals the one it replaces, so a
// copy never has a changed run's first letter in its place.
struct RunMark {
  std::uint32_t hash = 0;
  char32_t first = 0;
};

std::size_t letters_end(std::u32string_view text, std::size_t at) {
  while (at < text.size() && is_letter(text[at])) ++at;
  return at;
}

std::uint32_t run_hash(std::u32string_view run) { return static_cast<std::uint32_t>(hash_of(run)); }

void mark_runs(std::u32string_view text, std::u32string_view scrambled, std::vector<RunMark>& out) {
  for (std::size_t i = 0; i < text.size();) {
    if (!is_letter(text[i])) {
      ++i;
      continue;
    }
    const std::size_t end = letters_end(text, i);
    RunMark mark;
    for (std::size_t k = i; k < end; ++k) {
      if (k < scrambled.size() && scrambled[k] != text[k]) {
        mark = {run_hash(text.substr(i, end - i)), text[i]};
        break;
      }
    }
    out.push_back(mark);
    i = end;
  }
}

// The copy's text has a run of the manuscript's where the copy changes it, or other runs.
bool keeps_run(std::u32string_view text, std::span<const RunMark> marks) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!is_letter(text[i])) {
      ++i;
      continue;
    }
    const std::size_t end = letters_end(text, i);
    if (k >= marks.size()) return true;
    const RunMark& mark = marks[k++];
    if (mark.first != 0 && text[i] == mark.first && run_hash(text.substr(i, end - i)) == mark.hash) return true;
    i = end;
  }
  return k != marks.size();
}

bool keeps_text(std::u32string_view ours, std::u32string_view scrambled, std::u32string_view theirs) {
  std::vector<RunMark> marks;
  mark_runs(ours, scrambled, marks);
  return keeps_run(theirs, marks);
}

// The copy's story keeps a run of the manuscript's where its rewriting changes it, or holds
// other texts than the manuscript's filtered story does.
bool story_keeps_runs(const Story& ours, const Story& theirs, std::uint64_t seed, std::uint64_t countdown) {
  std::vector<RunMark> marks;
  std::vector<std::size_t> starts;  // each text's first mark
  const PlaceVisitor note = [&](std::u32string_view text, std::u32string_view scrambled) {
    starts.push_back(marks.size());
    mark_runs(text, scrambled, marks);
  };
  ScrubState our_state{seed, countdown};
  if (!visit_xml_text(ours.copy.text, document_rules(), our_state, note)) return true;
  starts.push_back(marks.size());
  std::size_t texts = 0;
  bool kept = false;
  const PlaceVisitor compare = [&](std::u32string_view text, std::u32string_view) {
    if (kept || texts + 1 >= starts.size()) {
      kept = true;
      return;
    }
    kept = keeps_run(text, std::span(marks).subspan(starts[texts], starts[texts + 1] - starts[texts]));
    ++texts;
  };
  ScrubState their_state{seed, countdown};
  if (!visit_xml_text(theirs.copy.text, document_rules(), their_state, compare)) return true;
  return kept || texts + 1 != starts.size();
}

class Check {
 public:
  Check(Plan& manuscript, Plan& copy) : m_(manuscript), c_(copy) {}

  std::vector<std::string> leaks() {
    std::vector<std::string> out;
    const auto& entries = c_.package.archive.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (leaks_in(i)) out.push_back(entries[i].name);
    }
    return out;
  }

 private:
  bool leaks_in(std::size_t entry) {
    const base::zip::EntryInfo& info = c_.package.archive.entries()[entry];
    auto planned = c_.parts.find(entry);
    // A part the copy's import does not read, or one under a name that is not the copy's.
    if (planned == c_.parts.end() || info.raw_name != planned->second.name) return true;
    const Planned& p = planned->second;
    const bool picture = p.role == PartRole::Picture;
    auto bytes = read_entry(c_, entry, picture ? docx::kPicturePartLimit : docx::kTextPartLimit);
    if (!bytes) return true;
    if (picture) return is_manuscript_picture(bytes.value());
    // Written again from what it holds, the part is the same: it holds only what a copy keeps.
    if (!holds_its_own(p, bytes.value())) return true;
    return same_text(p);
  }

  bool holds_its_own(const Planned& p, const std::string& bytes) {
    if (p.role == PartRole::Main || p.role == PartRole::Footnotes || p.role == PartRole::Endnotes) {
      // A story as it is filtered, compared without another copy of it where it is UTF-8.
      const Story* s = story(c_, p.role);
      if (s->encoding == PartEncoding::Utf8) return s->copy.text == bytes;
    }
    auto written = part_bytes(c_, p, nullptr);
    return written && written.value() == bytes;
  }

  // A text the copy scrambles that stands in it as in the manuscript.
  bool same_text(const Planned& p) {
    switch (p.role) {
      case PartRole::Main:
      case PartRole::Footnotes:
      case PartRole::Endnotes: {
        // A story the manuscript does not have holds text that is none of the copy's.
        const Story* ours = story(m_, p.role);
        const Story* theirs = story(c_, p.role);
        if (!ours || !theirs) return true;
        return story_keeps_runs(*ours, *theirs, m_.seed, p.role == PartRole::Main ? kScrubLanguageWords : 0);
      }
      case PartRole::StoryRelationships: {
        const Story* ours = story(m_, c_.stories[p.story].role);
        if (!ours) return true;
        const auto& theirs = c_.stories[p.story].kept;
        if (ours->kept.size() != theirs.size()) return true;
        ScrubState state{m_.seed, 0};
        for (std::size_t k = 0; k < theirs.size(); ++k) {
          if (!theirs[k].external || !ours->kept[k].external) continue;
          const std::u32string target = chars_of(ours->kept[k].target);
          if (keeps_text(target, scramble_target(state, target), chars_of(theirs[k].target))) return true;
        }
        return false;
      }
      case PartRole::Core: {
        if (!m_.core) return true;
        ScrubState state{m_.seed, 0};
        for (auto field : {&docx::CoreProperties::title, &docx::CoreProperties::creator}) {
          const std::optional<std::string>& ours = (*m_.core).*field;
          const std::optional<std::string>& theirs = (*c_.core).*field;
          if (!ours || !theirs) continue;
          if (keeps_text(chars_of(*ours), chars_of(*scrambled_text(ours, state)), chars_of(*theirs))) return true;
        }
        return false;
      }
      default:
        return false;
    }
  }

  static const Story* story(const Plan& plan, PartRole role) {
    for (const Story& s : plan.stories) {
      if (s.role == role) return &s;
    }
    return nullptr;
  }

  // A picture of the manuscript itself, where the copy would have put its placeholder.
  bool is_manuscript_picture(const std::string& bytes) {
    if (!pictures_) {
      pictures_.emplace();
      for (const auto& [entry, planned] : m_.parts) {
        if (planned.role == PartRole::Picture) pictures_->emplace(entry_hash(entry), entry);
      }
    }
    auto found = pictures_->equal_range(hash_of(bytes));
    for (auto it = found.first; it != found.second; ++it) {
      auto ours = read_entry(m_, it->second, docx::kPicturePartLimit);
      if (!ours || ours.value() != bytes) continue;
      if (copy_placeholder(ours.value()) != ours.value()) return true;
    }
    return false;
  }

  std::uint64_t entry_hash(std::size_t entry) {
    auto bytes = read_entry(m_, entry, docx::kPicturePartLimit);
    return bytes ? hash_of(bytes.value()) : 0;
  }

  Plan& m_;
  Plan& c_;
  std::optional<std::unordered_multimap<std::uint64_t, std::size_t>> pictures_;
};

}  // namespace scrub::package_copy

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
  namespace copy = scrub::package_copy;
  using Kind = DocxScrubError::Kind;
  if (bytes.empty()) return err(copy::failure(Kind::Invalid, {}, "the file is empty"));
  auto reader = base::zip::Reader::from_bytes(bytes);
  if (!reader) return err(copy::failure(Kind::Invalid, {}, "not a zip archive (" + reader.error().text() + ")"));
  auto planned = copy::make_plan(bytes, scrub::IdMode::Renumber, copy::PlanFor::Writing);
  if (!planned) return err(std::move(planned.error()));
  copy::Plan& plan = planned.value();

  ScrubState state{plan.seed, 0};
  base::zip::StringOutput output;
  base::zip::Writer writer(output);
  const auto& entries = plan.package.archive.entries();
  for (auto& [position, part] : plan.parts) {
    const base::zip::EntryInfo& info = entries[position];
    std::string data;
    if (part.role == scrub::PartRole::Picture) {
      data = std::move(part.placeholder);
    } else {
      auto written = copy::part_bytes(plan, part, &state);
      if (!written) return err(copy::failure(Kind::Part, info.name, written.error()));
      data = std::move(written.value());
    }
    base::zip::EntryOptions options{info.dos_time, info.dos_date, 0100644};
    // The copy goes into a problem report once: deflating it fast matters more than a few
    // per cent of its size.
    options.deflate_level = 1;
    auto method = info.method == 0 ? base::zip::Method::Stored : base::zip::Method::Deflate;
    auto added = writer.add(part.name, data, method, options);
    if (!added) return err(copy::failure(Kind::Part, info.name, added.error().text()));
  }
  auto finished = writer.finish();
  if (!finished) return err(copy::failure(Kind::Invalid, {}, finished.error().text()));
  return std::move(output.bytes);
}

std::vector<std::string> docx_copy_leaks(std::string_view manuscript, std::string_view copy) {
  namespace pc = scrub::package_copy;
  auto ours = pc::make_plan(manuscript, scrub::IdMode::Renumber, pc::PlanFor::Checking);
  if (!ours) return {};
  auto theirs = pc::make_plan(copy, scrub::IdMode::Keep, pc::PlanFor::Checking);
  if (!theirs) {
    // A package the copy's own reading cannot follow: none of its parts is vouched for.
    std::vector<std::string> all;
    if (auto reader = base::zip::Reader::from_bytes(copy)) {
      for (const base::zip::EntryInfo& info : reader->entries()) all.push_back(info.name);
    }
    return all;
  }
  return pc::Check(ours.value(), theirs.value()).leaks();
}

}  // namespace marrowleaf::import
