// Test helpers of the e-book export.
#include "support/epub_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/zip.h"
#include "epub/options_json.h"
#include "model/json_text.h"
#include "model/picture.h"

namespace marrowleaf::epub::testing {

namespace fs = std::filesystem;

// Loads fixture books, options and pictures, compares text with golden files, and builds tiny
// books and picture headers in memory for the export tests. File contents come through read_text,
// which keeps bytes as they are and gives an empty string for a file it cannot open, so a missing
// fixture shows only in the caller's own check. The loaders record a failure with gtest and still
// return a value, so the calling test runs on with an empty or default one. The fixture pictures
// are made once per process and shared; the other helpers build their result anew on each call.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void expect_golden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(MLF_FIXTURES) + "/golden/" + name;
  const char* update = std::getenv("MLF_UPDATE_GOLDENS");
  // Only the exact value 1 rewrites. The call then returns with nothing compared, so such a run
  // cannot fail on a difference.
  if (update != nullptr && std::string(update) == "1") {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  // A missing file would read as empty text, so it gets its own message. ASSERT leaves only this
  // function; the calling test runs on.
  ASSERT_TRUE(fs::exists(path)) << "missing golden " << path << " (run with MLF_UPDATE_GOLDENS=1)";
  EXPECT_EQ(read_text(path), actual) << "golden " << path << " differs (MLF_UPDATE_GOLDENS=1 rewrites it)";
}

model::Book fixture_book(const std::string& name) {
  auto book = model::book_from_json(read_text(std::string(MLF_FIXTURES) + "/" + name));
  EXPECT_TRUE(book.ok()) << name;
  return book.ok() ? std::move(book).value() : model::Book{};
}

EpubOptions default_options() {
  EpubOptions options;
  options.modified = "2026-10-21T08:00:00Z";
  return options;
}

EpubOptions fixture_options(const std::string& name) {
  // Starting from the defaults keeps the fixed time. If the file does not parse, these defaults
  // are returned with the failure recorded.
  EpubOptions options = default_options();
  auto value = model::json::parse(read_text(std::string(MLF_FIXTURES) + "/" + name));
  EXPECT_TRUE(value.ok()) << name;
  if (value.ok()) {
    auto applied = apply_epub_options_json(value.value(), options);
    EXPECT_TRUE(applied.ok()) << (applied.ok() ? "" : applied.error());
  }
  return options;
}

model::Asset asset(const std::string& id, std::string bytes) {
  model::Asset a;
  a.id = id;
  // Kind and size must be read before the bytes are moved into the asset below. Bytes of no
  // accepted kind still give an asset, typed application/octet-stream.
  const auto kind = model::picture_kind(bytes);
  a.media_type = kind.accepted ? std::string(kind.media_type) : "application/octet-stream";
  if (auto size = model::picture_size(bytes)) {
    a.width_px = size->width_px;
    a.height_px = size->height_px;
  }
  a.bytes = std::move(bytes);
  return a;
}

const std::vector<model::Asset>& fixture_pictures() {
  // The lambda runs on the first call only. A script failure is therefore reported in whichever
  // test asks first; later callers get the same vector, perhaps empty, without a new failure.
  static const std::vector<model::Asset> pictures = [] {
    std::string dir = std::string(MLF_BINARY_DIR) + "/epub-pictures-XXXXXX";
    std::vector<model::Asset> out;
    // mkdtemp replaces the six X characters in place, so from here on dir names the directory just
    // made.
    if (mkdtemp(dir.data()) == nullptr) return out;
    const std::string command = "python3 '" + std::string(MLF_FIXTURES) + "/make_pictures.py' '" + dir + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "fixture script failed: " << command;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting by name gives the assets the same order on
    // each run.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) out.push_back(asset(n, read_text(dir + "/" + n)));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return out;
  }();
  return pictures;
}

namespace {

void put_be32(std::string& s, std::uint32_t v) {
  // Highest byte first: 258 is written as 00 00 01 02.
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string png(std::uint32_t width, std::uint32_t height) {
  auto chunk = [](std::string& out, const std::string& kind, const std::string& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    out += kind + data;
    // The checksum covers the kind and the data but not the length written before them.
    put_be32(out, base::zip::crc32(kind + data));
  };
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  // The length is given because the bytes include zeros, at which a plain literal would end.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  chunk(out, "IHDR", ihdr);
  chunk(out, "IEND", "");
  return out;
}

std::string gif(std::uint32_t width, std::uint32_t height) {
  std::string out = "GIF89a";
  // Low byte first: 300 is 0x012C and gives 2C 01. Each side has two bytes, so values above 65535
  // lose their upper bits.
  out.push_back(static_cast<char>(width & 0xFF));
  out.push_back(static_cast<char>(width >> 8));
  out.push_back(static_cast<char>(height & 0xFF));
  out.push_back(static_cast<char>(height >> 8));
  out += std::string("\x00\x00\x00;", 4);
  return out;
}

std::string webp_lossless(std::uint32_t width, std::uint32_t height) {
  std::string body = "WEBPVP8L";
  std::string chunk;
  chunk.push_back('\x2f');
  // Each side is stored less one in 14 bits, so it must lie between 1 and 16384. A 2 by 3 picture
  // gives 1 | (2 << 14) = 32769, written low byte first as 01 80 00 00.
  const std::uint32_t bits = (width - 1) | ((height - 1) << 14);
  for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  chunk += std::string(8, '\0');
  const auto size = static_cast<std::uint32_t>(chunk.size());
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  body += chunk;
  std::string out = "RIFF";
  const auto total = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((total >> (8 * i)) & 0xFF));
  return out + body;
}

model::Inline text(std::string s) { return model::Inline::Text{std::move(s)}; }

model::Block paragraph(std::string s) { return model::Block::Paragraph{{text(std::move(s))}, {}}; }

model::Section section(model::SectionKind kind, std::optional<std::string> title, std::vector<model::Block> blocks) {
  model::Section s;
  s.kind = kind;
  s.title = std::move(title);
  s.blocks = std::move(blocks);
  // Only chapters and parts get automatic numbers; a section of another kind has none.
  s.numbering = kind == model::SectionKind::Chapter || kind == model::SectionKind::Part ? model::Numbering::automatic()
                                                                                       : model::Numbering::none();
  return s;
}

model::Book book_of(std::vector<model::Section> sections, std::string lang) {
  model::Metadata m;
  m.title = "A Book";
  m.authors = {"Ann Writer"};
  m.lang = std::move(lang);
  model::Book b(std::move(m));
  b.sections = std::move(sections);
  return b;
}

Archive read_archive(const std::string& bytes) {
  Archive archive;
  auto reader = base::zip::Reader::from_bytes(bytes);
  EXPECT_TRUE(reader.ok());
  if (!reader.ok()) return archive;
  for (const auto& e : reader.value().entries()) {
    archive.names.push_back(e.name);
    archive.methods.push_back(e.method);
    auto data = reader.value().read(e.index, 64 * 1024 * 1024);
    EXPECT_TRUE(data.ok()) << e.name;
    // An entry that cannot be read keeps its place in names and methods but has none in files. Of
    // two entries with one name, files holds the later.
    if (data.ok()) archive.files[e.name] = std::move(data).value();
  }
  return archive;
}

}  // namespace marrowleaf::epub::testing
