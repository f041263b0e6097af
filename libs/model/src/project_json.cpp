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

Result<Book, ProjectError> book_from_json(std::string_view text) {
  auto tree = json::parse(text);
  if (!tree.ok()) return err(ProjectError{ProjectError::Json{std::move(tree).error()}});
  auto checked = check_format_version(std::move(tree).value());
  if (!checked.ok()) return err(std::move(checked).error());
  auto book = read_book(*checked);
  if (!book.ok()) return err(ProjectError{ProjectError::Json{std::move(book).error()}});
  return std::move(book).value();
}

}  // namespace marrowleaf::model
