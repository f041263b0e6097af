// bench-records: MB/s of reading a generated 5 MB book.json's value tree into the book records
// and of writing the records as pretty and compact text (best of several rounds).
#include <chrono>
#include <cstdio>
#include <string>

#include "book_sample.h"
#include "model/book_json.h"
#include "model/json_text.h"
#include "timing.h"

using namespace marrowleaf;
namespace json = marrowleaf::model::json;

namespace {

using marrowleaf::bench::best_seconds;

std::string write(const model::Book& book, bool pretty) {
  json::StringSink sink;
  {
    json::Writer w(sink, pretty);
    if (!model::write_book(w, book)) return {};
  }
  return sink.take();
}

}  // namespace

int main() {
  json::Value tree = bench::sample_book(4900);
  // The JSON layer's sample names the language "language"; the book record calls it "lang".
  auto& metadata = tree.as_object()["metadata"].as_object();
  if (!metadata.contains("lang")) metadata.emplace("lang", "en");
  auto book = model::read_book(tree);
  if (!book) {
    std::fprintf(stderr, "bench-records: %s\n", book.error().c_str());
    return 1;
  }
  const double bytes = static_cast<double>(write(*book, false).size());
  const double read = best_seconds(5, [&] { (void)model::read_book(tree); });
  const double pretty = best_seconds(5, [&] { (void)write(*book, true); });
  const double compact = best_seconds(5, [&] { (void)write(*book, false); });
  std::printf("compact size     %10.0f bytes\n", bytes);
  std::printf("read records     %10.1f MB/s\n", bytes / read / 1e6);
  std::printf("write pretty     %10.1f MB/s\n", bytes / pretty / 1e6);
  std::printf("write compact    %10.1f MB/s\n", bytes / compact / 1e6);
  return 0;
}
