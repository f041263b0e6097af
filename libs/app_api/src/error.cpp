// Messages and wire codes of the service layer's errors.
#include "app_api/error.h"

#include <cerrno>
#include <charconv>

#include <fmt/format.h>

#include "overloaded.h"

namespace marrowleaf::app {
namespace {

// Gives each service error a code, two spellings of that code and an English sentence. An AppError
// holds one error kind in a variant; code() chooses by kind and passes wrapped file and project
// errors on to io_error_code and project_error_code, with a fallback for causes that have no code
// of their own. The table here then turns the code into its wire form or its name. message()
// visits the same variant separately, so a new error kind needs a case in both.
struct CodeNames {
  std::string_view wire;
  std::string_view name;
};

// Indexed by the numeric value of ErrorCode, so the rows must stand in the order of the
// enumerators: value 3 reads the fourth row, "not-found". A new code needs its row at the matching
// place, or the codes after it get the wrong texts.
constexpr CodeNames kCodes[] = {
    {"no-project", "NoProject"},
    {"no-path", "NoPath"},
    {"unsupported-file", "UnsupportedFile"},
    {"not-found", "NotFound"},
    {"permission-denied", "PermissionDenied"},
    {"read-failed", "ReadFailed"},
    {"write-failed", "WriteFailed"},
    {"not-a-project", "NotAProject"},
    {"project-too-new", "ProjectTooNew"},
    {"project-damaged", "ProjectDamaged"},
    {"project-too-large", "ProjectTooLarge"},
    {"manuscript-empty", "ManuscriptEmpty"},
    {"not-docx", "NotDocx"},
    {"not-utf8", "NotUtf8"},
    {"invalid-settings", "InvalidSettings"},
    {"invalid-op", "InvalidOp"},
    {"nothing-to-undo", "NothingToUndo"},
    {"nothing-to-redo", "NothingToRedo"},
    {"no-such-section", "NoSuchSection"},
    {"page-not-cached", "PageNotCached"},
    {"render-failed", "RenderFailed"},
    {"cover-format", "CoverFormat"},
    {"cover-too-large", "CoverTooLarge"},
    {"no-cover", "NoCover"},
    {"image-format", "ImageFormat"},
    {"image-too-large", "ImageTooLarge"},
    {"no-such-image", "NoSuchImage"},
    {"no-autosave", "NoAutosave"},
    {"update-check-failed", "UpdateCheckFailed"},
    {"update-download-failed", "UpdateDownloadFailed"},
    {"update-signature", "UpdateSignature"},
    {"update-install-failed", "UpdateInstallFailed"},
    {"internal", "Internal"},
};

// The byte count in millions with the given number of decimals (classic rounding of the
// shortest exact value, whatever the process locale is).
std::string megabytes(std::uint64_t bytes, int decimals) {
  // Room to spare: the largest 64-bit byte count has 14 digits before the point once it is in
  // millions, and the callers ask for at most one decimal.
  char buffer[64];
  // Decimal megabytes, so a file of 4,194,304 bytes shows as 4.2 with one decimal. Dividing as
  // integers would lose the fraction.
  const double mb = static_cast<double>(bytes) / 1'000'000.0;
  auto r = std::to_chars(buffer, buffer + sizeof buffer, mb, std::chars_format::fixed, decimals);
  // to_chars writes no terminating zero, so the end of the text comes from the pointer it returns.
  return std::string(buffer, r.ptr);
}

}  // namespace

// Both views point at string literals in the table, so they stay valid for the whole run of the
// program.
std::string_view error_code_wire(ErrorCode code) { return kCodes[static_cast<std::size_t>(code)].wire; }
std::string_view error_code_name(ErrorCode code) { return kCodes[static_cast<std::size_t>(code)].name; }

// Tells apart the two causes that have codes of their own, a missing file and a denied permission.
// Another errno value says only that the operation failed, so the caller's fallback names it: a
// full disk during a save becomes WriteFailed.
ErrorCode io_error_code(const base::IoError& error, ErrorCode fallback) {
  if (error.code == ENOENT) return ErrorCode::NotFound;
  if (error.code == EACCES || error.code == EPERM) return ErrorCode::PermissionDenied;
  return fallback;
}

// Maps one error type for both opening and saving, since the same cause can mean different things.
// Broken JSON is ProjectDamaged on opening but Internal on saving, while kinds such as TooLarge
// give the same code either way.
ErrorCode project_error_code(const model::ProjectError& error, ErrorCode fallback) {
  // The fallback also tells the direction: WriteFailed means saving, and any other value counts as
  // opening.
  const bool opening = fallback != ErrorCode::WriteFailed;
  using E = model::ProjectError;
  // There is no catch-all case, so a new alternative in the variant won't compile until it has a
  // line here.
  return std::visit(
      Overloaded{
          [&](const E::Json&) { return opening ? ErrorCode::ProjectDamaged : ErrorCode::Internal; },
          [&](const E::MissingVersion&) { return opening ? ErrorCode::ProjectDamaged : ErrorCode::Internal; },
          [](const E::TooNew&) { return ErrorCode::ProjectTooNew; },
          [](const E::NotAProject&) { return ErrorCode::NotAProject; },
          [&](const E::Zip& z) {
            // An archive error can wrap a file error. That one is sorted by its errno, so a
            // project file that doesn't exist gives NotFound and not ProjectDamaged.
            if (z.error.kind == base::zip::ZipError::Kind::Io) return io_error_code(z.error.io, fallback);
            // The remaining archive errors concern the contents: on opening the file is at fault,
            // on saving the write has failed.
            return opening ? ErrorCode::ProjectDamaged : ErrorCode::WriteFailed;
          },
          [](const E::TooLarge&) { return ErrorCode::ProjectTooLarge; },
          [](const E::InvalidAssetId&) { return ErrorCode::Internal; },
          [](const E::DuplicateAsset&) { return ErrorCode::Internal; },
          [&](const E::Io& io) { return io_error_code(io.error, fallback); },
      },
      error.variant);
}

ErrorCode error_code(const AppError& error) { return error.code(); }

// Kinds that wrap a file error pass a fallback that fits the operation: ReadFailed for manuscripts
// and images, WriteFailed for preferences, the recent list, reports and deleting an autosave.
// Their result can therefore be NotFound or PermissionDenied as well.
ErrorCode AppError::code() const {
  using A = AppError;
  using C = ErrorCode;
  return std::visit(
      Overloaded{
          [](const A::NoProject&) { return C::NoProject; },
          [](const A::NoPath&) { return C::NoPath; },
          [](const A::UnsupportedFile&) { return C::UnsupportedFile; },
          [](const A::Open& e) { return project_error_code(e.error, C::ReadFailed); },
          [](const A::Save& e) { return project_error_code(e.error, C::WriteFailed); },
          [](const A::Read& e) { return io_error_code(e.error, C::ReadFailed); },
          [](const A::NotUtf8&) { return C::NotUtf8; },
          [](const A::Import& e) {
            switch (e.error.kind) {
              case import::ImportError::Kind::Empty: return C::ManuscriptEmpty;
              // As a file past the size limit is: it cannot be read.
              case import::ImportError::Kind::TooLarge: return C::ReadFailed;
              // Leaves the switch for the shared return below, which also gives every path through
              // this lambda a value.
              case import::ImportError::Kind::NotDocx: break;
            }
            return C::NotDocx;
          },
          [](const A::InvalidSettings&) { return C::InvalidSettings; },
          [](const A::InvalidOp&) { return C::InvalidOp; },
          [](const A::NothingToUndo&) { return C::NothingToUndo; },
          [](const A::NothingToRedo&) { return C::NothingToRedo; },
          [](const A::NoSuchSection&) { return C::NoSuchSection; },
          [](const A::PageNotCached&) { return C::PageNotCached; },
          [](const A::ReadImage& e) { return io_error_code(e.error, C::ReadFailed); },
          [](const A::CoverFormat&) { return C::CoverFormat; },
          [](const A::CoverTooLarge&) { return C::CoverTooLarge; },
          [](const A::NoCover&) { return C::NoCover; },
          [](const A::ImageFormat&) { return C::ImageFormat; },
          [](const A::ImageTooLarge&) { return C::ImageTooLarge; },
          [](const A::NoSuchImage&) { return C::NoSuchImage; },
          [](const A::Prefs& e) { return io_error_code(e.error, C::WriteFailed); },
          [](const A::Recent& e) { return io_error_code(e.error, C::WriteFailed); },
          [](const A::NoAutosave&) { return C::NoAutosave; },
          [](const A::DeleteAutosave& e) { return io_error_code(e.error, C::WriteFailed); },
          [](const A::ReportWrite& e) { return io_error_code(e.error, C::WriteFailed); },
          [](const A::UpdateCheck&) { return C::UpdateCheckFailed; },
          [](const A::UpdateDownload&) { return C::UpdateDownloadFailed; },
          [](const A::UpdateSignature&) { return C::UpdateSignature; },
          [](const A::UpdateInstall&) { return C::UpdateInstallFailed; },
          [](const A::Internal&) { return C::Internal; },
      },
      variant);
}

// Errors that wrap another one put a fixed phrase in front of its text, so the reader learns both
// what was attempted and why it failed.
std::string AppError::message() const {
  using A = AppError;
  // std::visit needs the same return type from every case. Those that return a bare literal
  // therefore name std::string, where the type would otherwise be a character pointer.
  return std::visit(
      Overloaded{
          [](const A::NoProject&) -> std::string { return "no project is open"; },
          [](const A::NoPath&) -> std::string {
            return "the project has not been saved yet, so there is no file to save it to";
          },
          [](const A::UnsupportedFile&) -> std::string {
            return "Marrowleaf imports Word documents (.docx) and Markdown files (.md); this is neither";
          },
          [](const A::Open& e) { return "could not open the project: " + e.error.message(); },
          [](const A::Save& e) { return "could not save the project: " + e.error.message(); },
          [](const A::Read& e) { return "could not read the manuscript: " + e.error.text(); },
          [](const A::NotUtf8&) -> std::string {
            return "the Markdown file is not UTF-8 text; save it as UTF-8 and import it again";
          },
          [](const A::Import& e) { return "could not import the manuscript: " + import::import_error_message(e.error); },
          [](const A::InvalidSettings& e) { return "invalid settings: " + e.text; },
          [](const A::InvalidOp& e) {
            // The index counts from zero and the message from one: index 0 reads as "change 1".
            return fmt::format("change {} of the book could not be made: {}", e.index + 1, e.source.text());
          },
          [](const A::NothingToUndo&) -> std::string { return "there is nothing to undo"; },
          [](const A::NothingToRedo&) -> std::string { return "there is nothing to redo"; },
          [](const A::NoSuchSection& e) { return fmt::format("there is no section {}", e.id); },
          [](const A::PageNotCached&) -> std::string {
            return "the page is not in the preview cache; ask for a preview of it";
          },
          [](const A::ReadImage& e) { return "could not read the image: " + e.error.text(); },
          [](const A::CoverFormat& e) {
            return fmt::format("an e-book cover must be a JPEG or PNG image; this one is in {} format", e.format);
          },
          [](const A::CoverTooLarge& e) {
            // One decimal keeps the message sensible close to the limit: 4,300,000 bytes read as
            // 4.3 MB, where whole numbers would say that 4 MB is more than 4 MB.
            return fmt::format(
                "the image is {} MB, and an e-book cover may be at most 4 MB; save it as a JPEG of "
                "quality 80\u201390",
                megabytes(e.bytes, 1));
          },
          [](const A::NoCover&) -> std::string { return "the book has no cover image"; },
          [](const A::ImageFormat& e) {
            return fmt::format(
                "a picture must be a JPEG, PNG, GIF, WebP or SVG image; this one is in {} format", e.format);
          },
          [](const A::ImageTooLarge& e) {
            // Whole megabytes here: 120,400,000 bytes read as 120 MB.
            return fmt::format("the image is {} MB, and a picture may be at most 104 MB", megabytes(e.bytes, 0));
          },
          [](const A::NoSuchImage& e) { return fmt::format("the project has no image `{}`", e.id); },
          [](const A::Prefs& e) { return "could not save the preferences: " + e.error.text(); },
          [](const A::Recent& e) { return "could not save the list of recent projects: " + e.error.text(); },
          [](const A::NoAutosave&) -> std::string { return "there is no autosaved copy of this book"; },
          [](const A::DeleteAutosave& e) { return "could not delete the autosaved copy: " + e.error.text(); },
          [](const A::ReportWrite& e) {
            return "could not write the files for the problem report: " + e.error.text();
          },
          [](const A::UpdateCheck& e) { return "could not check for updates: " + e.text; },
          [](const A::UpdateDownload&) -> std::string { return "the update could not be downloaded"; },
          [](const A::UpdateSignature&) -> std::string {
            return "the update did not pass the signature check; nothing was installed";
          },
          [](const A::UpdateInstall&) -> std::string { return "the update could not be installed"; },
          [](const A::Internal& e) { return "internal error, please report this problem: " + e.text; },
      },
      variant);
}

}  // namespace marrowleaf::app
