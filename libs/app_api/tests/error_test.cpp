// Application errors: messages and wire codes, the I/O rule and the project rule (opening and
// saving classify the same failure differently), and the edit operation texts.
#include "app_api/error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace marrowleaf::app {
namespace {

using base::IoError;
using model::ProjectError;
namespace zip = base::zip;

// One row of the table: an error, the sentence it should give and its wire code. An empty message
// means that the text is not compared, while the wire code is checked for every row.
struct MessageCase {
  AppError error;
  std::string message;
  // A view is enough here because the rows are filled from string literals, which live as long as
  // the program.
  std::string_view wire;
};

// Checks two separate paths from one error: message() builds the text, and error_code() followed
// by error_code_wire() gives the code.
TEST(AppError, MessagesAndCodes) {
  // The same ProjectError appears under both Open and Save because the wrapper decides the code:
  // bad JSON is project-damaged when opening but internal when saving, and an invalid Zip is
  // project-damaged when opening but write-failed when saving. Sizes are printed in decimal
  // megabytes, so 4'500'000 bytes read 4.5 MB. InvalidOp counts from 0 but its text counts from 1,
  // so index 0 reads "change 1".
  const std::vector<MessageCase> cases = {
      {AppError::NoProject{}, "no project is open", "no-project"},
      {AppError::Prefs{IoError::from_errno(EACCES)},
       "could not save the preferences: Permission denied (os error 13)", "permission-denied"},
      {AppError::Prefs{IoError::from_errno(ENOSPC)},
       "could not save the preferences: No space left on device (os error 28)", "write-failed"},
      {AppError::Recent{IoError::from_errno(EROFS)},
       "could not save the list of recent projects: Read-only file system (os error 30)", "write-failed"},
      {AppError::Read{IoError::from_errno(ENOENT)},
       "could not read the manuscript: No such file or directory (os error 2)", "not-found"},
      {AppError::Read{IoError::from_errno(EIO)}, "could not read the manuscript: Input/output error (os error 5)",
       "read-failed"},
      {AppError::CoverTooLarge{4'500'000},
       "the image is 4.5 MB, and an e-book cover may be at most 4 MB; save it as a JPEG of quality 80\u201390",
       "cover-too-large"},
      {AppError::ImageTooLarge{150'000'000}, "the image is 150 MB, and a picture may be at most 104 MB",
       "image-too-large"},
      {AppError::InvalidOp{0, OpError::NoSection{3}}, "change 1 of the book could not be made: there is no section 3",
       "invalid-op"},
      {AppError::Import{import::ImportError::empty()}, "could not import the manuscript: the file is empty",
       "manuscript-empty"},
      {AppError::Import{import::ImportError::not_docx("no document part")},
       "could not import the manuscript: this is not a Word document (.docx): no document part", "not-docx"},
      {AppError::Internal{"x"}, "internal error, please report this problem: x", "internal"},
      {AppError::Open{ProjectError{ProjectError::Json{std::string("missing field `title`")}}},
       "could not open the project: invalid JSON: missing field `title`", "project-damaged"},
      {AppError::Save{ProjectError{ProjectError::Json{std::string("missing field `title`")}}},
       "could not save the project: invalid JSON: missing field `title`", "internal"},
      {AppError::Open{ProjectError{ProjectError::Zip{zip::ZipError::invalid("no end record")}}},
       "could not open the project: the project file is damaged: invalid Zip archive: no end record",
       "project-damaged"},
      {AppError::Save{ProjectError{ProjectError::Zip{zip::ZipError::invalid("no end record")}}},
       "could not save the project: the project file is damaged: invalid Zip archive: no end record",
       "write-failed"},
      {AppError::Save{ProjectError{ProjectError::Zip{zip::ZipError::io_error(IoError::from_errno(EACCES))}}},
       "", "permission-denied"},
      {AppError::Open{ProjectError{ProjectError::Io{IoError::from_errno(ENOENT)}}}, "", "not-found"},
      {AppError::Save{ProjectError{ProjectError::Io{IoError::from_errno(ENOSPC)}}}, "", "write-failed"},
      {AppError::Open{ProjectError{ProjectError::TooNew{3}}}, "", "project-too-new"},
      {AppError::Save{ProjectError{ProjectError::DuplicateAsset{"a.png"}}}, "", "internal"},
  };
  for (const auto& c : cases) {
    // Rows without a message are there for their classification; comparing their text with an
    // empty string would fail.
    if (!c.message.empty()) {
      EXPECT_EQ(c.error.message(), c.message);
    }
    // The error's own text is added to a failure, since a wrong wire code alone would not tell
    // which row it came from.
    EXPECT_EQ(error_code_wire(error_code(c.error)), c.wire) << c.error.message();
  }
}

// The name keeps the spelling of the enumerator and the wire form is lower case with hyphens, so
// the two strings must be kept apart even where they differ by one capital, as Internal does.
TEST(AppError, CodeNames) {
  EXPECT_EQ(error_code_name(ErrorCode::NoProject), "NoProject");
  EXPECT_EQ(error_code_wire(ErrorCode::UpdateInstallFailed), "update-install-failed");
  EXPECT_EQ(error_code_name(ErrorCode::Internal), "Internal");
  EXPECT_EQ(error_code_wire(ErrorCode::Internal), "internal");
}

TEST(OpError, Texts) {
  // Section 1, block 4. The texts print both numbers as they are, without adding one as the change
  // number of InvalidOp does.
  const BlockRef at{1, 4};
  // NoCell takes the row before the cell, but its sentence names the cell first: {at, 2, 5} reads
  // "no cell 5 in row 2". Different numbers in every place make a swapped pair show up.
  const std::vector<std::pair<OpError, std::string>> cases = {
      {OpError::NoCell{at, 2, 5}, "the table at block 4 of section 1 has no cell 5 in row 2"},
      {OpError::NotText{at}, "block 4 of section 1 is not a paragraph or heading"},
      {OpError::NoBlock{at}, "section 1 has no block 4"},
      {OpError::SplitAtEdge{at}, "section 1 cannot be split before block 4: both parts need a block"},
      {OpError::NoChild{at, 7}, "block 4 of section 1 is not a quote or verse with text at 7"},
      {OpError::BadImageWidth{120}, "a picture is 10\u2013100 % of the text width, not 120 %"},
      {OpError::BadHeadingLevel{0}, "a sub-heading's level is 1 to 3, not 0"},
      {OpError::NothingToMerge{2}, "section 2 is the last; there is nothing to merge it with"},
      {OpError::BookOnlyDesign{"trim"}, "`trim` is set for the whole book only, not per chapter or kind"},
      {OpError::NoKind{"chapter"}, "there is no kind of section `chapter`"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(e.text(), text);
  // debug() spells out the variant with its field names and the nested block reference, which
  // text() turns into a sentence. The wrapping OpError is written out because debug() is called on
  // it and not on the variant.
  EXPECT_EQ(OpError(OpError::NoCell{at, 2, 5}).debug(),
            "NoCell { at: BlockRef { section: 1, block: 4 }, row: 2, cell: 5 }");
}

}  // namespace
}  // namespace marrowleaf::app
