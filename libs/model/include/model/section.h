// Sections: one unit of the book as a reader meets it (a chapter, a part, a dedication, …),
// with its kind, title, numbering rule, epigraph, section-scope design values and blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/block.h"
#include "model/inline.h"
#include "model/maps.h"

namespace marrowleaf::model {

struct Book;

enum class SectionKind : std::uint8_t {
  HalfTitle,
  TitlePage,
  Copyright,
  Dedication,
  Epigraph,
  TableOfContents,
  Foreword,
  Preface,
  Prologue,
  Part,
  Chapter,
  Epilogue,
  Afterword,
  Acknowledgments,
  AboutTheAuthor,
  AlsoBy,
  Other,
};

inline constexpr std::size_t kSectionKindCount = 17;
// The kinds' JSON words ("half-title" … "other"), in index order.
extern const char* const kSectionKindNames[kSectionKindCount];

// How a section is numbered: the next number of its counter, none, or an explicit number.
struct Numbering {
  enum class Kind : std::uint8_t { Auto, None, Explicit };
  Kind kind = Kind::Auto;
  std::uint32_t value = 0;  // the number of an explicit numbering; 0 for the others

  static Numbering automatic() { return {}; }
  static Numbering none() { return {Kind::None, 0}; }
  static Numbering explicit_number(std::uint32_t n) { return {Kind::Explicit, n}; }
  bool operator==(const Numbering&) const = default;
};

// A quotation set at the head of a section.
struct Epigraph {
  std::vector<Inline> text;
  std::optional<std::string> attribution{};
  bool operator==(const Epigraph&) const = default;
};

struct Section {
  SectionKind kind = SectionKind::Chapter;
  std::optional<std::string> title{};
  Numbering numbering{};
  std::optional<Epigraph> epigraph;
  ParamMap style{};  // design values of this section alone
  std::vector<Block> blocks;
  bool operator==(const Section&) const = default;
};

// The number each section carries, one entry per section in order: chapters and parts count
// independently, saturating at 4294967295; every other kind, and `none`, has no number.
std::vector<std::optional<std::uint32_t>> section_numbers(const Book& book);
std::vector<std::optional<std::uint32_t>> section_numbers(const std::vector<Section>& sections);

}  // namespace marrowleaf::model
