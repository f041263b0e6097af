// bench-peak-memory: the peak resident memory of the readers on large and hostile inputs made
// here (Word import and its anonymised copy, Markdown import and copy, opening a project), each
// run in a child process of its own (this program started again) and measured with wait4's
// rusage, beside the budget of 20 times the unpacked input plus 300 MB.
//
// bench-peak-memory [CASE...]   runs the cases named (all without names)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app_api/project.h"
#include "app_api/workspace.h"
#include "base/file_read.h"
#include "base/zip.h"
#include "import/docx.h"
#include "import/manuscript.h"
#include "import/report_copy.h"
#include "import/scrub.h"
#include "model/project.h"
#include "docx_package.h"
#include "novel.h"

namespace {

namespace zip = marrowleaf::base::zip;
using namespace marrowleaf;

constexpr double kMiB = 1024.0 * 1024.0;
// No child may take the machine: past this much address space its allocations fail.
constexpr rlim_t kChildAddressSpace = rlim_t{8} * 1024 * 1024 * 1024;
// Nor run forever: past this many seconds of processor time it is stopped.
constexpr rlim_t kChildSeconds = 300;

// The directory is made once, on the first call, and later calls return the same path. mkdtemp
// fills in the X's in place, so it needs the string's own writable buffer. A child gets its file's
// full path as an argument and does not call this.
std::string dir() {
  static const std::string d = [] {
    std::string t = "/tmp/bench-peak-memory-XXXXXX";
    if (mkdtemp(t.data()) == nullptr) std::abort();
    return t;
  }();
  return d;
}

// The temporary stream is flushed and closed at the end of the statement, so the stat that follows
// in run_case sees the whole file.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A novel's prose as Word paragraphs until the document part holds about `bytes`.
std::string prose_docx(std::size_t bytes) {
  bench::Prose prose;
  std::string body;
  std::size_t words = 0, chapter = 0;
  // The size is checked only between chapters, so the body runs past `bytes` by up to one chapter
  // of 40 paragraphs.
  while (body.size() < bytes) {
    body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Chapter " + std::to_string(++chapter) +
            "</w:t></w:r></w:p>";
    for (int p = 0; p < 40; ++p) {
      body += "<w:p>";
      // The number of sentences is drawn once, in the loop's initialiser. Drawn in the condition,
      // it would change at every pass.
      for (std::size_t s = 0, n = 2 + prose.below(6); s < n; ++s) {
        std::string sentence = prose.sentence(words);
        // Asterisks are blanked one for one, so no Markdown emphasis marks end up in the Word text
        // and the sentence keeps its length.
        for (char& c : sentence) {
          if (c == '*') c = ' ';
        }
        // Without xml:space="preserve" a Word reader may drop the space at the end of the run, and
        // neighbouring sentences would join.
        body += "<w:r><w:t xml:space=\"preserve\">" + sentence + " </w:t></w:r>";
      }
      body += "</w:p>";
    }
  }
  return bench::docx_package(body);
}

// The whole text in one paragraph of many runs.
std::string one_paragraph_docx(std::size_t bytes) {
  bench::Prose prose;
  std::size_t words = 0;
  // The second paragraph is left open here. Each sentence adds a run to it, and the closing tag
  // comes only with the call that packs the body.
  std::string body = "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Chapter 1</w:t></w:r></w:p><w:p>";
  while (body.size() < bytes) {
    std::string sentence = prose.sentence(words);
    for (char& c : sentence) {
      if (c == '*') c = ' ';
    }
    body += "<w:r><w:t xml:space=\"preserve\">" + sentence + " </w:t></w:r>";
  }
  return bench::docx_package(body + "</w:p>");
}

// One paragraph over and over: a small file that unpacks to `bytes` of text.
std::string repeated_docx(std::size_t bytes, const std::string& paragraph) {
  std::string body;
  // The loop stops at the first size that reaches `bytes`, so it overshoots by less than one
  // paragraph and the reserved space is enough. The paragraph must not be empty, or the body would
  // never grow to its target.
  body.reserve(bytes + paragraph.size());
  body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Chapter 1</w:t></w:r></w:p>";
  while (body.size() < bytes) body += paragraph;
  return bench::docx_package(body);
}

// The generator takes a number of words, so the result only comes near `bytes`: 20,000,000 asks
// for 3,333,333 words. The budget is not affected, because run_case measures the file that was
// really written.
std::string prose_markdown(std::size_t bytes) {
  std::string md;
  // About six bytes a word.
  md = bench::novel(bytes / 6);
  return md;
}

// Only whole units are appended, so a marker or table row is never cut in half and the result may
// be up to one unit minus a byte too long. `unit` must not be empty.
std::string repeated(std::string_view unit, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  return out;
}

// A project whose one chapter holds `paragraphs` one-word paragraphs: book.json written as text,
// compact (as no save writes it) or pretty (as a save does).
std::string paragraph_project(std::size_t paragraphs, bool pretty) {
  std::string book =
      "{\"format_version\":2,\"metadata\":{\"title\":\"Many\",\"authors\":[],\"lang\":\"en\"},\"sections\":[{\"kind\":"
      "\"chapter\",\"numbering\":{\"type\":\"auto\"},\"blocks\":[";
  // Only the blocks differ between the two forms; the text around them is compact in both. A
  // compact block takes 59 bytes and a pretty one 170, each followed by a comma except the last.
  const std::string block =
      pretty ? "\n        {\n          \"type\": \"paragraph\",\n          \"content\": [\n            {\n              "
               "\"type\": \"text\",\n              \"text\": \"a\"\n            }\n          ]\n        }"
             : "{\"type\":\"paragraph\",\"content\":[{\"type\":\"text\",\"text\":\"a\"}]}";
  // One byte per block is for its comma, and the 256 cover the fixed text before and after the
  // blocks, so the string does not grow again while it is filled.
  book.reserve(paragraphs * (block.size() + 1) + 256);
  for (std::size_t i = 0; i < paragraphs; ++i) {
    if (i > 0) book += ',';
    book += block;
  }
  book += "]}],\"style\":{\"theme\":\"classic\",\"trim\":{\"width_mm\":152.4,\"height_mm\":228.6},\"params\":{}}}";
  zip::StringOutput out;
  zip::Writer writer(out);
  if (!writer.add("meta.json", "{\"format_version\":2,\"created_with\":\"Marrowleaf 0.2.0\"}", zip::Method::Deflate)) {
    std::abort();
  }
  if (!writer.add("book.json", book, zip::Method::Deflate)) std::abort();
  if (!writer.finish()) std::abort();
  // A member of a local is not moved on return by itself. Without std::move the whole archive
  // would be copied.
  return std::move(out.bytes);
}

const std::string kChapterOne = "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Chapter 1</w:t></w:r></w:p>";

// One footnote of `words` words cited `citations` times from one paragraph.
std::string cited_note_docx(std::size_t words, std::size_t citations) {
  // Each word adds five bytes, so 5,000 words make a note of 25,000 bytes. Cited 10,000 times, it
  // would come to 250 MB of text if each citation held its own copy, while the references
  // themselves take only 42 bytes each.
  std::string note = "<w:footnote w:id=\"1\"><w:p><w:r><w:t>";
  for (std::size_t i = 0; i < words; ++i) note += "word ";
  note += "</w:t></w:r></w:p></w:footnote>";
  std::string body = kChapterOne + "<w:p><w:r><w:t>Cited</w:t></w:r>";
  for (std::size_t i = 0; i < citations; ++i) body += "<w:r><w:footnoteReference w:id=\"1\"/></w:r>";
  return bench::docx_package(body + "</w:p>", note);
}

// A table of `rows` rows of `columns` one-letter cells.
std::string wide_table_docx(std::size_t columns, std::size_t rows) {
  // The row is built once and appended `rows` times. With 10,000 columns and 3 rows the table has
  // 30,000 cells.
  std::string row = "<w:tr>";
  for (std::size_t c = 0; c < columns; ++c) row += "<w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc>";
  row += "</w:tr>";
  std::string body = kChapterOne + "<w:p><w:r><w:t>Before the table.</w:t></w:r></w:p><w:tbl><w:tblPr/>";
  for (std::size_t r = 0; r < rows; ++r) body += row;
  body += "</w:tbl><w:p><w:r><w:t>After the table.</w:t></w:r></w:p>";
  return bench::docx_package(body);
}

// A project whose picture entry is listed `listings` times over its one deflated stream of
// `picture` bytes; or, with `listings` 1 and `books` 2, one that holds book.json twice.
std::string shared_stream_project(std::size_t picture, std::size_t listings, std::size_t books = 1) {
  const std::string book =
      "{\"format_version\":2,\"metadata\":{\"title\":\"Shared\",\"authors\":[],\"lang\":\"en\"},\"sections\":[],"
      "\"style\":{\"theme\":\"classic\",\"trim\":{\"width_mm\":152.4,\"height_mm\":228.6},\"params\":{}}}";
  zip::StringOutput out;
  zip::Writer writer(out);
  for (std::size_t b = 0; b < books; ++b) {
    if (!writer.add("book.json", book, zip::Method::Deflate)) std::abort();
  }
  // The picture must be the last entry added, because the code below takes the last directory
  // record as its own. Its zero bytes deflate to a tiny fraction of their size.
  if (!writer.add("assets/p00", std::string(picture, '\0'), zip::Method::Deflate)) std::abort();
  if (!writer.finish()) std::abort();
  std::string bytes = std::move(out.bytes);
  // Zip stores its numbers with the low byte first, so this reads from the highest byte down, and
  // `put` writes them back in the same layout.
  auto le = [&](std::size_t at, int n) {
    std::size_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  auto put = [&](std::string& s, std::size_t at, std::size_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  // A zip's end record is 22 bytes when it has no comment, so it starts that far from the end. Its
  // entry total is at offset 10, the directory's size at 12 and the directory's start at 16.
  const std::size_t end = bytes.size() - 22;
  const std::size_t count = le(end + 10, 2), cd_size = le(end + 12, 4), cd_offset = le(end + 16, 4);
  const std::string last = bytes.substr(end - (46 + 10), 46 + 10);  // the picture's record: name of 10 bytes
  std::string extra;
  for (std::size_t i = 1; i < listings; ++i) {
    // Each copy keeps the sizes, checksum and local header offset of the original record, so all
    // listings lead to the same deflated stream.
    std::string record = last;
    // The name follows the 46 fixed bytes, and "assets/p" takes 8 of its 10, so the two digits are
    // replaced: listing 1 becomes p01 and listing 19 p19. The name's length is fixed, so
    // `listings` can be at most 100.
    record.replace(46 + 8, 2, (i < 10 ? "0" : "") + std::to_string(i));
    extra += record;
  }
  std::string tail = bytes.substr(end);
  // The end record holds the count twice, for this disk and for the whole archive, and both must
  // agree with the directory. One book and one picture listed 20 times give 2 + 20 - 1 = 21.
  put(tail, 8, count + listings - 1, 2);
  put(tail, 10, count + listings - 1, 2);
  put(tail, 12, cd_size + extra.size(), 4);
  // The extra records go behind the existing ones, so the directory still starts at the same
  // offset and that field stays as it was. With one listing nothing is added and the archive comes
  // out unchanged.
  return bytes.substr(0, cd_offset + cd_size) + extra + tail;
}

// The bytes a reader unpacks: a file's size, or the sum of an archive's entries.
std::uint64_t unpacked_size(const std::string& path) {
  // Markdown files do not open as an archive and fall through to the plain file size. For an
  // archive each listing counts in full, even where several share one stream.
  auto reader = zip::Reader::from_file(path);
  if (reader) {
    std::uint64_t total = 0;
    for (const auto& e : reader->entries()) total += e.size;
    return total;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::string read_whole(const std::string& path) {
  // The limit is 2 GiB. A failed read aborts the child, which the parent then reports as killed by
  // a signal.
  auto bytes = base::read_regular_file(path, std::size_t{1} << 31, base::Oversize::Refuse);
  if (!bytes) std::abort();
  return std::move(bytes.value());
}

// ---- What a child does ----

// Runs one operation on the file; the line it prints says how it ended.
int child(const std::string& operation, const std::string& path) {
  // A refusal still ends with status 0, since turning an input down is a valid result whose memory
  // counts too. Only an unknown operation returns 2.
  std::string outcome = "ok";
  if (operation == "import") {
    auto r = import::import_file(path);
    if (!r) outcome = "refused: " + import::manuscript_error_message(r.error());
  } else if (operation == "scramble") {
    // The input stays in memory while the copy is made, so it is part of the measured peak.
    std::string bytes = read_whole(path);
    if (import::manuscript_kind(path) == import::ManuscriptKind::Docx) {
      auto r = import::scramble_docx(bytes);
      if (!r) outcome = "refused: " + r.error().text();
    } else {
      auto r = import::scramble_markdown(bytes);
      if (!r) outcome = "refused: " + r.error();
    }
  } else if (operation == "report") {
    auto r = import::scramble_manuscript(path);
    if (!r) {
      outcome = "failed: " + import::manuscript_error_message(r.error());
    } else {
      // The result's type is used directly as an index, so these names must stay in the order of
      // the enum's values.
      const char* names[] = {"ready", "no-manuscript", "unreadable", "not-shown"};
      outcome = names[static_cast<int>(r->type)];
    }
  } else if (operation == "open") {
    app::Workspace workspace;
    auto r = app::load_project(workspace, path);
    if (!r) outcome = "refused: " + r.error().message();
  } else {
    return 2;
  }
  std::printf("%s\n", outcome.c_str());
  return 0;
}

// ---- The cases ----

struct Case {
  std::string name;
  std::string operation;
  // Cases with the same file name share one input, built by whichever runs first. They must
  // therefore have the same `make`; a different input needs a name of its own.
  std::string file;
  // Called only for a chosen case whose file does not exist yet, so listing the cases builds no
  // input.
  std::function<std::string()> make;
};

std::vector<Case> cases() {
  auto md_prose = [] { return prose_markdown(20'000'000); };
  auto docx_prose = [] { return prose_docx(20 * 1024 * 1024); };
  auto docx_repeat = [] {
    return repeated_docx(200'000'000,
                         "<w:p><w:r><w:t>The river ran quiet under a sky of slate, and she walked on without looking "
                         "back.</w:t></w:r></w:p>");
  };
  auto docx_short = [] { return repeated_docx(200'000'000, "<w:p><w:r><w:t>a</w:t></w:r></w:p>"); };
  auto docx_empty = [] { return repeated_docx(200'000'000, "<w:p/>"); };
  // The 100,000 is a size in bytes, not a number of runs: at 23 bytes a run, each paragraph holds
  // 4,348 of them.
  auto docx_runs = [] { return repeated_docx(200'000'000, "<w:p>" + repeated("<w:r><w:t>a</w:t></w:r>", 100'000) + "</w:p>"); };
  auto docx_one = [] { return one_paragraph_docx(20 * 1024 * 1024); };
  auto md_marks = [] { return repeated("[^", 10'000'000); };
  auto md_newlines = [] { return repeated("\n", 50'000'000); };
  auto md_letters = [] { return repeated("a\n\n", 30'000'000); };
  // With its comma a compact block is 60 bytes, so 3,000,000 of them make a book.json of about 180
  // MB.
  auto project = [] { return paragraph_project(3'000'000, false); };
  auto docx_cited = [] { return cited_note_docx(5'000, 10'000); };
  auto docx_cited_more = [] { return cited_note_docx(5'000, 200'000); };
  auto docx_wide = [] { return wide_table_docx(10'000, 3); };
  auto md_tall_table = [] { return "Title: T\n\n# C\n\n|a|b|\n|-|-|\n" + repeated("|1|2|\n", 20'000'000); };
  auto shared_stream = [] { return shared_stream_project(95'000'000, 20); };
  auto two_books = [] { return shared_stream_project(1'000, 1, 2); };
  // As many as a saved book.json within its 256 MiB holds.
  auto pretty_project = [] { return paragraph_project(1'500'000, true); };
  // At 171 bytes a block with its comma, the 1,500,000 blocks of the last case come to about 245
  // MiB.
  return {
      {"docx-import", "import", "prose.docx", docx_prose},
      {"docx-scramble", "scramble", "prose.docx", docx_prose},
      {"docx-report", "report", "prose.docx", docx_prose},
      {"docx-paragraph-import", "import", "paragraph.docx", docx_one},
      {"docx-paragraph-scramble", "scramble", "paragraph.docx", docx_one},
      {"docx-repeated-import", "import", "repeated.docx", docx_repeat},
      {"docx-repeated-scramble", "scramble", "repeated.docx", docx_repeat},
      {"docx-short-import", "import", "short.docx", docx_short},
      {"docx-short-scramble", "scramble", "short.docx", docx_short},
      {"docx-empty-import", "import", "empty.docx", docx_empty},
      {"docx-runs-import", "import", "runs.docx", docx_runs},
      {"docx-runs-scramble", "scramble", "runs.docx", docx_runs},
      {"md-import", "import", "prose.md", md_prose},
      {"md-scramble", "scramble", "prose.md", md_prose},
      {"md-report", "report", "prose.md", md_prose},
      {"md-marks-import", "import", "marks.md", md_marks},
      {"md-marks-scramble", "scramble", "marks.md", md_marks},
      {"md-newlines-import", "import", "newlines.md", md_newlines},
      {"md-newlines-scramble", "scramble", "newlines.md", md_newlines},
      {"md-letters-import", "import", "letters.md", md_letters},
      {"md-letters-scramble", "scramble", "letters.md", md_letters},
      {"docx-cited-note-import", "import", "cited.docx", docx_cited},
      {"docx-cited-note-scramble", "scramble", "cited.docx", docx_cited},
      {"docx-cited-more-import", "import", "cited-more.docx", docx_cited_more},
      {"docx-wide-table-import", "import", "wide.docx", docx_wide},
      {"md-tall-table-import", "import", "tall-table.md", md_tall_table},
      {"project-open", "open", "paragraphs.marrowleaf", project},
      {"project-shared-stream-open", "open", "shared-stream.marrowleaf", shared_stream},
      {"project-two-books-open", "open", "two-books.marrowleaf", two_books},
      {"project-open-saved", "open", "saved-paragraphs.marrowleaf", pretty_project},
  };
}

void run_case(const char* self, const Case& c) {
  const std::string path = dir() + "/" + c.file;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    write_file(path, c.make());
    if (::stat(path.c_str(), &st) != 0) std::abort();
  }
  const std::uint64_t unpacked = unpacked_size(path);
  // Shows the results so far before a child that may run for minutes.
  std::fflush(stdout);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::abort();
  // The clock starts after the input is made, so the time covers starting the child, its work and
  // its exit.
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    // Set after the fork, the limits leave the parent alone, and they stay in force across execl.
    for (auto [resource, value] : {std::pair{RLIMIT_AS, kChildAddressSpace}, std::pair{RLIMIT_CPU, kChildSeconds}}) {
      struct rlimit limit {value, value};
      setrlimit(resource, &limit);
    }
    // `self` is given twice, as the program to run and as its argv[0]. With the three arguments
    // after it argc is 4, which is what main looks for.
    execl(self, self, "--child", c.operation.c_str(), path.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; the parent then prints "exit 127". _exit skips the flush of
    // output buffers inherited from the parent.
    _exit(127);
  }
  // The parent must close its own writing end first. While it is open the pipe still has a writer,
  // and the read loop would never see the end.
  close(pipe_fds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  struct rusage usage {};
  // Waiting comes after the pipe is drained, so a child with much to say cannot block on a full
  // pipe. wait4 gives the usage of this one child, where RUSAGE_CHILDREN would give the largest
  // peak of all children so far.
  wait4(pid, &status, 0, &usage);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  while (!said.empty() && said.back() == '\n') said.pop_back();
  // A child that ended badly may have printed nothing or only part of its line, so the way it
  // ended replaces its text.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    said = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "exit " + std::to_string(WEXITSTATUS(status));
  }
  const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0 / kMiB;  // ru_maxrss is in KiB
  // An input of 200,000,000 bytes is 190.7 MiB unpacked, which allows 20 × 190.7 + 300, or about
  // 4,115 MiB.
  const double budget = 20.0 * static_cast<double>(unpacked) / kMiB + 300.0;
  std::printf("%-24s input %8.1f MiB unpacked (%7.1f MiB file)  peak %7.1f MiB  budget %7.1f MiB  %-4s  %6.2f s  %s\n",
              c.name.c_str(), static_cast<double>(unpacked) / kMiB, static_cast<double>(st.st_size) / kMiB, peak,
              budget, peak <= budget ? "ok" : "OVER", took.count(), said.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // This comes before the arguments are read as case names, so that a child does its one operation
  // and starts no cases itself.
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], argv[3]);
  std::vector<std::string> wanted(argv + 1, argv + argc);
  for (const Case& c : cases()) {
    // Without names every case is chosen. A name that matches no case selects nothing.
    bool chosen = wanted.empty();
    for (const std::string& w : wanted) chosen = chosen || w == c.name;
    if (chosen) run_case("/proc/self/exe", c);
  }
  std::string cleanup = "rm -rf '" + dir() + "'";
  // The exit status tells only whether the directory was removed; going over budget shows in the
  // printed lines.
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
