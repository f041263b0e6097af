// bench-scramble: times scramble_markdown against read_markdown and scramble_docx against
// import_docx on a generated 150,000-word novel (the Word document is made from the same text,
// one paragraph per Markdown line), and the whole problem-report attachment of each against one
// import. There is no outside program to compare with; the ratios are the measure.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "base/zip.h"
#include "import/docx.h"
#include "import/manuscript.h"
#include "import/report_copy.h"
#include "import/scrub.h"
#include "docx_package.h"
#include "novel.h"
#include "timing.h"

namespace {

using marrowleaf::bench::best_seconds;

// Times scrambling one novel against importing it, as Markdown and as a Word document, and then
// the whole attachment made from files on disk. docx_of derives the Word body from the Markdown
// line by line, using xml_escaped so that the text cannot break the markup. The import times
// measured first are used again as the yardstick for the attachments, so the last loop must follow
// them.
std::string xml_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Blank lines and "---" lines make no paragraph. A line such as "# One" becomes a Heading1
// paragraph holding "One"; any other line is kept whole as a plain paragraph.
std::string docx_of(const std::string& md) {
  std::string body;
  std::size_t at = 0;
  while (at < md.size()) {
    std::size_t lf = md.find('\n', at);
    // A last line without a newline ends at md.size(); at then becomes one past the size, which
    // ends the loop.
    if (lf == std::string::npos) lf = md.size();
    std::string line = md.substr(at, lf - at);
    // Moving on before the skip below matters, since continue would otherwise meet the same line
    // forever.
    at = lf + 1;
    if (line.empty() || line == "---") continue;
    std::string style;
    if (line.starts_with("# ")) {
      style = "<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>";
      line = line.substr(2);
    }
    body += "<w:p>" + style + "<w:r><w:t xml:space=\"preserve\">" + xml_escaped(line) + "</w:t></w:r></w:p>";
  }
  return marrowleaf::bench::docx_package(body);
}

// Times come in as seconds and are printed as milliseconds: 0.030 against 0.040 gives 30.0 ms,
// 40.0 ms and ratio 0.75. The target is only printed; missing it does not change the exit status.
void report(const char* what, double ours, const char* against, double theirs, double target) {
  std::printf("%s: %.1f ms; %s: %.1f ms; ratio %.2f (target <= %.1f)\n", what, ours * 1000, against,
              theirs * 1000, ours / theirs, target);
}

}  // namespace

int main() {
  using namespace marrowleaf::import;
  const std::string md = marrowleaf::bench::novel(150'000);
  const std::string docx = docx_of(md);
  const std::string md_path = "/tmp/bench-scramble.md";
  const std::string docx_path = "/tmp/bench-scramble.docx";
  // Both files must be written out before the last loop, which hands scramble_manuscript their
  // paths rather than their contents.
  std::ofstream(md_path, std::ios::binary) << md;
  std::ofstream(docx_path, std::ios::binary) << docx;
  std::cout << "manuscripts: " << md.size() << " bytes of Markdown, " << docx.size() << " bytes of .docx\n";

  PictureLoader none;
  double read = best_seconds(5, [&] { (void)read_markdown(md, none); });
  double scramble = best_seconds(5, [&] { (void)scramble_markdown(md); });
  report("scramble_markdown", scramble, "read_markdown", read, 1.0);
  double imported = best_seconds(3, [&] { (void)import_docx(docx); });
  double scrambled = best_seconds(3, [&] { (void)scramble_docx(docx); });
  report("scramble_docx", scrambled, "import_docx", imported, 1.0);

  for (const auto& [path, one_import] : {std::pair{md_path, read}, std::pair{docx_path, imported}}) {
    ReportAttachment::Type type = ReportAttachment::Type::NoManuscript;
    double whole = best_seconds(3, [&] {
      auto a = scramble_manuscript(path);
      // An error counts as NoManuscript, so it shows as "not ready" beside the time instead of
      // stopping the benchmark; the last of the three runs decides.
      type = a ? a->type : ReportAttachment::Type::NoManuscript;
    });
    std::printf("(%s)\n", type == ReportAttachment::Type::Ready ? "ready" : "not ready");
    report(("scramble_manuscript " + path).c_str(), whole, "one import", one_import, 3.0);
  }
  return 0;
}
