// The ZIP module's error descriptions, the texts that reach users inside project errors.
#include "base/zip.h"

#include <fmt/format.h>

namespace marrowleaf::base::zip {

// Takes the error by value and moves it in; text() reads nothing but io for this kind.
ZipError ZipError::io_error(IoError e) {
  ZipError z;
  z.kind = Kind::Io;
  z.io = std::move(e);
  return z;
}

// The detail is only the part after the prefix that text() adds: "Could not find EOCD" comes out
// as "invalid Zip archive: Could not find EOCD".
ZipError ZipError::invalid(std::string detail) {
  ZipError z;
  z.kind = Kind::Invalid;
  z.detail = std::move(detail);
  return z;
}

ZipError ZipError::unsupported(std::string detail) {
  ZipError z;
  z.kind = Kind::Unsupported;
  z.detail = std::move(detail);
  return z;
}

std::string ZipError::text() const {
  switch (kind) {
    case Kind::Io: return "i/o error: " + io.text();
    case Kind::Invalid: return "invalid Zip archive: " + detail;
    case Kind::Unsupported: return "unsupported Zip archive: " + detail;
    case Kind::FileNotFound: return "specified file not found in archive";
    case Kind::InvalidPassword: return "provided password is incorrect";
    case Kind::UnsupportedMethod: return fmt::format("compression method not supported: {}", method);
    // Shown without a prefix, so the detail must read as a whole message, as "Invalid checksum"
    // does.
    case Kind::Data: return detail;
    case Kind::TooLarge: return fmt::format("entry is larger than {} bytes", limit);
  }
  // Reached only when kind holds none of the values above, since each case returns.
  return detail;
}

}  // namespace marrowleaf::base::zip
