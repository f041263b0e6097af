// The book's bibliographic record and the records nested in it: series, imprint and credits.
// Texts are kept exactly as given; the model checks no language tag, ISBN or picture id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marrowleaf::model {

struct Series {
  std::string name{};
  std::optional<std::uint32_t> number{};
  bool operator==(const Series&) const = default;
};

// One line of the imprint's credits, e.g. a cover designer.
struct Credit {
  std::string role{};
  std::string name{};
  bool operator==(const Credit&) const = default;
};

// What the copyright page prints beside the copyright line. The default imprint is empty.
struct Imprint {
  std::optional<std::string> address{};
  std::optional<std::string> contact{};
  std::optional<std::string> printer{};
  std::vector<Credit> credits{};
  std::optional<std::string> rights{};
  std::optional<std::string> notice{};

  // True when every text is absent and there are no credits (an empty text counts as present);
  // an empty imprint is not written.
  bool is_empty() const;
  bool operator==(const Imprint&) const = default;
};

struct Metadata {
  std::string title{};
  std::optional<std::string> subtitle{};
  std::vector<std::string> authors{};
  std::string lang{};
  std::optional<Series> series{};
  std::optional<std::string> publisher{};
  std::optional<std::string> isbn_print{};
  std::optional<std::string> isbn_ebook{};
  std::optional<std::string> copyright{};
  std::optional<std::string> edition{};
  std::optional<std::string> cover{};  // a picture id of the project
  Imprint imprint{};
  bool operator==(const Metadata&) const = default;
};

}  // namespace marrowleaf::model
