// Two whole manuscripts built as Word documents for the golden tests: an English one with
// styles (title page, copyright, dedication, epigraph, contents, parts, chapters, notes,
// pictures, tables, lists, verse, scene breaks, end mark) and a German one typed by hand.
#pragma once

#include <string>

namespace marrowleaf::import::docxtest {

std::string english_manuscript();
std::string german_manuscript();

}  // namespace marrowleaf::import::docxtest
