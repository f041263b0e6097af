/*
 * Packs a three-file UI table with Brotli and checks how the shell looks up, unpacks and serves
 * it. Table feeds embedded_page_files and generate_context, and serve_page joins their results
 * with a nonce and a host script into a body and a policy. Other tests take the script hashing,
 * file name cutting, configuration and permission rules on their own. The channel tests need only
 * the permissions, so they build their context from an empty table.
 */
#include "shell_core/page.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <regex>

#include "shell_core/channel.h"
#include "shell_core/page_script.h"

using namespace marrowleaf::shell;

namespace {

// The buffer starts at the encoder's worst-case size plus 16 bytes. size carries that capacity in
// and the written length out, so resize drops the unused tail. EXPECT is used because ASSERT
// cannot return from a function that yields a value.
std::string brotli(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

const std::string kPage = "<!doctype html><html><head><title>t</title></head><body><script>start()</script></body></html>";
const std::string kNight = std::string(12311, 'n');

// A small table like the program's: the page, a script, a picture, sorted by path.
struct Table {
  // Members are initialised in the order declared, so the packed texts and hashes must stay above
  // the arrays made from them. scripts holds a view into script_hash_text, so use a Table in
  // place: a copy's view would still refer to the first one's string.
  std::string page = brotli(kPage), script = brotli("run()"), night = brotli(kNight);
  std::string script_hash_text = script_hash("run()");
  std::string page_hash_text = script_hash("start()");
  // The last number is the unpacked size, 5 for "run()", which decompress checks. A new entry must
  // keep the byte order of the paths, where '_' comes before 'i'; a later test also relies on the
  // page being at index 1.
  UiFile files[3] = {{"/_app/a.js", script, 5}, {"/index.html", page, kPage.size()}, {"/wordmark-night.svg", night, kNight.size()}};
  std::string_view scripts[1] = {script_hash_text};
  PageHash pages[1] = {{"/index.html", page_hash_text}};
  UiFiles ui{files, scripts, pages};
};

TEST(PageServer, LookupCandidates) {
  EXPECT_EQ(lookup_candidates(""), (std::vector<std::string>{"/index.html"}));
  EXPECT_EQ(lookup_candidates("/"), (std::vector<std::string>{"/index.html"}));
  // The closing slash goes first, then the path is tried as it is, with ".html", and as a folder
  // with its own index. The main page comes last, so an unknown path still finds something.
  EXPECT_EQ(lookup_candidates("/a/"), (std::vector<std::string>{"/a", "/a.html", "/a/index.html", "/index.html"}));
  EXPECT_EQ(lookup_candidates("/x?y=1"), (std::vector<std::string>{"/x", "/x.html", "/x/index.html", "/index.html"}));
}

TEST(PageServer, EveryUnknownPathIsThePageUnderThePolicy) {
  Table t;
  const PageFiles files = embedded_page_files(t.ui);
  const Csp csp = generate_context(t.ui).csp;
  // "/_app/" is only a prefix of a stored path. Its candidates "/_app", "/_app.html" and
  // "/_app/index.html" all miss, so it ends at the main page as "/no/such/page" does.
  for (const char* path : {"", "/", "/index.html", "/no/such/page", "/_app/"}) {
    PageReply r = serve_page(files, csp, path, "N0nce", "host()");
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.path, "/index.html") << path;
    EXPECT_EQ(r.media_type, "text/html");
    // The host script must be the first thing in the head, so that it runs before the page's own
    // start().
    EXPECT_NE(r.body.find("<head><script nonce=\"N0nce\">host()</script><title>"), std::string::npos) << r.body;
    EXPECT_NE(r.policy.find("script-src 'self' 'nonce-N0nce' " + t.script_hash_text + " " + t.page_hash_text),
              std::string::npos)
        << r.policy;
    EXPECT_NE(r.policy.find("style-src 'self' 'nonce-N0nce'"), std::string::npos);
    EXPECT_NE(r.policy.find("connect-src mlf-ipc://localhost http://mlf-ipc.localhost"), std::string::npos);
  }
  // A file that is not HTML comes back unpacked to its full size and without a policy.
  PageReply night = serve_page(files, csp, "/wordmark-night.svg", "n", "host()");
  EXPECT_EQ(night.body.size(), 12311u);
  EXPECT_EQ(night.media_type, "image/svg+xml");
  EXPECT_TRUE(night.policy.empty());
  EXPECT_EQ(serve_page(files, csp, "/_app/a.js", "n", "h").body, "run()");
}

TEST(PageServer, NoPageIsNotFound) {
  PageFiles none;
  // This reader finds nothing, not even the "/index.html" fallback, which is the case left for a
  // 404.
  none.read = [](const std::string&) { return std::optional<std::string>(); };
  EXPECT_EQ(serve_page(none, {}, "/", "n", "").status, 404);
}

TEST(PageServer, DecompressionMustGiveTheRecordedSize) {
  Table t;
  // A copy is changed, so the table keeps its true size. The data still unpacks, but one byte
  // short of the recorded size, and that alone must refuse it.
  UiFile wrong = t.files[1];
  wrong.size += 1;
  EXPECT_FALSE(decompress(wrong).has_value());
  UiFile garbage{"/x", "not brotli at all", 10};
  EXPECT_FALSE(decompress(garbage).has_value());
  // "/index.htm" sorts just before "/index.html", so a binary search stops at that entry; only an
  // equal path counts as found.
  EXPECT_EQ(find_ui_file(t.ui, "/index.htm"), nullptr);
  EXPECT_NE(find_ui_file(t.ui, "/index.html"), nullptr);
}

TEST(PageServer, InlineScriptsAndTheirHashes) {
  EXPECT_EQ(inline_scripts(kPage), (std::vector<std::string>{"start()"}));
  // The script with src has no inline text and is left out. Tag names match in either case, and
  // data-src must not be taken for src.
  EXPECT_EQ(inline_scripts("<script src=\"/a.js\"></script><SCRIPT type=\"module\">x</SCRIPT><script data-src=1>y</script>"),
            (std::vector<std::string>{"x", "y"}));
  // SHA-256 of "abc" in Base64.
  EXPECT_EQ(script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(PageServer, FreshNonces) {
  const std::string a = fresh_nonce(), b = fresh_nonce();
  EXPECT_NE(a, b);
  // regex_match covers the whole string. 22 characters out of 62 give about 131 bits, and none of
  // them needs escaping in an attribute or a policy.
  EXPECT_TRUE(std::regex_match(a, std::regex("[A-Za-z0-9]{22}")));
}

TEST(PageScript, SuggestedSaveNames) {
  struct Case {
    std::string name;
    std::size_t size;
    std::string end;
  };
  const std::string long_stem(300, 'a');
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";  // two bytes each
  // The limit is 200 bytes with the ending kept: 195 letters and ".epub" make 200. In the accented
  // name ".pdf" leaves 196 bytes; "a" and 97 two-byte letters take 195, and a 98th would not fit,
  // so the result is 199.
  const Case cases[] = {
      {"book.pdf", 8, "book.pdf"},
      {long_stem + ".epub", 200, "a.epub"},
      {long_stem, 200, "a"},
      {"a" + accents + ".pdf", 199, "\xC3\xA9.pdf"},  // never half a character
  };
  for (const Case& c : cases) {
    const std::string cut = cut_suggested_name(c.name);
    EXPECT_EQ(cut.size(), c.size);
    EXPECT_EQ(cut.substr(cut.size() - c.end.size()), c.end);
  }
  // Angle brackets are escaped so that a value holding "</script>" cannot end the script element
  // it is written into.
  EXPECT_EQ(script_string("</script>\"\n"), "\"\\u003c/script\\u003e\\\"\\u000a\"");
}

TEST(PageScript, ReportEndpoint) {
  // A build without a report address says so to the page, which then offers no report.
  EXPECT_NE(page_script("mlf-ipc://localhost/").find("report_endpoint: null,"), std::string::npos);
  EXPECT_NE(page_script("mlf-ipc://localhost/", "https://r.example/v1/reports")
                .find("report_endpoint: \"https://r.example/v1/reports\","),
            std::string::npos);
  // The build's own address, when it has one, is an HTTPS address with the reports path.
  Table t;
  const std::string endpoint = generate_context(t.ui).report_endpoint;
  if (!endpoint.empty()) {
    EXPECT_EQ(endpoint.rfind("https://", 0), 0u) << endpoint;
    const std::size_t path = endpoint.find('/', 8);
    ASSERT_NE(path, std::string::npos) << endpoint;
    EXPECT_EQ(endpoint.substr(path), "/v1/reports");
  }
}

TEST(Config, PermissionsAndPolicy) {
  Table t;
  const AppContext c = generate_context(t.ui);
  // These totals pin the lists: a command or operation added or removed must be changed here too.
  EXPECT_EQ(c.permissions.commands.size(), 56u);
  EXPECT_EQ(c.permissions.operations.size(), 9u);
  struct Case {
    const char* name;
    const char* window;
    bool own;
    bool allowed;
  };
  // A call needs all three: a listed name, the "main" window and own set to true. The last rows
  // break one condition at a time.
  const Case cases[] = {
      {"project_status", "main", true, true},   {"book_get", "main", true, true},
      {"dialog.save", "main", true, true},      {"resource.release", "main", true, true},
      {"window_close", "main", true, false},    {"updater.install", "main", true, false},
      {"shell.open", "main", true, false},      {"project_status", "other", true, false},
      {"project_status", "main", false, false}, {"", "main", true, false},
  };
  for (const Case& k : cases) EXPECT_EQ(permitted(c, k.name, k.window, k.own), k.allowed) << k.name;
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.identity.identifier, "app.marrowleaf.desktop");
  EXPECT_EQ(https_origin("https://reports.example.org/path?x"), "https://reports.example.org");
  EXPECT_EQ(https_origin("http://reports.example.org/"), "");
  const std::string json = config_json(c);
  EXPECT_NE(json.find("\"base-uri\":[\"'none'\"]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"requireSignedVersion\":true"), std::string::npos);
  const Icon icon = window_icon();
  // 32 by 32 pixels of four bytes make 4096, with alpha as the fourth byte. The index below is the
  // alpha of row 16, column 1.
  EXPECT_EQ(icon.size(), 4096u);
  EXPECT_EQ(icon[3], 0);                       // a transparent corner
  EXPECT_EQ(icon[(16 * 32 + 1) * 4 + 3], 255);  // the ground is opaque
}

}  // namespace

namespace {

TEST(Channel, ReadsPermittedCallsOnly) {
  const AppContext c = generate_context(UiFiles{});
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    int status;
    const char* reply;
  };
  // An empty body counts as no arguments. The name is decoded before the permission check, so
  // "%5F" passes as an underscore, while a stray "%" stays in the name and is refused.
  const Case cases[] = {
      {"POST", "/project_status", "", 200, ""},
      {"POST", "/project_status", "{\"a\":1}", 200, ""},
      {"POST", "/dialog.open", "{}", 200, ""},
      {"POST", "/window_close", "{}", 403, "`window_close` is not allowed"},
      {"GET", "/project_status", "", 403, "`project_status` is not allowed"},
      {"POST", "/project%5Fstatus", "", 200, ""},
      {"POST", "/project_status%", "", 403, "`project_status%` is not allowed"},
      {"POST", "/undo", "[1]", 400, "\"the arguments are not a JSON object\""},
      {"POST", "/undo", "{", 400, "\"the arguments are not a JSON object\""},
  };
  for (const Case& k : cases) {
    ChannelCall call = read_channel_call(c, k.method, k.path, k.body, "main", true);
    EXPECT_EQ(call.status, k.status) << k.path << " " << k.body;
    EXPECT_EQ(call.reply, k.reply) << k.path;
  }
  EXPECT_EQ(read_channel_call(c, "POST", "/undo", "", "other", true).status, 403);
  EXPECT_EQ(decode_segment("a%2Fb"), std::optional<std::string>("a/b"));
  // An escaped slash is an ordinary character within a segment, but a zero byte makes the whole
  // segment unreadable.
  EXPECT_EQ(decode_segment("a%00"), std::nullopt);
}

}  // namespace
