// bench-json: MB/s of parsing, pretty and compact writing and hashing a generated 5 MB book.json,
// beside nlohmann::json on the same bytes in the same run (best of several rounds).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "base/siphash.h"
#include "book_sample.h"
#include "model/json_text.h"
#include "timing.h"

using namespace marrowleaf;
namespace json = marrowleaf::model::json;

namespace {

using marrowleaf::bench::best_seconds;

void row(const char* what, double bytes, double ours, double theirs) {
  double a = bytes / ours / 1e6;
  double b = bytes / theirs / 1e6;
  std::printf("%-16s %10.1f MB/s %10.1f MB/s %8.2fx\n", what, a, b, a / b);
}

}  // namespace

int main() {
  // Write the book.json and read it back, as the application does.
  const auto path = std::filesystem::temp_directory_path() / "marrowleaf-bench-book.json";
  {
    std::ofstream out(path, std::ios::binary);
    out << json::to_pretty(bench::sample_book(4900));
  }
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(path);

  auto parsed = json::parse(text);
  if (!parsed) {
    std::fprintf(stderr, "bench-json: %s\n", parsed.error().text().c_str());
    return 1;
  }
  const json::Value& book = *parsed;
  const nlohmann::json other = nlohmann::json::parse(text);
  const std::string compact = json::to_compact(book);
  const int rounds = 7;
  std::size_t sink = 0;  // keeps results alive

  std::printf("book.json: %.2f MB pretty, %.2f MB compact\n", text.size() / 1e6, compact.size() / 1e6);
  std::printf("%-16s %15s %15s %9s\n", "", "marrowleaf", "nlohmann", "ratio");
  double p1 = best_seconds(rounds, [&] { sink += json::parse(text)->as_object().size(); });
  double p2 = best_seconds(rounds, [&] { sink += nlohmann::json::parse(text).size(); });
  row("parse", static_cast<double>(text.size()), p1, p2);

  double w1 = best_seconds(rounds, [&] { sink += json::to_pretty(book).size(); });
  double w2 = best_seconds(rounds, [&] { sink += other.dump(2).size(); });
  row("pretty write", static_cast<double>(text.size()), w1, w2);

  double c1 = best_seconds(rounds, [&] { sink += json::to_compact(book).size(); });
  double c2 = best_seconds(rounds, [&] { sink += other.dump().size(); });
  row("compact write", static_cast<double>(compact.size()), c1, c2);

  // Ours streams the compact text into SipHash-1-3; nlohmann has to build the text first.
  double h1 = best_seconds(rounds, [&] {
    json::HashSink hash;
    {
      json::Writer w(hash, false);
      w.value(book);
    }
    sink += hash.finish();
  });
  double h2 = best_seconds(rounds, [&] { sink += base::siphash13(other.dump()); });
  row("hash (compact)", static_cast<double>(compact.size()), h1, h2);

  double s1 = best_seconds(rounds, [&] { sink += base::siphash13(compact); });
  std::printf("%-16s %10.1f MB/s\n", "siphash13 alone", compact.size() / s1 / 1e6);
  std::printf("(checksum %zu)\n", sink % 10);
  return 0;
}
