// Random arguments for every command that works on the open project or the stored state, on a
// small open book: exactly one answer per call, and afterwards the book still reads back.
// Input: a JSON array of [n, args] pairs (command number n of the table, modulo its size), or
// any other JSON value, given to every command as its arguments. Paths are replaced by one of a
// few files in a folder of the run's own, so that no call reads or writes elsewhere.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <unistd.h>

#include "app_api/autosave.h"
#include "app_api/project.h"
#include "bridge/dispatch.h"
#include "bridge/stand_ins.h"
#include "model/book_json.h"
#include "model/json_text.h"

namespace {

using namespace marrowleaf;
namespace json = model::json;

// Commands left out: jobs, updates, reports and the slow catalogue answers.
bool skipped(std::string_view name) {
  for (std::string_view s : {"theme_list", "design_presets", "preview_render", "preview_page", "preview_summary",
                             "preflight", "export_pdf", "export_epub", "app_check_update", "app_download_update",
                             "app_install_update", "report_prepare", "diagnostics_get", "app_quit"})
    if (name == s) return true;
  return false;
}

struct World : desktop::StateSet<desktop::NullLog> {
  std::string dir;
  std::vector<std::string> paths;
  desktop::InlineTaskRunner runner;
  desktop::NullWindow window;

  World() {
    // Under TMPDIR: the fuzz runner gives each target a folder of its own and removes it.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/mlf-commands-fuzz-XXXXXX";
    dir = ::mkdtemp(pattern.data());
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00,
        0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01,
        0x01, 0x00, 0xc9, 0xfe, 0x92, 0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60,
        0x82};
    std::ofstream(dir + "/pic.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    std::ofstream(dir + "/m.md") << "---\ntitle: Small\nauthor: A\n---\n\n# One\n\nFirst *words* here.\n\n# Two\n\nMore.\n";
    std::filesystem::create_directories(dir + "/folder");
    store.folder = dir + "/data";
    auto handle = app::start_autosave(dir + "/data/Recovery", std::chrono::hours(1), std::chrono::hours(1), {});
    if (!handle) std::abort();
    backend.workspace.autosave.emplace(std::move(handle).value());
    paths = {dir + "/pic.png", dir + "/m.md", dir + "/folder", dir + "/missing.png", dir + "/out",
             dir + "/out.marrowleaf"};
  }

  void open_book() {
    std::lock_guard lock(backend.mutex);
    if (!app::import_manuscript_file(backend.workspace, dir + "/m.md")) std::abort();
  }

  // Every "path" string becomes one of the run's own files.
  json::Value confined(json::Value args) const {
    if (!args.is_object()) return args;
    json::Object object = args.as_object();
    if (auto it = object.find("path"); it != object.end() && it->second.is_string())
      it->second = json::Value(paths[it->second.as_string().size() % paths.size()]);
    return json::Value(std::move(object));
  }

  desktop::Answer call(std::string_view name, const json::Value& args) {
    int answers = 0;
    desktop::Answer answer;
    desktop::Call call{std::string(name), confined(args), &window, [&](desktop::Answer a) {
                         ++answers;
                         answer = std::move(a);
                       }};
    if (!desktop::invoke_handler(states, runner, call) || answers != 1) std::abort();
    return answer;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto input = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!input) return 0;
  static World world;
  world.open_book();
  const auto names = desktop::command_names();
  bool pairs = input->is_array() && !input->as_array().empty() && input->as_array().size() <= 32;
  if (pairs) {
    for (const auto& e : input->as_array())
      pairs = pairs && e.is_array() && e.as_array().size() == 2 && e.as_array()[0].is_unsigned();
  }
  if (pairs) {
    for (const auto& e : input->as_array()) {
      const auto name = names[e.as_array()[0].as_unsigned() % names.size()];
      if (!skipped(name)) world.call(name, e.as_array()[1]);
    }
  } else {
    for (std::string_view name : names)
      if (!skipped(name)) world.call(name, *input);
  }
  // Whatever the calls did, an open book is answered whole and reads back as a book.
  const desktop::Answer book = world.call("book_get", json::Object{});
  if (book.kind == desktop::Answer::Kind::Json) {
    auto parsed = json::parse(book.text);
    if (!parsed || parsed->find("book") == nullptr || !model::read_book(*parsed->find("book"))) std::abort();
  } else if (book.kind != desktop::Answer::Kind::Error) {
    std::abort();
  }
  return 0;
}
