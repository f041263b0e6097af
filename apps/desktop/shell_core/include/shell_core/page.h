// Answering the page's requests from the interface files under the security policy: an unknown
// path is the page itself; an HTML answer carries the policy with the script hashes and a fresh
// nonce for the one script the shell puts first into the page's head.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell_core/config.h"
#include "shell_core/ui_files.h"

namespace marrowleaf::shell {

// Where the files come from: the embedded table, or a folder for the loopback test host.
struct PageFiles {
  // The bytes served for an absolute path; none when there is no such file.
  std::function<std::optional<std::string>(const std::string& path)> read;
  std::vector<std::string> scripts;                          // hashes of the script files, ascending
  std::map<std::string, std::vector<std::string>, std::less<>> pages;  // page path → hashes of its inline scripts
};

PageFiles embedded_page_files(const UiFiles& files);
// The files of a folder (never above it); the hashes are taken once, now.
PageFiles folder_page_files(const std::string& folder);

struct PageReply {
  int status = 200;
  std::string path;        // the file answered
  std::string media_type;
  std::string body;
  std::string policy;      // the Content-Security-Policy value; empty for other than HTML
};

// The paths tried for a request path, in order.
std::vector<std::string> lookup_candidates(std::string_view request_path);
std::string_view media_type(std::string_view path);

// "'sha256-{Base64}'" of the bytes.
std::string script_hash(std::string_view bytes);
// The texts between the tags of every script without a src attribute, in order.
std::vector<std::string> inline_scripts(std::string_view html);

// The policy value: directives in order, `connect` (when given) in place of connect-src's
// sources, the hashes and the nonce added to script-src and the nonce to style-src.
std::string page_policy(const Csp& csp, const std::vector<std::string>& hashes, std::string_view nonce,
                        const std::vector<std::string>* connect = nullptr);

// A fresh nonce: 22 characters of A–Z, a–z, 0–9 from the system's random source.
std::string fresh_nonce();

// The answer to a request of the page. `head_script` (without its tags) goes first into the
// head of an HTML answer, under the nonce.
PageReply serve_page(const PageFiles& files, const Csp& csp, std::string_view request_path, std::string_view nonce,
                     std::string_view head_script, const std::vector<std::string>* connect = nullptr);

}  // namespace marrowleaf::shell
