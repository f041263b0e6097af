// Helpers of the import tests (see markdown_support.h).
#include "support/markdown_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <type_traits>
#include <variant>

namespace marrowleaf::import::mdtest {

// Feeds the Markdown reader from memory and turns its results into text that tests can compare. A
// test passes a loader over a map of files, often filled with the tiny generated pictures, to
// read_ok and compares the outcome as rendered text or with a golden file. The render overloads
// call each other: blocks render their runs, and a footnote among the runs renders its blocks
// again, so nesting of any depth comes out as nested brackets.
PictureLoader memory_loader(std::map<std::string, std::string> files) {
  // The closure owns the map, so the loader stays usable after the caller's map is gone. Paths are
  // matched exactly, without normalising.
  return [files = std::move(files)](std::string_view path) -> std::optional<std::string> {
    auto it = files.find(std::string(path));
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
}

ImportOutcome read_ok(std::string_view markdown, const PictureLoader& loader) {
  auto outcome = read_markdown(markdown, loader);
  if (!outcome) {
    // ADD_FAILURE marks the test as failed but does not stop it; the caller goes on with an empty
    // outcome.
    ADD_FAILURE() << "read_markdown failed: " << manuscript_error_message(outcome.error());
    return {};
  }
  return std::move(outcome.value());
}

namespace {
void put_be32(std::string& s, std::uint32_t v) {
  // Highest byte first, as PNG stores its integers: 13 becomes 00 00 00 0D.
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}
}  // namespace

std::string png_bytes(std::uint32_t width, std::uint32_t height) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  // The length of the header data: 4 bytes of width, 4 of height and the 5 below make 13. It
  // excludes the chunk name and the CRC.
  put_be32(s, 13);
  s += "IHDR";
  put_be32(s, width);
  put_be32(s, height);
  // The explicit length keeps the zero bytes; built from the bare literal, the string would end
  // after two bytes.
  s += std::string("\x08\x02\x00\x00\x00", 5);
  put_be32(s, 0);  // CRC, not checked by the sniffer
  return s;
}

std::string jpeg_bytes() { return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11); }

// Little-endian mark, the number 42 (the asterisk) and the offset 8 of the first directory, which
// is just where these bytes end.
std::string tiff_bytes() { return std::string("II*\x00\x08\x00\x00\x00", 8); }

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives an empty string here, without a test failure.
  s << in.rdbuf();
  return s.str();
}

void expect_golden(const std::string& golden_path, const std::string& actual) {
  const char* update = std::getenv("MLF_UPDATE_GOLDENS");
  // getenv gives null for an unset variable, so the pointer is tested before a string is made of
  // it. Any value other than 1 compares as usual; with 1 nothing is compared.
  if (update && std::string(update) == "1") {
    std::ofstream out(golden_path, std::ios::binary);
    out << actual;
    return;
  }
  std::ifstream in(golden_path, std::ios::binary);
  // ASSERT_TRUE returns from this function only, which must therefore stay void; the calling test
  // continues.
  ASSERT_TRUE(in.good()) << "missing golden " << golden_path << " (run with MLF_UPDATE_GOLDENS=1)";
  std::ostringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), actual) << "golden " << golden_path << " differs (MLF_UPDATE_GOLDENS=1 rewrites it)";
}

}  // namespace marrowleaf::import::mdtest

namespace marrowleaf::import::mdtest {

std::string render(const std::vector<model::Inline>& runs) {
  using model::Inline;
  std::string out;
  for (const Inline& r : runs) {
    if (!out.empty()) out += ' ';
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // The final else stands for the line break, the one kind not named in the chain; a new
          // kind of run would also come out as br until it gets a branch.
          if constexpr (std::is_same_v<T, Inline::Text>) out += "\"" + v.text + "\"";
          else if constexpr (std::is_same_v<T, Inline::Emphasis>) out += "em(" + render(v.content) + ")";
          else if constexpr (std::is_same_v<T, Inline::Strong>) out += "strong(" + render(v.content) + ")";
          else if constexpr (std::is_same_v<T, Inline::SmallCaps>) out += "sc(" + render(v.content) + ")";
          else if constexpr (std::is_same_v<T, Inline::Redacted>) out += "red(" + render(v.content) + ")";
          else if constexpr (std::is_same_v<T, Inline::Superscript>) out += "sup(" + render(v.content) + ")";
          else if constexpr (std::is_same_v<T, Inline::Subscript>) out += "sub(" + render(v.content) + ")";
          else if constexpr (std::is_same_v<T, Inline::Link>) out += "link<" + v.url + ">(" + render(v.content) + ")";
          else if constexpr (std::is_same_v<T, Inline::Footnote>) out += "fn(" + render(v.blocks) + ")";
          else out += "br";
        },
        r.value);
  }
  return out;
}

std::string render(const model::Block& block) {
  using model::Block;
  std::string out;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // There is no final else: a kind of block without a branch would render as an empty
        // string.
        if constexpr (std::is_same_v<T, Block::Paragraph>) out = "p(" + render(v.content) + ")";
        else if constexpr (std::is_same_v<T, Block::Heading>) out = "h" + std::to_string(v.level) + "(" + render(v.content) + ")";
        else if constexpr (std::is_same_v<T, Block::SceneBreak>) out = "break";
        else if constexpr (std::is_same_v<T, Block::PageBreak>) out = "page";
        else if constexpr (std::is_same_v<T, Block::BlockQuote>) out = "quote[" + render(v.blocks) + "]";
        else if constexpr (std::is_same_v<T, Block::Verse>) {
          out = "verse[";
          for (std::size_t i = 0; i < v.lines.size(); ++i) {
            if (i) out += " / ";
            // Indents are either empty or hold an entry for each line, since the index is not
            // checked. Lines a and b with indents 0 and 2 give verse[0:"a" / 2:"b"].
            if (!v.indents.empty()) out += std::to_string(v.indents[i]) + ":";
            out += render(v.lines[i]);
          }
          out += "]";
        } else if constexpr (std::is_same_v<T, Block::Image>) out = "image<" + v.asset + ">";
        else if constexpr (std::is_same_v<T, Block::List>) {
          out = v.ordered ? "ol[" : "list[";
          for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (i) out += " | ";
            out += render(v.items[i]);
          }
          out += "]";
        } else if constexpr (std::is_same_v<T, model::Table>) {
          // The number of header rows follows the word directly, as in table1["a" | "b" / "c" |
          // "d"]. Spans and alignments are not shown.
          out = "table" + std::to_string(v.header_rows) + "[";
          for (std::size_t r = 0; r < v.rows.size(); ++r) {
            if (r) out += " / ";
            for (std::size_t c = 0; c < v.rows[r].size(); ++c) {
              if (c) out += " | ";
              out += render(v.rows[r][c].content);
            }
          }
          out += "]";
          // A caption that is present but empty gives cap(), so it differs from an absent one.
          if (v.caption) out += " cap(" + render(*v.caption) + ")";
        }
      },
      block.value);
  return out;
}

std::string render(const std::vector<model::Block>& blocks) {
  std::string out;
  for (const auto& b : blocks) {
    if (!out.empty()) out += " ; ";
    out += render(b);
  }
  return out;
}

}  // namespace marrowleaf::import::mdtest
