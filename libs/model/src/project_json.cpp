// book.json: the pretty text of the book, and reading it back with the format-version check
// made on the value tree before any record is read.
#include "model/project.h"

#include "model/book_json.h"

namespace marrowleaf::model {

Result<std::string, ProjectError> book_to_json(const Book& book) {
  json::StringSink sink(128);
  {
    json::Writer writer(sink, /*pretty=*/true);
    auto written = write_book(writer, book);
    if (!written.ok()) return err(ProjectError{ProjectError::Json{std::move(written).error()}});
  }
  return sink.take();
}

Result<json::Value, ProjectError> check_format_version(json::Value tree) {
  const json::Value* version = tree.find("format_version");
  if (version == nullptr || !version->is_unsigned() || version->as_unsigned() == 0) {
    return err(ProjectError{ProjectError::MissingVersion{}});
  }
  const std::uint64_t found = version->as_unsigned();
  if (found > kCurrentFormatVersion) return err(ProjectError{ProjectError::TooNew{found}});
  tree.as_object().insert_or_assign("format_version",
                                    json::Value(std::uint64_t{kCurrentFormatVersion}));
  return tree;
}

namespace {

Result<Book, ProjectError> book_from_tree(std::string_view text, std::uint64_t memory_limit) {
  auto tree = json::parse(text, memory_limit);
  if (!tree.ok()) {
    if (memory_limit != UINT64_MAX && tree.error().message == json::kTreeTooLarge) {
      return err(ProjectError{ProjectError::TooLarge{"book.json", memory_limit, text.size()}});
    }
    return err(ProjectError{ProjectError::Json{std::move(tree).error()}});
  }
  auto checked = check_format_version(std::move(tree).value());
  if (!checked.ok()) return err(std::move(checked).error());
  auto book = read_book(*checked);
  if (!book.ok()) return err(ProjectError{ProjectError::Json{std::move(book).error()}});
  return std::move(book).value();
}

}  // namespace

// The tree, and the book read from it (which keeps the keys it does not know as copies of
// their trees), are both alive at the end: each may take up to nine times the text, which
// with the text itself stays within twenty times it.
std::uint64_t book_tree_budget(std::uint64_t bytes, std::uint64_t fixed) { return bytes * 9 + fixed; }

Result<Book, ProjectError> book_from_json(std::string_view text) { return book_from_tree(text, UINT64_MAX); }

Result<Book, ProjectError> book_from_json(std::string_view text, std::uint64_t tree_budget) {
  return book_from_tree(text, tree_budget);
}

}  // namespace marrowleaf::model
