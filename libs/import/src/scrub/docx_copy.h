// The Word copy as an allow-list of what the Word import reads: the story parts filtered to the
// elements and attributes its reader reacts to, the styles, numbering, core properties,
// relationships and content types written anew from what their readers take of them. What the
// copy keeps is either a value of a closed set (a number, a switch, a canonical name) or the
// author's text, which is scrambled; anything else is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "docx/package.h"
#include "docx/stories.h"
#include "docx/styles.h"

namespace marrowleaf::import::scrub {

// Renumber: the manuscript's relationship ids become "rId" and their position; Keep: a copy's
// ids, renumbered already, stay, and any other id becomes one no relationship has.
enum class IdMode { Renumber, Keep };

struct StoryCopyOptions {
  const docx::Relationships* relationships = nullptr;  // the story part's own
  IdMode ids = IdMode::Renumber;
  std::uint64_t seed = 0;         // keys the copy's style ids
  std::string_view root;          // the copy's root element: "document", "footnotes", "endnotes"
  std::string_view encoding;      // named in the declaration: "UTF-8" or "UTF-16"
};

struct StoryCopy {
  std::string text;
  // The relationship ids (as the part writes them) through which the kept elements read a
  // picture's bytes, and all those they name.
  std::set<std::string, std::less<>> pictures;
  std::set<std::string, std::less<>> referenced;
};

// The story part's text with only what the story reader reacts to, or the reader's error
// ("… (at byte N)").
Result<StoryCopy, std::string> copy_story(std::string_view text, const StoryCopyOptions& options);

// A relationship id of the copy: "rId" and 1 to 18 digits.
bool is_copy_relationship_id(std::string_view id);
// The copy's style id: "", "Normal" (which the import looks for by name) and ids of the copy's
// own form stay; any other becomes "S" and 16 hexadecimal digits of a hash keyed by the seed.
std::string copy_style_id(std::string_view id, std::uint64_t seed);
// A language tag of the closed form ("en", "de-DE", "sr-Latn-RS", "es-419", "x-none"), or none.
std::optional<std::string> copy_language(std::string_view tag);

// The parts written anew, from what the import's readers take of them.
std::string styles_copy(const docx::StyleTable& styles, std::uint64_t seed);
std::string numbering_copy(const docx::NumberingTable& numbering);
// The values as given (the caller scrambles title and creator); a language not of the closed form is left out.
std::string core_copy(const docx::CoreProperties& core);

struct RelationshipCopy {
  std::string id;
  docx::RelationshipKind kind = docx::RelationshipKind::Other;
  bool picture = false;  // read as a picture: an Other kind is written as an image
  std::string target;    // a part name of the copy, or an address when external
  bool external = false;
};
std::string relationships_copy(std::span<const RelationshipCopy> relationships);

enum class PartRole : std::uint8_t {
  ContentTypes,
  PackageRelationships,
  Main,
  Core,
  Styles,
  Numbering,
  Footnotes,
  Endnotes,
  StoryRelationships,
  Picture,
};
struct NamedPart {
  std::string name;
  PartRole role;
};
std::string content_types_copy(std::span<const NamedPart> parts);

// The XML declaration every part of the copy begins with.
std::string xml_declaration(std::string_view encoding);
// Text escaped for element content, or for an attribute value in double quotes.
void append_escaped(std::string& out, std::string_view text, bool attribute);

}  // namespace marrowleaf::import::scrub
