// Short renderings of Word story records for the import tests.
#pragma once

#include <string>
#include <vector>

#include "docx/records.h"
#include "docx/stories.h"
#include "support/docx_fixture.h"

namespace marrowleaf::import::docxtest {

// Runs as: "text" with flags after it (e emphasis, s strong, c small caps, ^ super, _ sub,
// r redacted, A all caps) and <link>; / a line break; [note: …] a note; {name} a picture.
std::string render_runs(const std::vector<docx::RunItem>& runs);
// Every item's runs, items separated by " | "; a table item as "table".
std::string render_items(const std::vector<docx::StoryItem>& items);
// The stories of a document that must open.
docx::DocxStories stories(const DocxSpec& doc_parts);
// The messages of the warnings, in order.
std::vector<std::string> messages(const std::vector<ImportWarning>& warnings);

}  // namespace marrowleaf::import::docxtest
