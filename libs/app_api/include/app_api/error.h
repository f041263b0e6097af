// The one error type of the service layer: its variants with their English messages, the wire
// codes the web interface receives beside the message, and the rules that classify I/O and
// project-file failures (opening and saving differ).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "app_api/op_error.h"
#include "base/io_error.h"
#include "import/warning.h"
#include "model/project.h"

namespace marrowleaf::app {

enum class ErrorCode : std::uint8_t {
  NoProject,
  NoPath,
  UnsupportedFile,
  NotFound,
  PermissionDenied,
  ReadFailed,
  WriteFailed,
  NotAProject,
  ProjectTooNew,
  ProjectDamaged,
  ProjectTooLarge,
  ManuscriptEmpty,
  NotDocx,
  NotUtf8,
  InvalidSettings,
  InvalidOp,
  NothingToUndo,
  NothingToRedo,
  NoSuchSection,
  PageNotCached,
  RenderFailed,
  CoverFormat,
  CoverTooLarge,
  NoCover,
  ImageFormat,
  ImageTooLarge,
  NoSuchImage,
  NoAutosave,
  UpdateCheckFailed,
  UpdateDownloadFailed,
  UpdateSignature,
  UpdateInstallFailed,
  Internal,
};

// "no-project", "not-found", …
std::string_view error_code_wire(ErrorCode code);
// "NoProject", "NotFound", … (the names log lines print).
std::string_view error_code_name(ErrorCode code);

struct AppError {
  struct NoProject { bool operator==(const NoProject&) const = default; };
  struct NoPath { bool operator==(const NoPath&) const = default; };
  struct UnsupportedFile { bool operator==(const UnsupportedFile&) const = default; };
  struct Open { model::ProjectError error; };
  struct Save { model::ProjectError error; };
  struct Read { base::IoError error; bool operator==(const Read&) const = default; };
  struct NotUtf8 { bool operator==(const NotUtf8&) const = default; };
  struct Import { import::ImportError error; bool operator==(const Import&) const = default; };
  struct InvalidSettings { std::string text; bool operator==(const InvalidSettings&) const = default; };
  struct InvalidOp {
    std::uint64_t index = 0;  // 0-based position of the failing operation in its batch
    OpError source;
    bool operator==(const InvalidOp&) const = default;
  };
  struct NothingToUndo { bool operator==(const NothingToUndo&) const = default; };
  struct NothingToRedo { bool operator==(const NothingToRedo&) const = default; };
  struct NoSuchSection { std::uint64_t id = 0; bool operator==(const NoSuchSection&) const = default; };
  struct PageNotCached { bool operator==(const PageNotCached&) const = default; };
  struct ReadImage { base::IoError error; bool operator==(const ReadImage&) const = default; };
  struct CoverFormat { std::string format; bool operator==(const CoverFormat&) const = default; };
  struct CoverTooLarge { std::uint64_t bytes = 0; bool operator==(const CoverTooLarge&) const = default; };
  struct NoCover { bool operator==(const NoCover&) const = default; };
  struct ImageFormat { std::string format; bool operator==(const ImageFormat&) const = default; };
  struct ImageTooLarge { std::uint64_t bytes = 0; bool operator==(const ImageTooLarge&) const = default; };
  struct NoSuchImage { std::string id; bool operator==(const NoSuchImage&) const = default; };
  struct Prefs { base::IoError error; bool operator==(const Prefs&) const = default; };
  struct Recent { base::IoError error; bool operator==(const Recent&) const = default; };
  struct NoAutosave { bool operator==(const NoAutosave&) const = default; };
  struct DeleteAutosave { base::IoError error; bool operator==(const DeleteAutosave&) const = default; };
  struct ReportWrite { base::IoError error; bool operator==(const ReportWrite&) const = default; };
  struct UpdateCheck { std::string text; bool operator==(const UpdateCheck&) const = default; };
  struct UpdateDownload { bool operator==(const UpdateDownload&) const = default; };
  struct UpdateSignature { bool operator==(const UpdateSignature&) const = default; };
  struct UpdateInstall { bool operator==(const UpdateInstall&) const = default; };
  struct Internal { std::string text; bool operator==(const Internal&) const = default; };

  using Variant =
      std::variant<NoProject, NoPath, UnsupportedFile, Open, Save, Read, NotUtf8, Import,
                   InvalidSettings, InvalidOp, NothingToUndo, NothingToRedo, NoSuchSection,
                   PageNotCached, ReadImage, CoverFormat, CoverTooLarge, NoCover, ImageFormat,
                   ImageTooLarge, NoSuchImage, Prefs, Recent, NoAutosave, DeleteAutosave, ReportWrite,
                   UpdateCheck, UpdateDownload, UpdateSignature, UpdateInstall, Internal>;
  Variant variant;

  template <typename V, typename = std::enable_if_t<std::is_constructible_v<Variant, V&&>>>
  AppError(V&& v) : variant(std::forward<V>(v)) {}

  template <typename T>
  bool is() const { return std::holds_alternative<T>(variant); }
  template <typename T>
  const T& as() const { return std::get<T>(variant); }

  static AppError internal(std::string text) { return Internal{std::move(text)}; }

  // The English message, a lower-case sentence without a final period.
  std::string message() const;
  ErrorCode code() const;
};

ErrorCode error_code(const AppError& error);
// NotFound for a missing file or folder, PermissionDenied for a refused permission, else the
// default (ReadFailed where the caller was reading, WriteFailed where it was writing).
ErrorCode io_error_code(const base::IoError& error, ErrorCode fallback);
// The project rule: opening passes ReadFailed, saving WriteFailed.
ErrorCode project_error_code(const model::ProjectError& error, ErrorCode fallback);

}  // namespace marrowleaf::app
