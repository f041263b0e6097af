// Developer commands of the engine: the engine's version, and compiling a folder of Typst
// sources (main.typ, optional params.typ, theme.typ and assets/) through the book world.
#include <charconv>
#include <filesystem>
#include <iostream>

#include <fmt/format.h>

#include "command.h"
#include "typeset/diagnostics.h"
#include "typeset/engine_base.h"
#include "typeset/theme.h"
#include "typeset/world.h"
#include "vellar_engine.h"

namespace marrowleaf::dev {
namespace {

using namespace marrowleaf::typeset;

// Prints the engine's version, or compiles a folder of Typst sources and reports on the result.
// compile() gathers the texts and pictures into a BookWorld, compiles it once and hands the
// resulting Document to the output steps: walk_json for one page's items, layout_json for labels
// and text runs, or a plain page count, then the optional PDF and PNG files. The JSON is assembled
// as strings, with json_string quoting the texts. A failing step ends the command at once, and
// what was printed or written before it stays.
int engine_version(const Args& args) {
  if (!args.empty()) return usage_error("engine-version");
  std::cout << vellar_version() << "\n";
  return kOk;
}

// Bytes from 0x80 up are copied unchanged, so UTF-8 text stays UTF-8 in the JSON.
std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The cast matters where char is signed: byte 0xC3 would be negative there, compare below
        // 0x20 and be escaped as a control character.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string walk_json(const std::vector<WalkItem>& items) {
  // Indexed by the numeric value of WalkKind, so the order of these names must follow the enum.
  static const char* kinds[] = {"group-start", "group-end", "text", "shape", "image", "tag"};
  std::string out = "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& it = items[i];
    // The object stays open here: the switch adds the keys of its kind, and the end of the loop
    // closes it, without a comma after the last item.
    out += fmt::format("  {{\"kind\": \"{}\"", kinds[static_cast<int>(it.kind)]);
    switch (it.kind) {
      case WalkKind::GroupStart:
        out += fmt::format(", \"transform\": [{}, {}, {}, {}, {}, {}], \"label\": {}", it.transform.sx,
                           it.transform.ky, it.transform.kx, it.transform.sy, it.transform.tx,
                           it.transform.ty, json_string(it.label));
        break;
      case WalkKind::Text:
        out += fmt::format(", \"text\": {}, \"x\": {}, \"y\": {}, \"width\": {}, \"size\": {}, \"font\": {}",
                           json_string(it.text), it.x, it.y, it.width, it.size, it.font_index);
        break;
      case WalkKind::Shape:
        out += fmt::format(", \"x\": {}, \"y\": {}, \"width\": {}, \"height\": {}", it.x, it.y, it.width, it.height);
        break;
      case WalkKind::Image:
        out += fmt::format(", \"x\": {}, \"y\": {}, \"width\": {}, \"height\": {}, \"pixels\": [{}, {}], \"format\": {}",
                           it.x, it.y, it.width, it.height, it.pixel_width, it.pixel_height, json_string(it.format));
        break;
      case WalkKind::Tag:
        // The value is inserted unquoted because it has to be JSON already, while the label is
        // plain text and gets quoted.
        out += fmt::format(", \"label\": {}, \"value\": {}", json_string(it.label), it.text);
        break;
      case WalkKind::GroupEnd: break;
    }
    out += i + 1 < items.size() ? "},\n" : "}\n";
  }
  return out + "]\n";
}

