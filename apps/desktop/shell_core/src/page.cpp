/*
 * Answers page requests from embedded files or from a folder, both behind one `read` function, and
 * builds the content security policy sent with an HTML page. A request path becomes a list of
 * candidates, and the first one that can be read is served. Script hashes are gathered once, when
 * the PageFiles is made, and joined into the policy on each HTML reply. A script injected into the
 * head is in none of those hashes: it is admitted by the nonce, which is why policy and tag are
 * built from the same value in one call.
 */
#include "shell_core/page.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "base/base64.h"
#include "base/file_read.h"
#include "base/unicode.h"

namespace marrowleaf::shell {

namespace {

constexpr std::size_t kFileLimit = 64 * 1024 * 1024;

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::optional<std::string> read_folder_file(const std::string& folder, const std::string& path) {
  // The path is appended to the folder as it is, so the leading slash is the separator: "/ui" and
  // "x.js" would otherwise become "/uix.js".
  if (path.empty() || path.front() != '/') return std::nullopt;
  // No way out of the folder: a ".." segment is never looked up.
  if (("/" + path + "/").find("/../") != std::string::npos) return std::nullopt;
  if (path.find('\0') != std::string::npos) return std::nullopt;
  const std::string full = folder + path;
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto bytes = base::read_regular_file(full, kFileLimit, base::Oversize::Refuse);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

std::string lower(std::string_view s) { return base::unicode::ascii_lower(s); }

}  // namespace

// "/docs/?q=1" is cut to "/docs" and gives "/docs", "/docs.html", "/docs/index.html" and
// "/index.html", in that order. The last entry makes an unknown path fall back to the root page.
std::vector<std::string> lookup_candidates(std::string_view request_path) {
  std::string path(request_path.substr(0, request_path.find_first_of("?#")));
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::vector<std::string> out;
  if (!path.empty()) {
    out.push_back(path);
    out.push_back(path + ".html");
  }
  out.push_back(path + "/index.html");
  // For "/" the path is empty and the line above has already added "/index.html", so it is not
  // tried twice.
  if (out.back() != "/index.html") out.push_back("/index.html");
  return out;
}

// The comparison is case-sensitive. The "text/html" result also decides in serve_page whether a
// reply gets a policy and the head script.
std::string_view media_type(std::string_view path) {
  if (ends_with(path, ".html")) return "text/html";
  if (ends_with(path, ".js")) return "text/javascript";
  if (ends_with(path, ".css")) return "text/css";
  if (ends_with(path, ".json")) return "application/json";
  if (ends_with(path, ".png")) return "image/png";
  if (ends_with(path, ".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

std::string script_hash(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The single quotes belong to the policy syntax. The length is passed explicitly because a
  // digest may contain zero bytes.
  return "'sha256-" + base::base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> out;
  // Tags are searched in the lowered copy but the text is cut from `html`, since a hash must cover
  // the original bytes. This relies on lowering keeping every byte at its position.
  const std::string low = lower(html);
  std::size_t at = 0;
  while ((at = low.find("<script", at)) != std::string::npos) {
    std::size_t tag_end = low.find('>', at);
    if (tag_end == std::string::npos) break;
    std::string_view tag = std::string_view(low).substr(at, tag_end - at);
    std::size_t close = low.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    // A src attribute: a whitespace, "src" and "=" (attribute names only, not values).
    bool has_src = false;
    for (std::size_t p = tag.find("src"); p != std::string_view::npos; p = tag.find("src", p + 1)) {
      const char before = p > 0 ? tag[p - 1] : ' ';
      std::size_t q = p + 3;
      while (q < tag.size() && tag[q] == ' ') ++q;
      // "data-src=" does not count, because the character before "src" is a hyphen; such a script
      // is still treated as inline.
      if ((before == ' ' || before == '\t' || before == '\n') && q < tag.size() && tag[q] == '=') has_src = true;
    }
    // In "<script>a()</script>" tag_end is 7 and close is 11, so 3 bytes are taken from position
    // 8: "a()".
    if (!has_src) out.emplace_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close + 1;
  }
  return out;
}

// A non-null `connect` replaces the configured sources of connect-src, but adds no such directive
// if `csp` lacks one. Hashes go to script-src alone, the nonce to script-src and style-src. With
// nonce "n", a script-src of 'self' becomes "script-src 'self' 'nonce-n'" followed by the hashes.
std::string page_policy(const Csp& csp, const std::vector<std::string>& hashes, std::string_view nonce,
                        const std::vector<std::string>* connect) {
  std::string out;
  const std::string nonce_source = "'nonce-" + std::string(nonce) + "'";
  for (const auto& [directive, sources] : csp) {
    if (!out.empty()) out += "; ";
    out += directive;
    const auto& list = directive == "connect-src" && connect ? *connect : sources;
    for (const auto& s : list) out += " " + s;
    if (directive == "script-src") {
      if (!nonce.empty()) out += " " + nonce_source;
      for (const auto& h : hashes) out += " " + h;
    } else if (directive == "style-src" && !nonce.empty()) {
      out += " " + nonce_source;
    }
  }
  return out;
}

std::string fresh_nonce() {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  // sodium_init may be called repeatedly: it returns 1 when already initialised, so just a
  // negative value is a failure.
  if (sodium_init() < 0) return "0000000000000000000000";
  for (int i = 0; i < 22; ++i) out += digits[randombytes_uniform(62)];
  return out;
}

PageFiles embedded_page_files(const UiFiles& files) {
  PageFiles out;
  // The reader keeps a reference, so `files` must outlive the returned PageFiles. A file that
  // fails to decompress looks absent, and serve_page goes on to its next candidate.
  out.read = [&files](const std::string& path) -> std::optional<std::string> {
    const UiFile* file = find_ui_file(files, path);
    if (!file) return std::nullopt;
    return decompress(*file);
  };
  for (auto h : files.scripts) out.scripts.emplace_back(h);
  for (const auto& p : files.pages) out.pages[std::string(p.page)].emplace_back(p.hash);
  return out;
}

PageFiles folder_page_files(const std::string& folder) {
  PageFiles out;
  // The folder name is copied, so the reader does not depend on the argument. Files are read anew
  // for each request while the hashes below are taken once, so a changed script needs a new
  // PageFiles to match its hash.
  out.read = [folder](const std::string& path) { return read_folder_file(folder, path); };
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // The leading slash and forward slashes give the same form as the lookup candidates, so that
    // serve_page finds the page's hashes under the path it served.
    const std::string rel = "/" + std::filesystem::relative(it->path(), folder, ec).generic_string();
    if (ends_with(rel, ".js")) {
      if (auto bytes = read_folder_file(folder, rel)) out.scripts.push_back(script_hash(*bytes));
    } else if (ends_with(rel, ".html")) {
      if (auto bytes = read_folder_file(folder, rel)) {
        for (const auto& s : inline_scripts(*bytes)) out.pages[rel].push_back(script_hash(s));
      }
    }
  }
  // Directory order is unspecified; sorting keeps the policy text the same from one run to the
  // next.
  std::sort(out.scripts.begin(), out.scripts.end());
  return out;
}

PageReply serve_page(const PageFiles& files, const Csp& csp, std::string_view request_path, std::string_view nonce,
                     std::string_view head_script, const std::vector<std::string>* connect) {
  PageReply reply;
  for (const std::string& candidate : lookup_candidates(request_path)) {
    auto bytes = files.read(candidate);
    if (!bytes) continue;
    reply.path = candidate;
    reply.body = std::move(*bytes);
    break;
  }
  if (reply.path.empty()) {
    reply.status = 404;
    reply.media_type = "text/plain";
    reply.body = "the interface is not built";
    return reply;
  }
  reply.media_type = media_type(reply.path);
  if (reply.media_type == "text/html") {
    std::vector<std::string> hashes = files.scripts;
    // Looked up by the file served, not the path requested: "/docs" answered from "/docs.html"
    // needs the hashes of the latter.
    if (auto it = files.pages.find(reply.path); it != files.pages.end()) {
      hashes.insert(hashes.end(), it->second.begin(), it->second.end());
    }
    reply.policy = page_policy(csp, hashes, nonce, connect);
    if (!head_script.empty()) {
      const std::string tag = "<script nonce=\"" + std::string(nonce) + "\">" + std::string(head_script) + "</script>";
      std::size_t at = lower(reply.body).find("<head>");
      // Adding 6 steps over "<head>", so the script comes before whatever else the head holds.
      // Without such a tag it goes at the very start of the body.
      reply.body.insert(at == std::string::npos ? 0 : at + 6, tag);
    }
  }
  return reply;
}

}  // namespace marrowleaf::shell
