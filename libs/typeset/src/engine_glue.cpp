// Conversions between the engine binding's C types and the typesetting side's own.
#include "engine_glue.h"

#include <memory>

namespace marrowleaf::typeset::glue {
namespace {

// Moves data across the border to the engine binding: diagnostics come in as full copies, and
// bytes go out as borrowed views with a release callback. Ownership is what matters here:
// take_diagnostics uses up the list it is given, while lend can tie the life of the bytes to a
// shared owner until the binding lets go.
EngineSpan span_of(const VellarSpan& s) {
  EngineSpan out;
  out.has_file = s.has_file;
  out.package = std::string(view(s.file.package));
  out.path = std::string(view(s.file.path));
  out.has_range = s.has_range;
  out.start = s.start;
  out.end = s.end;
  return out;
}

// Deletes the shared pointer that lend put on the heap, which drops one reference; the bytes go
// only if it was the last.
void release_keep(void* ctx) { delete static_cast<std::shared_ptr<const void>*>(ctx); }

}  // namespace

std::vector<EngineDiagnostic> take_diagnostics(VellarDiagnostics* list) {
  std::vector<EngineDiagnostic> out;
  const std::size_t count = vellar_diagnostics_count(list);
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    VellarDiagnostic d{};
    if (!vellar_diagnostics_get(list, i, &d)) continue;
    EngineDiagnostic e;
    e.error = d.severity == VELLAR_ERROR;
    e.message = std::string(view(d.message));
    e.span = span_of(d.span);
    for (std::size_t h = 0; h < d.hint_count; ++h) {
      e.hints.emplace_back(view(vellar_diagnostics_hint(list, i, h)));
    }
    for (std::size_t t = 0; t < d.trace_count; ++t) {
      VellarStr text{};
      VellarSpan span{};
      if (vellar_diagnostics_trace(list, i, t, &text, &span)) {
        e.trace.push_back(EngineTrace{std::string(view(text)), span_of(span)});
      }
    }
    out.push_back(std::move(e));
  }
  // Everything above was copied into strings of its own, so the list can go; the caller must not
  // use it again.
  vellar_diagnostics_free(list);
  return out;
}

VellarData lend(std::string_view bytes, std::shared_ptr<const void> keep) {
  VellarData d{};
  d.data = reinterpret_cast<const uint8_t*>(bytes.data());
  d.len = bytes.size();
  if (keep) {
    d.release = &release_keep;
    // A C context is a bare pointer, so the owner is moved into a heap object that stays until
    // release_keep is called, which has to happen exactly once.
    d.release_ctx = new std::shared_ptr<const void>(std::move(keep));
  } else {
    // Static data: borrowed for good, nothing to release.
    d.release = [](void*) {};
    d.release_ctx = nullptr;
  }
  return d;
}

}  // namespace marrowleaf::typeset::glue
