// Why one edit operation, or one primitive change of the book, could not be made, and the
// place of a block that such errors name.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace marrowleaf::app {

// The place of a block: section index and block index, both 0-based.
struct BlockRef {
  std::uint64_t section = 0;
  std::uint64_t block = 0;
  bool operator==(const BlockRef&) const = default;
};

struct OpError {
  struct NoSection { std::uint64_t section = 0; bool operator==(const NoSection&) const = default; };
  struct NoBlock { BlockRef at; bool operator==(const NoBlock&) const = default; };
  struct NotText { BlockRef at; bool operator==(const NotText&) const = default; };
  struct NotATable { BlockRef at; bool operator==(const NotATable&) const = default; };
  struct NoChild { BlockRef at; std::uint64_t child = 0; bool operator==(const NoChild&) const = default; };
  struct NotWrappable { BlockRef at; bool operator==(const NotWrappable&) const = default; };
  struct NoCell {
    BlockRef at;
    std::uint64_t row = 0;
    std::uint64_t cell = 0;
    bool operator==(const NoCell&) const = default;
  };
  struct SplitAtEdge { BlockRef at; bool operator==(const SplitAtEdge&) const = default; };
  struct NothingToMerge { std::uint64_t section = 0; bool operator==(const NothingToMerge&) const = default; };
  struct BadHeadingLevel { std::uint8_t level = 0; bool operator==(const BadHeadingLevel&) const = default; };
  struct NotImage { BlockRef at; bool operator==(const NotImage&) const = default; };
  struct BadImageWidth { std::uint8_t width = 0; bool operator==(const BadImageWidth&) const = default; };
  struct NoImage { std::string name; bool operator==(const NoImage&) const = default; };
  struct ImageExists { std::string name; bool operator==(const ImageExists&) const = default; };
  struct UnknownDesign { std::string name; bool operator==(const UnknownDesign&) const = default; };
  struct BookOnlyDesign { std::string name; bool operator==(const BookOnlyDesign&) const = default; };
  struct BadDesignValue { std::string name; bool operator==(const BadDesignValue&) const = default; };
  struct NoKind { std::string kind; bool operator==(const NoKind&) const = default; };

  using Variant = std::variant<NoSection, NoBlock, NotText, NotATable, NoChild, NotWrappable, NoCell,
                               SplitAtEdge, NothingToMerge, BadHeadingLevel, NotImage, BadImageWidth,
                               NoImage, ImageExists, UnknownDesign, BookOnlyDesign, BadDesignValue,
                               NoKind>;
  Variant variant;

  template <typename V>
  OpError(V v) : variant(std::move(v)) {}

  template <typename T>
  bool is() const { return std::holds_alternative<T>(variant); }
  template <typename T>
  const T& as() const { return std::get<T>(variant); }

  // The English text, e.g. "section 1 has no block 4".
  std::string text() const;
  // The variant's name with its payload, e.g. "NoCell { at: BlockRef { section: 1, block: 4 },
  // row: 2, cell: 5 }".
  std::string debug() const;
  bool operator==(const OpError&) const = default;
};

}  // namespace marrowleaf::app
