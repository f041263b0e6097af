// Small books for the preflight tests: blocks and runs made in one expression each.
#pragma once

#include <string>
#include <vector>

#include "model/book.h"

namespace marrowleaf::typeset::testing {

model::Inline text(const std::string& s);
model::Inline redacted(const std::string& s);
model::Inline footnote(std::vector<model::Block> blocks);
model::Block paragraph(std::vector<model::Inline> runs);
model::Block paragraph(const std::string& s);
model::Block picture(const std::string& asset, model::Placement placement = model::Placement::Inline,
                     const std::string& alt = "a picture", std::optional<std::vector<model::Inline>> caption = {});
model::Block quote(std::vector<model::Block> blocks);
// A table of one row whose cells hold the runs given.
model::Block table(std::vector<std::vector<model::Inline>> cells, std::optional<std::vector<model::Inline>> caption = {});
model::Section section(model::SectionKind kind, std::vector<model::Block> blocks, std::optional<std::string> title = {});

}  // namespace marrowleaf::typeset::testing
