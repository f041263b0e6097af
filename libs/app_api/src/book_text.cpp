// The book's compact JSON text for the searches that decide which pictures the book still names.
#include "book_text.h"

#include <unordered_map>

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

std::vector<bool> quoted_ids(std::string_view text, const std::vector<model::Asset>& pictures) {
  std::unordered_map<std::string_view, std::vector<std::size_t>> wanted;
  for (std::size_t i = 0; i < pictures.size(); ++i) wanted[pictures[i].id].push_back(i);
  std::vector<bool> found(pictures.size(), false);
  // Every occurrence of "id" is a quote followed by the id and the next quote, so looking at
  // the text between each quote and the next one finds them all.
  for (std::size_t open = text.find('"'); open != std::string_view::npos;) {
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) break;
    if (auto it = wanted.find(text.substr(open + 1, close - open - 1)); it != wanted.end())
      for (std::size_t i : it->second) found[i] = true;
    open = close;
  }
  return found;
}

}  // namespace marrowleaf::app
