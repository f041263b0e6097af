// The book's compact JSON text for the searches that decide which pictures the book still names.
#include "book_text.h"

#include "model/book_json.h"
#include "model/json_text.h"

namespace marrowleaf::app {

std::optional<std::string> compact_book_text(const model::Book& book) {
  model::json::StringSink sink(4096);
  bool written = false;
  {
    model::json::Writer out(sink, false);
    written = model::write_book(out, book).ok();
  }
  if (!written) return std::nullopt;
  return sink.take();
}

std::size_t count_quoted(std::string_view text, std::string_view id) {
  std::string needle;
  needle.reserve(id.size() + 2);
  needle.push_back('"');
  needle.append(id);
  needle.push_back('"');
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

}  // namespace marrowleaf::app
