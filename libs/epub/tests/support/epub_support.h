// Test helpers of the e-book export: the fixture books with their pictures, golden files, small
// books built in code and an archive reader.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "epub/records.h"
#include "model/book.h"
#include "model/project.h"

namespace marrowleaf::epub::testing {

std::string read_text(const std::string& path);
// Compares the text with tests/fixtures/golden/NAME; MLF_UPDATE_GOLDENS=1 rewrites the file.
void expect_golden(const std::string& name, const std::string& actual);

// A fixture book.json and its options file (the options start from the defaults).
model::Book fixture_book(const std::string& name);
EpubOptions fixture_options(const std::string& name);
// The pictures of make_pictures.py, each under its file name.
const std::vector<model::Asset>& fixture_pictures();

// A picture asset of the bytes, recognised as the project would.
model::Asset asset(const std::string& id, std::string bytes);
// A real PNG of that size; header-only pictures for the format tests.
std::string png(std::uint32_t width, std::uint32_t height);
std::string gif(std::uint32_t width, std::uint32_t height);
std::string webp_lossless(std::uint32_t width, std::uint32_t height);

// Small books.
model::Inline text(std::string s);
model::Block paragraph(std::string s);
model::Section section(model::SectionKind kind, std::optional<std::string> title,
                       std::vector<model::Block> blocks = {});
model::Book book_of(std::vector<model::Section> sections, std::string lang = "en");

// Every entry of an archive by name, and the names in order.
struct Archive {
  std::vector<std::string> names;
  std::vector<std::uint16_t> methods;
  std::map<std::string, std::string> files;
};
Archive read_archive(const std::string& bytes);

// The options of a default design with a valid time.
EpubOptions default_options();

}  // namespace marrowleaf::epub::testing
