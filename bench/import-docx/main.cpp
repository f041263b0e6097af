// bench-import-docx: generates a novel-sized Word manuscript (150,000 words in chapters with
// italics, footnotes, tables and pictures), times the story reading, the whole import and the
// XML tokenizer on it, and pandoc's Word reader on the same file in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base/xml.h"
#include "base/zip.h"
#include "docx/stories.h"
#include "import/docx.h"
#include "random.h"
#include "timing.h"

namespace {

using marrowleaf::bench::best_seconds;

// The words go into the XML unescaped, so none may contain an ampersand or an angle bracket.
const char* const kWords[] = {"the", "of", "and", "a", "to", "in", "was", "she", "he", "it", "that", "her",
                              "his", "had", "with", "for", "on", "at", "house", "night", "window", "letter",
                              "river", "garden", "morning", "silence", "remembered", "walked", "caf\xC3\xA9",
                              "slowly", "beneath", "old", "light", "door", "again", "quietly", "someone"};

// While generate() runs, footnotes holds bare footnote elements; the XML declaration and root are
// put around them at the end. words covers sentences in paragraphs, notes and table cells, but not
// headings or the years in tables.
struct Novel {
  std::string document, footnotes;
  std::size_t words = 0;
};

// Wraps text in one Word run without escaping it, so callers must pass text free of markup. The
// preserve attribute keeps the space that ends each sentence, without which neighbouring runs
// could be joined with no gap.
std::string run(const std::string& text, bool italic) {
  return std::string("<w:r>") + (italic ? "<w:rPr><w:i/></w:rPr>" : "") + "<w:t xml:space=\"preserve\">" + text +
         "</w:t></w:r>";
}

// Appends chapters until the word count reaches the target, tested before each paragraph, so the
// result can overshoot by one paragraph with its notes and table. Body and footnotes grow side by
// side and become complete XML parts only after the loop.
Novel generate(std::size_t target) {
  marrowleaf::bench::XorShift random;
  Novel n;
  std::string body;
  std::size_t chapter = 0, note = 0;
  // Adds to n.words wherever it is called, so words in notes and tables also bring the end of the
  // book nearer.
  auto sentence = [&]() {
    std::string s;
    std::size_t count = 6 + random.below(14);
    for (std::size_t i = 0; i < count; ++i) s += std::string(i ? " " : "") + kWords[random.below(std::size(kWords))];
    n.words += count;
    return s + ". ";
  };
  while (n.words < target) {
    body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>" + run("Chapter " + std::to_string(++chapter), false) +
            "</w:p>";
    for (int p = 0; p < 40 && n.words < target; ++p) {
      body += "<w:p>";
      // The count, 2 to 7, is drawn once in the initialiser; in the condition it would be drawn
      // afresh on every pass.
      for (std::size_t s = 0, count = 2 + random.below(6); s < count; ++s) {
        body += run(sentence(), random.below(12) == 0);
        if (random.below(25) == 0) {
          // One number runs through the whole book and ties the reference in the body to its
          // footnote element, so both must use the same value.
          ++note;
          body += "<w:r><w:footnoteReference w:id=\"" + std::to_string(note) + "\"/></w:r>";
          n.footnotes += "<w:footnote w:id=\"" + std::to_string(note) + "\"><w:p>" + run(sentence(), false) +
                         "</w:p></w:footnote>";
        }
      }
      body += "</w:p>";
      // One value in 60 gives a table and another a picture; the rest add nothing.
      std::size_t extra = random.below(60);
      if (extra == 0) {
        body += "<w:tbl>";
        for (int r = 0; r < 4; ++r) {
          body += "<w:tr><w:tc><w:p>" + run(sentence(), false) + "</w:p></w:tc><w:tc><w:p>" +
                  run(std::to_string(1900 + r), false) + "</w:p></w:tc></w:tr>";
        }
        body += "</w:tbl>";
      } else if (extra == 1) {
        // The picture is named by relationship id, img0 to img4. package() must declare the same
        // five ids, so the 5 here and its loops have to change together.
        body += "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"2971800\" cy=\"1980000\"/><wp:docPr id=\"1\" "
                "descr=\"a picture\"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"img" +
                std::to_string(random.below(5)) + "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>"
                "</wp:inline></w:drawing></w:r></w:p>";
      }
    }
  }
  // Every prefix used in the fragments has to be declared on the root element, or the XML is not
  // namespace-well-formed.
  const char* ns =
      " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" xmlns:r=\"http://schemas."
      "openxmlformats.org/officeDocument/2006/relationships\" xmlns:wp=\"http://schemas.openxmlformats.org/"
      "drawingml/2006/wordprocessingDrawing\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";
  n.document = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document") + ns + "><w:body>" + body +
               "</w:body></w:document>";
  // The right side is built in full from the old fragments before the assignment replaces them.
  n.footnotes = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:footnotes") + ns + ">" + n.footnotes +
                "</w:footnotes>";
  return n;
}

// A PNG of the given size, enough for pandoc and our sniffer to take it as a picture.
std::string png(std::uint32_t w, std::uint32_t h) {
  // Holds the chunk type and its data together, because a PNG checksum covers both but not the
  // length.
  std::string ihdr("IHDR", 4);
  for (std::uint32_t v : {w, h}) {
    // PNG integers are stored with the high byte first: 300 becomes 00 00 01 2C.
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<char>((v >> s) & 0xFF));
  }
  // The explicit length is needed, as the literal contains zero bytes and would otherwise end at
  // the first. The values mean 8 bits per channel, RGB colour, and the standard compression and
  // filter methods without interlacing.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  auto be32 = [](std::uint32_t v) {
    std::string out;
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
    return out;
  };
  std::string out = "\x89PNG\r\n\x1a\n";
  out += be32(13) + ihdr + be32(marrowleaf::base::zip::crc32(ihdr));
  // Each row is a filter byte followed by three bytes per pixel: 300 by 200 pixels give 901 * 200
  // = 180,200 zero bytes, a black picture.
  std::string idat_data = marrowleaf::base::zip::deflate(std::string((3 * w + 1) * h, '\0'));
  // zlib wrapper around the raw deflate stream: header and an Adler-32 of the zero bytes.
  std::uint32_t a = 1, b = 0;
  // With zero bytes a stays 1 and b grows by 1 per byte, so b ends as the length modulo 65521:
  // 49,158 for 180,200 bytes.
  for (std::size_t i = 0; i < (3 * w + 1) * h; ++i) {
    a = a % 65521;
    b = (b + a) % 65521;
  }
  std::string idat = std::string("IDAT") + "\x78\x01" + idat_data + be32((b << 16) | a);
  // The length field leaves out the four letters of the chunk type, hence the subtraction.
  out += be32(static_cast<std::uint32_t>(idat.size() - 4)) + idat + be32(marrowleaf::base::zip::crc32(idat));
  std::string iend = "IEND";
  out += be32(0) + iend + be32(marrowleaf::base::zip::crc32(iend));
  return out;
}