// The answer of --query and --texts: pages, sizes, warnings, the hits of each label and the
// text runs of every page (points from the top left, pages from 0).
std::string layout_json(const Document& doc, const std::string& warnings, const std::vector<std::string>& labels,
                        bool texts) {
  auto number = [](double v) { return fmt::format("{}", v); };
  std::string out = fmt::format("{{\"pages\": {}, \"sizes\": [", doc.page_count());
  for (std::size_t p = 0; p < doc.page_count(); ++p) {
    // A page without a size still gets an entry, [0, 0], so that position p in the array remains
    // page p.
    const auto size = doc.page_size(p).value_or(std::pair<double, double>{0, 0});
    out += fmt::format("{}[{}, {}]", p ? ", " : "", number(size.first), number(size.second));
  }
  out += "], \"warnings\": " + json_string(warnings) + ", \"labels\": {";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    out += fmt::format("{}{}: [", i ? ", " : "", json_string(labels[i]));
    const auto hits = doc.query(labels[i]);
    for (std::size_t h = 0; h < hits.size(); ++h) {
      const auto& hit = hits[h];
      // The value is inserted as JSON, with null for an empty one. A hit without a position keeps
      // its page, x and y keys but sets them to null, so each hit has the same shape.
      out += fmt::format("{}{{\"value\": {}, \"page\": {}, \"x\": {}, \"y\": {}}}", h ? ", " : "",
                         hit.value.empty() ? "null" : hit.value,
                         hit.has_position ? std::to_string(hit.page) : "null",
                         hit.has_position ? number(hit.x) : "null", hit.has_position ? number(hit.y) : "null");
    }
    out += "]";
  }
  out += "}";
  if (texts) {
    out += ", \"texts\": [";
    for (std::size_t p = 0; p < doc.page_count(); ++p) {
      out += p ? ", [" : "[";
      // The page index cannot decide the comma, nor could an item index, because items other than
      // text are skipped: for a group, a text and a text, the comma belongs before the third item.
      bool first = true;
      for (const auto& item : doc.walk(p)) {
        if (item.kind != WalkKind::Text) continue;
        // Unlike walk_json, which prints the font's index, this looks up the family name in the
        // engine's base.
        out += fmt::format("{}{{\"text\": {}, \"x\": {}, \"y\": {}, \"width\": {}, \"size\": {}, \"font\": {}}}",
                           first ? "" : ", ", json_string(item.text), number(item.x), number(item.y),
                           number(item.width), number(item.size),
                           json_string(engine_base().font_family(item.font_index)));
        first = false;
      }
      out += "]";
    }
    out += "]";
  }
  return out + "}\n";
}

// A PNG of straight RGBA pixels, stored (uncompressed) deflate blocks: enough for looking.
std::string encode_stored_png(const RgbaImage& image) {
  // CRC-32 bit by bit. When the low bit is 1, 0u - 1 gives a mask of all ones and the polynomial
  // is mixed in; when it is 0 the mask is 0 and the step is a plain shift.
  auto crc = [](std::string_view bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  // PNG and the zlib checksum want the highest byte first: 13 becomes 00 00 00 0D.
  auto put32 = [](std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
  };
  std::string raw;
  const std::size_t row = std::size_t{image.width} * 4;
  // Each PNG row begins with a filter byte, 0 for no filter. An image 2 pixels wide and 3 high
  // gives 3 rows of 1 + 8 bytes, 27 in all.
  for (uint32_t y = 0; y < image.height; ++y) raw += '\0' + image.pixels.substr(y * row, row);
  // The zlib header; read as one big-endian number, 0x7801, it must be a multiple of 31, and it is
  // 31 * 991.
  std::string z = "\x78\x01";
  // A stored block's length field has 16 bits, hence at most 65535 bytes a block. 70000 bytes give
  // blocks of 65535 and 4465. The test for at == 0 makes empty data still produce the one final
  // block that the stream needs.
  for (std::size_t at = 0; at == 0 || at < raw.size(); at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z += static_cast<char>(at + n >= raw.size() ? 1 : 0);
    // The length goes low byte first, followed by its complement: 4465 is 0x1171, written 71 11 8E
    // EE.
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z += raw.substr(at, n);
  }
  // Adler-32 of the uncompressed bytes, which zlib puts after the last block. Reducing at each
  // step keeps both sums below 65521, so each fits its half of the 32 bits.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  auto chunk = [&](const char* type, const std::string& data) {
    put32(png, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data, but the length written before them counts the
    // data alone.
    const std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, crc(body));
  };
  std::string header;
  put32(header, image.width);
  put32(header, image.height);
  // The explicit length is needed because the literal contains zero bytes, at which a plain
  // conversion would stop. With width and height it makes the 13 bytes of IHDR.
  header += std::string("\x08\x06\x00\x00\x00", 5);
  chunk("IHDR", header);
  chunk("IDAT", z);
  chunk("IEND", "");
  return png;
}

