// Making the tests' packages, keys and signatures.
#include "testing/packages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>

#include "base/base64.h"

namespace marrowleaf::testing {

namespace fs = std::filesystem;

namespace {

// Builds what the updater tests feed in and compares: tar packages in memory, scratch folders, and
// keys and signatures made by the minisign program. make_tar has libarchive write through append,
// which adds each block to a string and returns its full size, as a smaller count would mean a
// short write. The signing helpers work through files in a folder given by the caller, usable once
// minisign_available says yes, and return none when the command fails.
la_ssize_t append(archive*, void* user, const void* data, std::size_t size) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

// Only the exit status counts: the output is discarded, and a program that is not installed looks
// the same as one that failed.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

// Names and link targets are written as given, so a test can build packages that scan_entries must
// refuse, such as one with a ".." name or a fifo.
std::string make_tar(const std::vector<TarEntry>& entries, bool gzip) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  if (gzip) archive_write_add_filter_gzip(a);
  // Keeps the last block from being padded to the full block size, so the result ends where the
  // archive does.
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(a, &out, nullptr, &append, nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.mode);
    // A fixed time keeps the entries from differing between runs.
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.type) {
      case TarEntry::Type::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size goes into the header, which is written before the data, so it has to be known
        // here.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case TarEntry::Type::Directory: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case TarEntry::Type::SymLink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case TarEntry::Type::HardLink:
        // A hard link is a regular entry with a link target and no data of its own; for links,
        // `content` holds the target.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case TarEntry::Type::Fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
    }
    archive_write_header(a, entry);
    if (e.type == TarEntry::Type::File && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive and what the gzip filter still holds; `out` is complete
  // only after it.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

ScratchFolder::ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/mlf-updater-XXXXXX";
  // mkdtemp replaces the X characters in place, so `pattern` holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  // Resolves links in the temporary path itself, so that paths built from it equal those a program
  // reports after resolving them.
  path_ = fs::canonical(pattern).string();
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The overload with an error code is used so that a failed removal does not throw out of the
  // destructor.
  fs::remove_all(path_, ignored);
}

void write_file(const std::string& path, std::string_view bytes, unsigned mode) {
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream is closed at the end of this statement, so the content is written before
  // the mode changes. chmod then sets the exact mode, which the umask would otherwise narrow.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ::chmod(path.c_str(), mode);
}

// A file that cannot be opened gives an empty text, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string folder_listing(const std::string& root) {
  std::vector<std::string> lines;
  std::error_code ec;
  // An existing empty folder gives an empty text, so the two cases stay apart. symlink_status
  // looks at the root itself and does not follow it if it is a link.
  if (!fs::exists(fs::symlink_status(root, ec))) return "(missing)";
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const auto rel = it->path().lexically_relative(root).string();
    // Asked first, because the two tests below follow links and would list a link to a file as
    // that file.
    if (it->is_symlink()) {
      lines.push_back(rel + "->" + fs::read_symlink(it->path()).string());
    } else if (it->is_regular_file()) {
      lines.push_back(rel + "=" + read_file(it->path().string()));
    } else if (it->is_directory()) {
      lines.push_back(rel + "/");
    }
  }
  // Directory order is unspecified; sorting lets two listings be compared as texts, for example
  // "bin/" and then "bin/app=x".
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

bool minisign_available() { return run("command -v minisign"); }

std::optional<SigningKey> make_signing_key(const std::string& folder, std::string_view name) {
  SigningKey key;
  key.secret_file = folder + "/" + std::string(name) + ".key";
  const std::string pub = folder + "/" + std::string(name) + ".pub";
  // -W makes a key without a password and the empty input leaves nothing to prompt for, so the
  // command cannot hang a test run.
  if (!run("minisign -G -f -W -p '" + pub + "' -s '" + key.secret_file + "' </dev/null")) return std::nullopt;
  key.public_text = read_file(pub);
  // Encodes the whole text of the .pub file, its comment line included, not just the key line.
  key.setting = base::base64_encode(key.public_text);
  return key;
}

std::optional<std::string> minisign_sign(const SigningKey& key, const std::string& folder, std::string_view data,
                                         std::string_view trusted_comment, bool legacy) {
  // The same file names serve each call, so a new signature in a folder overwrites the one before;
  // the text returned earlier is unaffected.
  const std::string file = folder + "/signed.bin";
  const std::string sig = file + ".minisig";
  write_file(file, data);
  // With `legacy` the signature is over the data itself, otherwise over its hash. The text after
  // -t is the trusted comment, which the signature also covers.
  std::string command = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + key.secret_file + "' -m '" +
                        file + "' -x '" + sig + "' -t '" + std::string(trusted_comment) + "' </dev/null";
  if (!run(command)) return std::nullopt;
  return read_file(sig);
}

}  // namespace marrowleaf::testing
