// One GET through a libcurl easy handle. The address is parsed once with curl's own URL parser
// and handed to the handle as parsed, so that the host that was checked is the host asked.
#include "updater/http.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace marrowleaf::desktop::updater {

namespace {

// Fetches one address into memory through a libcurl easy handle. The address is parsed and checked
// first, and the same parsed handle then drives the transfer. While curl runs, it passes chunks to
// a write callback that shares a Transfer record with the caller; the callback enforces the byte
// cap, and its flag later tells an oversized body from other curl errors.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::string url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

// The parsed address when it is allowed.
UrlHandle parse_allowed(std::string_view address, bool loopback_http) {
  global_init();
  // c_str() below ends at the first NUL, so curl would check a shorter address than the one given.
  if (address.find('\0') != std::string_view::npos) return nullptr;
  UrlHandle url(curl_url());
  if (!url) return nullptr;
  const std::string text(address);
  // No scheme guessing: an address must say what it is.
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return nullptr;
  const std::string scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (scheme == "https") return url;
  // The host must be exactly this text, so "localhost" is refused even when loopback is allowed.
  if (loopback_http && scheme == "http" && url_part(url.get(), CURLUPART_HOST) == "127.0.0.1" &&
      url_part(url.get(), CURLUPART_USER).empty())
    return url;
  return nullptr;
}

// The pointers are borrowed from http_get and must stay valid until curl_easy_perform returns.
struct Transfer {
  CURL* curl = nullptr;
  const HttpLimits* limits = nullptr;
  const ChunkFn* on_chunk = nullptr;
  Body body;
  bool too_large = false;
  bool failed_callback = false;
};

// Returning anything but n makes curl stop with a write error, so the reason has to be left in the
// Transfer.
std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  curl_off_t announced = -1;
  if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK) announced = -1;
  const std::uint64_t cap = t.limits->max_bytes;
  // The body never exceeds the cap, so the subtraction cannot wrap. With a cap of 1000 and 900
  // bytes held, a chunk of 100 is taken and one of 101 refused.
  if ((announced >= 0 && static_cast<std::uint64_t>(announced) > cap) || n > cap - t.body.size()) {
    t.too_large = true;
    return 0;  // aborts the transfer
  }
  if (!t.body.append(data, n)) {
    t.too_large = true;  // more than the memory holds
    return 0;
  }
  if (*t.on_chunk) {
    // An exception must not unwind through curl's C frames, so it is caught here and the transfer
    // is stopped.
    try {
      (*t.on_chunk)(n, announced >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(announced))
                                      : std::nullopt);
    } catch (...) {
      t.failed_callback = true;
      return 0;
    }
  }
  return n;
}

}  // namespace

bool address_allowed(std::string_view url, bool loopback_http) {
  return parse_allowed(url, loopback_http) != nullptr;
}

Result<Body, Failure> http_get(std::string_view address, const HttpLimits& limits, bool loopback_http,
                                      const ChunkFn& on_chunk) {
  UrlHandle url = parse_allowed(address, loopback_http);
  if (!url) return err(Failure{FailureKind::Http, "the address is not an allowed HTTPS address"});
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return err(Failure{FailureKind::Http, "the HTTP client could not start"});
  Transfer t;
  t.curl = curl.get();
  t.limits = &limits;
  t.on_chunk = &on_chunk;
  CURL* c = curl.get();
  // The handle uses this parsed address during the transfer. As url is declared before curl, it is
  // also destroyed after it.
  curl_easy_setopt(c, CURLOPT_CURLU, url.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, loopback_http ? "http,https" : "https");
  // This holds for a loopback start too: plain HTTP may be the first request but not a redirect
  // target.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Statuses of 400 and above end with CURLE_HTTP_RETURNED_ERROR, so error pages do not reach the
  // body.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "marrowleaf/0.2.0");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
  if (limits.total_timeout_ms > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limits.total_timeout_ms);
  // Curl needs both values for its speed check, so one alone sets nothing.
  if (limits.low_speed_bytes > 0 && limits.low_speed_seconds > 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.low_speed_seconds);
  }
  // Larger reads than the default 16 KiB: fewer callbacks on a fast line.
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 131072L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  char message[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);

  const CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Must come before the checks of code: the aborted write would otherwise be reported as Http.
  if (t.too_large) return err(Failure{FailureKind::TooLarge, "the answer is longer than its limit"});
  if (code == CURLE_HTTP_RETURNED_ERROR)
    return err(Failure{FailureKind::Status, "status " + std::to_string(status)});
  if (code != CURLE_OK) {
    std::string detail = message[0] != '\0' ? std::string(message) : std::string(curl_easy_strerror(code));
    return err(Failure{FailureKind::Http, std::move(detail)});
  }
  // FAILONERROR lets statuses below 400 through, so a 304, for example, is caught here.
  if (status < 200 || status > 299) return err(Failure{FailureKind::Status, "status " + std::to_string(status)});
  // A member is not moved implicitly on return, and Body cannot be copied.
  return std::move(t.body);
}

}  // namespace marrowleaf::desktop::updater
