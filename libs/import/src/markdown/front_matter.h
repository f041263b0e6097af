// The book details at the top of a Markdown manuscript: a "---" block in a small subset of YAML,
// or bare "key: value" lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/markdown.h"
#include "import/warning.h"
#include "markdown/state.h"
#include "model/metadata.h"

namespace marrowleaf::import::markdown {

struct FrontMatter {
  model::Metadata metadata;  // title empty, lang "en" until the front matter says otherwise
  std::vector<ImportWarning> warnings;
  std::optional<std::string> dedication;
  std::size_t body_start = 0;
  bool language_given = false;
};

FrontMatter parse_front_matter(const Lines& lines);

// Key and value of a "key: value" line (the value untrimmed), or nothing.
std::optional<std::pair<std::string, std::string_view>> split_key_value(std::string_view line);
// The text a YAML scalar stands for: quoted forms unquoted, a plain form without its comment.
std::string scalar_value(std::string_view value);
// The trimmed non-blank lines joined with single spaces.
std::string join_values(const std::vector<std::string_view>& lines);
void set_front_matter_field(FrontMatter& fm, FrontMatterField field, std::string_view value);

}  // namespace marrowleaf::import::markdown
