// bench-shell-serve: every embedded interface file served 1,000 times through the page server
// (lookup, decompression, and for the page the policy and the head script), beside decoding the
// same Brotli data 1,000 times in the same run. The page server should stay within 1.2×.
#include <brotli/decode.h>

#include <cstdio>
#include <string>

#include "embed/ui.h"
#include "shell_core/page.h"
#include "shell_core/page_script.h"
#include "timing.h"

using namespace marrowleaf;

int main() {
  const shell::UiFiles& ui = shell::embedded_ui();
  const shell::PageFiles files = shell::embedded_page_files(ui);
  const shell::Csp csp = shell::generate_context(ui).csp;
  const std::string script = shell::page_script("mlf-ipc://localhost/");
  constexpr int kTimes = 1000;
  std::size_t sink = 0;
  const double decode = bench::best_seconds(3, [&] {
    for (int i = 0; i < kTimes; ++i) {
      for (const auto& f : ui.files) {
        std::string out(f.size, '\0');
        std::size_t size = out.size();
        BrotliDecoderDecompress(f.stored.size(), reinterpret_cast<const std::uint8_t*>(f.stored.data()), &size,
                                reinterpret_cast<std::uint8_t*>(out.data()));
        sink += size;
      }
    }
  });
  const double serve = bench::best_seconds(3, [&] {
    for (int i = 0; i < kTimes; ++i) {
      for (const auto& f : ui.files) {
        shell::PageReply r = shell::serve_page(files, csp, f.path, "AAAAAAAAAAAAAAAAAAAAAA", script);
        sink += r.body.size();
      }
    }
  });
  std::size_t bytes = 0;
  for (const auto& f : ui.files) bytes += f.size;
  std::printf("%s: %zu files, %zu bytes served, x%d\n", std::string(shell::embedded_ui_source()).c_str(),
              ui.files.size(), bytes, kTimes);
  std::printf("brotli decode  %8.3f s\npage server    %8.3f s  (%.2fx; at most 1.2x)\n", decode, serve, serve / decode);
  return sink == 0;
}
