// bench-typeset-long: the dense novel (parts, epigraphs, footnotes, quotations, verse, lists,
// tables, scene breaks) at 15,000, 50,000 and 150,000 words, typeset with the print PDF, each
// run in a child process of its own so that its time and peak memory stand alone:
// - first: the first typesetting of the book (no page count assumed, automatic hyphenation);
// - again: the same book typeset once more from what the first run found (its page count and
//   the words it kept whole at page ends), as the job thread does;
// - bare: the engine alone compiling the first run's final sources from a plain in-memory
//   world, then writing the PDF (what the engine's own command line does);
// - true count: the book typeset with its real page count assumed, whose PDF must be the first
//   run's byte for byte (the first run starts from a predicted count, printed beside it).
// Prints each figure's range over the rounds (MLF_BENCH_ROUNDS, default 1) and the growth from
// 50,000 to 150,000 words. MLF_BENCH_WORDS=N runs one size only.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/siphash.h"
#include "dense_novel.h"
#include "plain_world.h"
#include "typeset/engine_base.h"
#include "typeset/theme.h"
#include "typeset/typeset.h"
#include "typeset/world.h"
#include "vellar_engine.h"

namespace {

using namespace marrowleaf;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Peak resident memory of this process in bytes (VmHWM).
double peak_bytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) * 1024;
  }
  return 0;
}

struct Figure {
  double seconds = 0, peak = 0;
  unsigned long long pages = 0, passes = 0;
  bool ok = false;
  unsigned long long pdf_hash = 0, predicted = 0;  // predicted: 0 for none
};

// Runs f in a child process; f prints "seconds peak pages passes" on the pipe it is given.
template <typename F>
Figure in_child(F&& f) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const Figure got = f();
    const std::string text = std::to_string(got.seconds) + " " + std::to_string(got.peak) + " " +
                             std::to_string(got.pages) + " " + std::to_string(got.passes) + " " +
                             (got.ok ? "1" : "0") + " " + std::to_string(got.pdf_hash) + " " +
                             std::to_string(got.predicted);
    (void)!write(fds[1], text.data(), text.size());
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Figure out;
  int ok = 0;
  std::istringstream in(text);
  in >> out.seconds >> out.peak >> out.pages >> out.passes >> ok >> out.pdf_hash >> out.predicted;
  out.ok = ok == 1 && WIFEXITED(status);
  return out;
}

std::string sources_file(std::size_t words) { return "/tmp/bench-typeset-long-" + std::to_string(getpid()) + "-" + std::to_string(words); }

// The first run's page-end words, one "letters context" line each.
void write_endings(const std::string& path, const std::vector<typeset::PageEndWord>& endings) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& e : endings) out << e.letters << ' ' << e.context << '\n';
}

std::vector<typeset::PageEndWord> read_endings(const std::string& path) {
  std::vector<typeset::PageEndWord> out;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    out.push_back({line.substr(space + 1), std::strtoull(line.c_str(), nullptr, 10)});
  }
  return out;
}