// Packs the parts into a Word file in memory. The parts refer to each other by name: the content
// types and relationships must match the paths added below, and finish() has to come before the
// bytes are taken.
std::string package(const Novel& n) {
  namespace zip = marrowleaf::base::zip;
  zip::StringOutput out;
  zip::Writer w(out);
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  auto add = [&](const std::string& name, const std::string& data) { (void)w.add(name, data, zip::Method::Deflate); };
  add("[Content_Types].xml",
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
      "wordprocessingml.document.main+xml\"/><Override PartName=\"/word/footnotes.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml\"/><Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>");
  add("_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"r1\" Type=\"" + rel + "officeDocument\" Target=\"word/document.xml\"/>"
                     "</Relationships>");
  std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"s\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/>"
                     "<Relationship Id=\"f\" Type=\"" + rel + "footnotes\" Target=\"footnotes.xml\"/>";
  // Targets are relative to the word folder, so media/p0.png is the entry word/media/p0.png.
  for (int i = 0; i < 5; ++i) {
    rels += "<Relationship Id=\"img" + std::to_string(i) + "\" Type=\"" + rel + "image\" Target=\"media/p" +
            std::to_string(i) + ".png\"/>";
  }
  add("word/_rels/document.xml.rels", rels + "</Relationships>");
  add("word/document.xml", n.document);
  add("word/footnotes.xml", n.footnotes);
  // The style id is the one that generate() puts on chapter headings; the style name marks it as a
  // level 1 heading.
  add("word/styles.xml",
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:style "
      "w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/></w:style></w:styles>");
  // Widths run from 300 to 340 pixels, so the five pictures differ.
  for (int i = 0; i < 5; ++i) add("word/media/p" + std::to_string(i) + ".png", png(300 + 10 * i, 200));
  (void)w.finish();
  return out.bytes;
}