int compile(const Args& args) {
  ArgReader reader(args);
  auto pdf_out = reader.option("pdf");
  auto png_spec = reader.option("png");
  auto walk_page = reader.option("walk");
  auto theme_id = reader.option("theme");
  const std::vector<std::string> labels = reader.options("query");
  const bool texts = reader.flag("texts");
  auto rest = reader.positional();
  if (!rest || rest->size() != 1) return usage_error("compile");
  namespace fs = std::filesystem;
  const fs::path dir = rest->front();
  auto main = read_file((dir / "main.typ").string());
  if (!main) return kFailed;
  // A missing file counts as empty text, and so does one that cannot be read; main.typ above is
  // the one source that must exist.
  auto optional_text = [&](const char* name) {
    std::error_code ec;
    return fs::is_regular_file(dir / name, ec) ? read_file((dir / name).string()).value_or("") : "";
  };
  std::vector<std::string> names, bytes;
  std::error_code ec;
  if (fs::is_directory(dir / "assets", ec)) {
    for (const auto& entry : fs::directory_iterator(dir / "assets", ec)) {
      if (!entry.is_regular_file()) continue;
      auto data = read_file(entry.path().string());
      if (!data) return kFailed;
      names.push_back(entry.path().filename().string());
      bytes.push_back(*std::move(data));
    }
  }
  std::string theme_text = optional_text("theme.typ");
  if (theme_id) {
    // A theme given by name replaces the folder's theme.typ. Its source is copied into theme_text
    // because `themes` ends with this block.
    auto themes = built_in_themes();
    if (!themes) return fail(themes.error().display());
    const Theme* theme = find_theme(*themes, *theme_id);
    if (!theme) return fail(fmt::format("no built-in theme `{}`", *theme_id));
    theme_text = std::string(theme->typst_source);
  }
  std::vector<PictureView> pictures;
  // Runs after both vectors are complete, so no later growth can move the strings the pictures are
  // made from. They also outlive the world, being declared before it.
  for (std::size_t i = 0; i < names.size(); ++i) pictures.push_back({names[i], bytes[i]});
  BookWorld world(engine_base(), make_generated_sources(*main, optional_text("params.typ"), theme_text),
                  std::move(pictures));
  CompileOutcome out = compile_world(world);
  const std::string text = engine_diagnostics_text(world.sources(), out.diagnostics);
  if (!out.document) {
    std::cerr << text;
    return kFailed;
  }
  const Document& doc = *out.document;
  if (walk_page) {
    std::size_t page = 0;
    // The whole argument must be a number: for 3x the parse stops at the x, and p differs from the
    // end. Pages count from 0, so a document of 5 pages accepts 0 to 4.
    auto [p, e] = std::from_chars(walk_page->data(), walk_page->data() + walk_page->size(), page);
    if (e != std::errc() || p != walk_page->data() + walk_page->size()) return usage_error("compile");
    if (page >= doc.page_count()) return fail(fmt::format("no page {} (the document has {})", page, doc.page_count()));
    std::cout << walk_json(doc.walk(page));
    // Walking is an output of its own: with --walk, the queries, the PDF and the PNG are not
    // reached.
    return kOk;
  }
  if (!labels.empty() || texts) {
    std::cout << layout_json(doc, text, labels, texts);
  } else {
    std::cout << "pages: " << doc.page_count() << "\n" << text;
  }
  if (pdf_out) {
    auto pdf = doc.pdf();
    if (!pdf.ok()) return fail(engine_diagnostics_text(world.sources(), pdf.error()));
    if (!write_file(*pdf_out, *pdf)) return kFailed;
  }
  if (png_spec) {
    // Splitting at the first two colons lets OUT contain more of them: 0:2:C:/a.png means page 0,
    // scale 2 and the file C:/a.png.
    const auto first = png_spec->find(':'), second = png_spec->find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) return usage_error("compile");
    std::size_t page = 0;
    double scale = 0;
    auto r1 = std::from_chars(png_spec->data(), png_spec->data() + first, page);
    auto r2 = std::from_chars(png_spec->data() + first + 1, png_spec->data() + second, scale);
    if (r1.ec != std::errc() || r2.ec != std::errc()) return usage_error("compile");
    auto image = doc.render(page, scale);
    if (!image) return fail(fmt::format("cannot render page {} at scale {}", page, scale));
    if (!write_file(png_spec->substr(second + 1), encode_stored_png(*image))) return kFailed;
  }
  return kOk;
}

MLF_DEV_COMMAND("engine-version", "", "print the Typst engine's version", engine_version);
// The usage text is separate from the parsing, which goes by the names compile() asks its reader
// for; change both together.
MLF_DEV_COMMAND("compile",
                "DIR [--theme ID] [--query LABEL]... [--texts] [--pdf OUT] [--png PAGE:SCALE:OUT] [--walk PAGE]",
                "compile a folder with main.typ through the book world", compile);

}  // namespace
}  // namespace marrowleaf::dev
