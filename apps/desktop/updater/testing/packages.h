// Test packages made at test time: tar archives written with libarchive, key pairs and
// signatures made by the minisign program, and scratch folders that remove themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowleaf::testing {

struct TarEntry {
  enum class Type { File, Directory, SymLink, HardLink, Fifo };
  std::string name;
  Type type = Type::File;
  std::string content;  // File: the bytes; SymLink, HardLink: the target
  unsigned mode = 0644;
};

std::string make_tar(const std::vector<TarEntry>& entries, bool gzip = false);

// A folder under the temporary directory, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

void write_file(const std::string& path, std::string_view bytes, unsigned mode = 0644);
std::string read_file(const std::string& path);
// Every file and link below `root`, sorted, as "name=content" (a link as "name->target").
std::string folder_listing(const std::string& root);

bool minisign_available();

struct SigningKey {
  std::string secret_file;
  std::string public_text;  // the two-line public-key file
  std::string setting;      // Base64 of public_text
};

// A key pair without a password in `folder`; none when minisign failed.
std::optional<SigningKey> make_signing_key(const std::string& folder, std::string_view name = "key");
// The signature file's text for `data`, made by minisign; none when it failed.
std::optional<std::string> minisign_sign(const SigningKey& key, const std::string& folder, std::string_view data,
                                         std::string_view trusted_comment, bool legacy = false);

}  // namespace marrowleaf::testing
