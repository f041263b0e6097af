// The page server and the command channel on arbitrary input: request paths against a small
// file table, the page's script scan, Brotli data of a claimed size, and channel requests.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "shell_core/channel.h"
#include "shell_core/page.h"

using namespace marrowleaf::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::map<std::string, std::string, std::less<>> files = {
      {"/index.html", "<html><head></head><body><script>go()</script></body></html>"},
      {"/a/index.html", "<html><head><title>a</title></head></html>"},
      {"/app.js", "run()"},
      {"/w.svg", "<svg/>"}};
  static const PageFiles page = [] {
    PageFiles p;
    p.read = [](const std::string& path) -> std::optional<std::string> {
      auto it = files.find(path);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
    p.scripts = {script_hash("run()")};
    p.pages["/index.html"] = {script_hash("go()")};
    return p;
  }();
  static const AppContext context = generate_context(UiFiles{});
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      PageReply r = serve_page(page, context.csp, input, "nonce", "host()");
      if (r.status == 200 && r.path.empty()) __builtin_trap();
      break;
    }
    case 1:
      (void)inline_scripts(input);
      break;
    case 2: {
      // The first four bytes claim the size, as the table records it, capped.
      if (input.size() < 4) break;
      std::size_t claimed = 0;
      for (int i = 0; i < 4; ++i) claimed = claimed * 256 + static_cast<unsigned char>(input[static_cast<std::size_t>(i)]);
      UiFile file{"/x", input.substr(4), claimed % (1u << 20)};
      auto out = decompress(file);
      if (out && out->size() != file.size) __builtin_trap();
      break;
    }
    default: {
      const std::size_t cut = input.find('\n');
      const std::string_view path = input.substr(0, cut);
      const std::string_view body = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
      ChannelCall call = read_channel_call(context, "POST", path, body, "main", true);
      if (call.status == 200 && !call.args.is_object()) __builtin_trap();
      break;
    }
  }
  return 0;
}
