// The metadata check: a title, an author, a valid language tag and valid ISBNs.
#include "typeset/preflight.h"

#include <algorithm>

#include "base/unicode.h"
#include "model/isbn.h"
#include "model/lang.h"

namespace marrowleaf::typeset {

// Findings come in a fixed order: title, author, language, print ISBN, e-book ISBN. Valid metadata
// gives an empty list.
std::vector<Finding> metadata_findings(const model::Metadata& metadata) {
  namespace uc = base::unicode;
  std::vector<Finding> out;
  auto blank = [](std::string_view s) { return uc::trim_white_space(s).empty(); };
  if (blank(metadata.title)) out.push_back(new_finding(Severity::Error, finding::MetadataMissing{"title"}));
  // An empty author list also satisfies all_of, so it is reported like a list of blank names. One
  // name that isn't blank is enough to pass.
  if (std::all_of(metadata.authors.begin(), metadata.authors.end(), blank)) {
    out.push_back(new_finding(Severity::Warning, finding::MetadataMissing{"author"}));
  }
  // A blank language is reported as missing only, never also as invalid.
  if (blank(metadata.lang)) {
    out.push_back(new_finding(Severity::Warning, finding::MetadataMissing{"language"}));
  } else if (!model::normalize_lang(uc::trim_white_space(metadata.lang))) {
    out.push_back(new_finding(Severity::Warning, finding::InvalidLanguage{std::string(uc::trim_white_space(metadata.lang))}));
  }
  // ISBNs are optional: an absent or blank one gives no finding. The trimmed text is both what is
  // checked and what the finding quotes.
  auto isbn = [&](const std::optional<std::string>& value, const char* field, Severity severity) {
    if (!value || blank(*value)) return;
    const std::string trimmed(uc::trim_white_space(*value));
    if (!model::normalize_isbn(trimmed)) out.push_back(new_finding(severity, finding::InvalidIsbn{field, trimmed}));
  };
  isbn(metadata.isbn_print, "isbn-print", Severity::Error);
  isbn(metadata.isbn_ebook, "isbn-ebook", Severity::Warning);
  return out;
}

}  // namespace marrowleaf::typeset
