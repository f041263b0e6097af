// The project error's English messages.
#include "model/project.h"

#include <fmt/format.h>

namespace marrowleaf::model {

namespace {

// Inherits the call operator of each lambda it is built from, so std::visit picks the one whose
// parameter is the alternative held. An alternative that no lambda accepts stops the build.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the braces in message() deduce the lambdas' types, which have no names to write out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string ProjectError::message() const {
  return std::visit(
      Overloaded{
          [](const Json& e) {
            // The error is either a parse error, which renders its own text, or a plain string
            // from the book's reader or writer.
            if (const auto* parse = std::get_if<json::ParseError>(&e.error)) {
              return "invalid JSON: " + parse->text();
            }
            return "invalid JSON: " + std::get<std::string>(e.error);
          },
          [](const MissingVersion&) { return std::string("book.json has no valid format_version"); },
          [](const TooNew& e) {
            return fmt::format(
                "this project was saved by a newer Marrowleaf (format {}, this version reads up "
                "to {}). Update Marrowleaf to open it.",
                e.version, kCurrentFormatVersion);
          },
          [](const NotAProject&) {
            return std::string("this is not a Marrowleaf project (no book.json inside)");
          },
          [](const Zip& e) { return "the project file is damaged: " + e.error.text(); },
          [](const TooLarge& e) {
            // A nonzero unpacked changes what limit means: book_from_tree sets it to the text's
            // size and passes the memory budget of the value tree as limit. Otherwise limit counts
            // bytes of data.
            if (e.unpacked > 0) {
              // Rounds up, so 3,000,000 bytes show as 3 MiB and a single byte as 1. The sum would
              // wrap near UINT64_MAX, a limit book_from_tree never reports as TooLarge.
              auto mib = [](std::uint64_t bytes) { return (bytes + (1 << 20) - 1) >> 20; };
              return fmt::format(
                  "{} in the project would need more than {} MiB of memory to open, the most one of {} MiB "
                  "may take: it holds too many small records for its size",
                  e.name, mib(e.limit), mib(e.unpacked));
            }
            return fmt::format("{} in the project is larger than {} bytes", e.name, e.limit);
          },
          [](const InvalidAssetId& e) {
            return fmt::format("\"{}\" cannot be used as an image file name in a project", e.id);
          },
          [](const DuplicateAsset& e) {
            return fmt::format("two images in the project are both named \"{}\"", e.id);
          },
          [](const Io& e) { return e.error.text(); },
      },
      variant);
}

}  // namespace marrowleaf::model