// Takes seconds and returns milliseconds. The copy lets it sort without disturbing the caller's
// list, which must not be empty.
double median_ms(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2] * 1000;
}

}  // namespace

// Builds the manuscript once, outside the timings, and writes it to disk because pandoc needs a
// file; the project's own readers work from the same bytes in memory.
int main() {
  Novel novel = generate(150000);
  const std::string bytes = package(novel);
  const std::string path = "/tmp/bench-import-docx.docx";
  std::ofstream(path, std::ios::binary) << bytes;
  std::printf("manuscript: %zu bytes (document.xml %zu bytes), %zu words (%s)\n", bytes.size(), novel.document.size(),
              novel.words, path.c_str());

  // A new tokenizer in each round starts again from the first byte. An error ends the loop as well
  // as the end of input, so bad XML cannot keep it running.
  double tokenize = best_seconds(5, [&] {
    marrowleaf::base::xml::Tokenizer t(novel.document);
    while (true) {
      auto e = t.next();
      if (e.kind == marrowleaf::base::xml::EventKind::EndOfInput || e.kind == marrowleaf::base::xml::EventKind::Error) break;
    }
  });
  std::printf("XML tokenizer: %.0f MB/s\n", novel.document.size() / tokenize / 1e6);

  std::vector<double> stories, imports;
  std::size_t sections = 0;
  // Both readers take turns within a round, so a slow spell of the machine tends to affect both.
  // One timing per call keeps the single values for the median.
  for (int i = 0; i < 5; ++i) {
    stories.push_back(best_seconds(1, [&] { (void)marrowleaf::import::docx::read_docx_stories(bytes); }));
    imports.push_back(best_seconds(1, [&] {
      auto outcome = marrowleaf::import::import_docx(bytes);
      // Stays 0 when no import succeeds, which then shows in the printed section count.
      if (outcome) sections = outcome->book.sections.size();
    }));
  }
  double story_ms = median_ms(stories), import_ms = median_ms(imports);
  std::printf("read_docx_stories: median %.1f ms\nimport_docx: median %.1f ms (%zu sections)\n", story_ms, import_ms,
              sections);
  if (std::system("command -v pandoc >/dev/null 2>&1") != 0) {
    std::cout << "pandoc: not installed, no comparison\n";
    return 0;
  }
  std::vector<double> pandoc;
  for (int i = 0; i < 3; ++i) {
    pandoc.push_back(best_seconds(1, [&] {
      if (std::system(("pandoc -f docx -t json " + path + " -o /dev/null").c_str()) != 0) std::cerr << "pandoc failed\n";
    }));
  }
  double theirs = median_ms(pandoc);
  std::printf("pandoc -f docx -t json: median %.1f ms\n", theirs);
  // Below 1 means faster than pandoc: 50 ms against 500 ms prints 0.100.
  std::printf("stories: %.3f of pandoc's time (target <= 0.25); import: %.3f (target <= 0.5, aim <= 0.1)\n",
              story_ms / theirs, import_ms / theirs);
  return 0;
}
