// An in-memory world for the binding's tests: files by package id text and rooted path, served
// through the C callbacks, counting what the engine asks and releases.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vellar_engine.h"

namespace vellar_test {

inline std::string_view view(VellarStr s) { return {s.data, s.len}; }
inline VellarStr str(std::string_view s) { return {s.data(), s.size()}; }

// An in-memory world: files by (package id text, rooted path); counts what the engine asks.
struct MemoryWorld {
  std::map<std::pair<std::string, std::string>, std::string> files;
  std::atomic<int> asks{0};
  std::atomic<int> releases{0};
  bool borrow = false;  // hand out file bytes without copying, with a release callback

  void add(std::string path, std::string text, std::string package = "") {
    files[{std::move(package), std::move(path)}] = std::move(text);
  }

  static void release(void* ctx) { static_cast<MemoryWorld*>(ctx)->releases++; }

  static void answer(void* ctx, VellarFileId id, VellarFileAnswer* out) {
    auto* self = static_cast<MemoryWorld*>(ctx);
    self->asks++;
    auto it = self->files.find({std::string(view(id.package)), std::string(view(id.path))});
    if (it == self->files.end()) return;  // preset: not found
    out->status = VELLAR_FILE_OK;
    out->data.data = reinterpret_cast<const uint8_t*>(it->second.data());
    out->data.len = it->second.size();
    if (self->borrow) {
      out->data.release = &MemoryWorld::release;
      out->data.release_ctx = self;
    }
  }

  static bool today(void*, bool, int64_t, int32_t* y, uint8_t* m, uint8_t* d) {
    *y = 2026;
    *m = 1;
    *d = 1;
    return true;
  }

  VellarWorld world() {
    return VellarWorld{this, str("/main.typ"), &MemoryWorld::answer, &MemoryWorld::answer,
                       &MemoryWorld::today};
  }
};

// One compile's outcome, freed with it.
struct Compiled {
  int32_t status = -1;
  VellarDocument* doc = nullptr;
  VellarDiagnostics* diags = nullptr;
  ~Compiled() {
    vellar_document_free(doc);
    vellar_diagnostics_free(diags);
  }
  std::vector<VellarDiagnostic> list() const {
    std::vector<VellarDiagnostic> out(vellar_diagnostics_count(diags));
    for (size_t i = 0; i < out.size(); ++i) vellar_diagnostics_get(diags, i, &out[i]);
    return out;
  }
};


}  // namespace vellar_test
