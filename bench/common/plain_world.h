// A plain in-memory world for the benchmarks that compile with the bare engine: every file of
// the compile by (package, path), answered from memory, knowing nothing of the book.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "typeset/theme.h"
#include "typeset/world.h"
#include "vellar_engine.h"

namespace marrowleaf::bench {

struct PlainWorld {
  std::map<std::pair<std::string, std::string>, std::string> files;

  // The three sources of a compile, the library and the packages.
  void add_sources(const std::string& main, const std::string& params, const std::string& theme_id) {
    auto themes = typeset::built_in_themes();
    const typeset::Theme* theme = themes ? typeset::find_theme(*themes, theme_id) : nullptr;
    files[{"", "/main.typ"}] = main;
    files[{"", "/params.typ"}] = params;
    files[{"", "/theme.typ"}] = theme ? std::string(theme->typst_source) : "";
    for (const auto& s : typeset::library_sources()) files[{s.package(), s.path()}] = std::string(s.text());
    for (const auto& s : typeset::package_sources()) files[{s.package(), s.path()}] = std::string(s.text());
  }

  static void answer(void* ctx, VellarFileId id, VellarFileAnswer* out) {
    auto* self = static_cast<PlainWorld*>(ctx);
    auto it = self->files.find({std::string(id.package.data, id.package.len), std::string(id.path.data, id.path.len)});
    if (it == self->files.end()) return;
    out->status = VELLAR_FILE_OK;
    out->data.data = reinterpret_cast<const uint8_t*>(it->second.data());
    out->data.len = it->second.size();
  }

  VellarWorld world() { return VellarWorld{this, {"/main.typ", 9}, &answer, &answer, nullptr}; }
};

}  // namespace marrowleaf::bench