Figure typeset_run(const model::Book& book, const typeset::TypesetAssumption& assumed, const std::string* keep) {
  const typeset::EngineBase& base = typeset::engine_base();
  const auto start = Clock::now();
  auto out = typeset::typeset(base, book, {}, false, model::Retailer::Kdp, assumed, {});
  if (!out.ok()) {
    std::fprintf(stderr, "typeset failed:\n%s\n", typeset::render_log_text(out.error()).c_str());
    return {};
  }
  auto pdf = typeset::write_pdf(*out);
  Figure f;
  f.seconds = seconds_since(start);
  f.peak = peak_bytes();
  f.pages = out->document.page_count();
  f.passes = out->passes;
  f.ok = pdf.ok();
  if (pdf.ok()) f.pdf_hash = base::siphash13(*pdf);
  if (keep) {
    // After the figures: with the memo warm this costs little and does not count.
    f.predicted = typeset::predicted_page_count(base, book, {}, false, model::Retailer::Kdp).value_or(0);
    std::ofstream(*keep + ".main", std::ios::binary) << out->sources.main;
    std::ofstream(*keep + ".params", std::ios::binary) << out->sources.params;
    std::ofstream(*keep + ".theme", std::ios::binary) << out->sources.theme;
    write_endings(*keep + ".endings", out->protected_endings);
  }
  return f;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Figure bare_run(const std::string& keep) {
  const typeset::EngineBase& base = typeset::engine_base();
  bench::PlainWorld plain;
  plain.add_sources(slurp(keep + ".main"), slurp(keep + ".params"), slurp(keep + ".theme"));
  const auto start = Clock::now();
  VellarWorld world = plain.world();
  VellarDocument* doc = nullptr;
  VellarDiagnostics* diags = nullptr;
  Figure f;
  f.ok = vellar_compile(base.handle(), &world, &doc, &diags) == VELLAR_OK;
  if (doc) {
    VellarBytes pdf{};
    VellarDiagnostics* pdf_diags = nullptr;
    f.ok = f.ok && vellar_document_pdf(doc, &pdf, &pdf_diags) == VELLAR_OK;
    if (pdf.data) vellar_bytes_free(pdf);
    if (pdf_diags) vellar_diagnostics_free(pdf_diags);
    f.pages = vellar_document_page_count(doc);
  }
  f.seconds = seconds_since(start);
  f.peak = peak_bytes();
  f.passes = 1;
  if (doc) vellar_document_free(doc);
  if (diags) vellar_diagnostics_free(diags);
  return f;
}

struct Range {
  double low = 1e300, high = 0;
  void add(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  std::string seconds() const {
    char b[64];
    std::snprintf(b, sizeof b, low == high ? "%.2f s" : "%.2f-%.2f s", low, high);
    return b;
  }
  std::string gigabytes() const {
    char b[64];
    std::snprintf(b, sizeof b, low == high ? "%.2f GB" : "%.2f-%.2f GB", low / 1e9, high / 1e9);
    return b;
  }
};

}  // namespace

int main() {
  const char* rounds_env = std::getenv("MLF_BENCH_ROUNDS");
  const int rounds = rounds_env ? std::max(1, std::atoi(rounds_env)) : 1;
  std::vector<std::size_t> sizes = {15000, 50000, 150000};
  if (const char* only = std::getenv("MLF_BENCH_WORDS")) sizes = {static_cast<std::size_t>(std::atoll(only))};
  std::map<std::size_t, Range> first_time;
  std::printf("dense novel typeset with its PDF, %d round(s); each run in a fresh process\n", rounds);
  for (std::size_t words : sizes) {
    const model::Book book = bench::dense_novel(words);
    const std::string keep = sources_file(words);
    Range first, first_peak, again, again_peak, bare, bare_peak;
    unsigned long long pages = 0, passes = 0, again_passes = 0, predicted = 0, truth_passes = 0;
    bool failed = false, same_pdf = true;
    for (int r = 0; r < rounds; ++r) {
      const Figure a = in_child([&] { return typeset_run(book, {}, &keep); });
      const Figure b = in_child([&] {
        return typeset_run(book, {a.pages, read_endings(keep + ".endings"), nullptr}, nullptr);
      });
      const Figure c = in_child([&] { return bare_run(keep); });
      const Figure t = in_child([&] { return typeset_run(book, {a.pages, {}, nullptr}, nullptr); });
      failed = failed || !a.ok || !b.ok || !c.ok || !t.ok;
      same_pdf = same_pdf && a.pdf_hash == t.pdf_hash;
      predicted = a.predicted;
      truth_passes = t.passes;
      first.add(a.seconds);
      first_peak.add(a.peak);
      again.add(b.seconds);
      again_peak.add(b.peak);
      bare.add(c.seconds);
      bare_peak.add(c.peak);
      pages = a.pages;
      passes = a.passes;
      again_passes = b.passes;
    }
    for (const char* ext : {".main", ".params", ".theme", ".endings"}) std::remove((keep + ext).c_str());
    first_time[words] = first;
    std::printf("%7zu words, %llu pages (predicted %llu)%s\n", words, pages, predicted,
                failed ? "  (A RUN FAILED)" : "");
    std::printf("  first typesetting + PDF  %-14s peak %-14s (%llu passes)  %.2fx bare\n", first.seconds().c_str(),
                first_peak.gigabytes().c_str(), passes, first.low / bare.low);
    std::printf("  again, last run's finds  %-14s peak %-14s (%llu passes)  %.2fx bare\n", again.seconds().c_str(),
                again_peak.gigabytes().c_str(), again_passes, again.low / bare.low);
    std::printf("  bare engine + PDF        %-14s peak %-14s\n", bare.seconds().c_str(), bare_peak.gigabytes().c_str());
    std::printf("  true count assumed       %llu passes, PDF %s the first run's\n", truth_passes,
                same_pdf ? "byte for byte" : "DIFFERENT FROM");
  }
  if (first_time.count(50000) && first_time.count(150000)) {
    std::printf("growth 50,000 -> 150,000 words: %.2fx (target <= 3.3x)\n",
                first_time[150000].low / first_time[50000].low);
  }
  return 0;
}
