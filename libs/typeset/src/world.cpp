// BookWorld: the engine's world of one compile, answered through the binding's callbacks from
// any engine thread. Everything it reads is read-only during the compile except the picture
// cache of the base, which has its own lock.
#include "typeset/world.h"

#include "engine_glue.h"
#include "typeset/engine_base.h"

namespace marrowleaf::typeset {
namespace {

constexpr std::string_view kAssets = "/assets";

// The picture name of an /assets request, or nullopt for any other path. "/assets" itself (an
// empty name after the engine's path normalisation) is a picture request too.
std::optional<std::string_view> picture_name(std::string_view package, std::string_view path) {
  if (!package.empty() || path.substr(0, kAssets.size()) != kAssets) return std::nullopt;
  if (path.size() == kAssets.size()) return std::string_view();
  if (path[kAssets.size()] != '/') return std::nullopt;
  return path.substr(kAssets.size() + 1);
}

// The callbacks run inside the engine and must not throw: a failed allocation while answering
// becomes a file error of its own.
void answer_failed(VellarFileAnswer* out) {
  out->status = VELLAR_FILE_OTHER;
  out->message = glue::str("out of memory");
}

void answer_source(void* ctx, VellarFileId id, VellarFileAnswer* out) noexcept {
  try {
    const auto* world = static_cast<const BookWorld*>(ctx);
    if (const Source* s = world->source(glue::view(id.package), glue::view(id.path))) {
      out->status = VELLAR_FILE_OK;
      out->source = s->handle();
    }
  } catch (...) {
    answer_failed(out);
  }
}

void answer_file(void* ctx, VellarFileId id, VellarFileAnswer* out) noexcept {
  try {
    const auto* world = static_cast<const BookWorld*>(ctx);
    if (auto file = world->file(glue::view(id.package), glue::view(id.path))) {
      VellarData data = glue::lend(file->bytes, std::move(file->keep));
      out->status = VELLAR_FILE_OK;
      out->data = data;
    }
  } catch (...) {
    answer_failed(out);
  }
}

bool answer_today(void* ctx, bool, int64_t, int32_t* year, uint8_t* month, uint8_t* day) noexcept {
  const WorldDate date = static_cast<const BookWorld*>(ctx)->today();
  *year = date.year;
  *month = static_cast<uint8_t>(date.month);
  *day = static_cast<uint8_t>(date.day);
  return true;
}

}  // namespace

BookWorld::BookWorld(const EngineBase& base, GeneratedSources sources,
                     std::vector<PictureView> pictures)
    : base_(&base), sources_(std::move(sources)), pictures_(std::move(pictures)) {}

const Source* BookWorld::source(std::string_view package, std::string_view path) const {
  return find_source(sources_, package, path);
}

std::optional<WorldFile> BookWorld::file(std::string_view package, std::string_view path) const {
  if (auto name = picture_name(package, path)) {
    for (const auto& picture : pictures_) {
      if (picture.id != *name) continue;
      LoadedPicture loaded = base_->load_picture(picture.id, picture.bytes);
      if (loaded.unusable) break;
      return WorldFile{*loaded.bytes, loaded.bytes};
    }
    return WorldFile{base_->placeholder(), nullptr};
  }
  if (package.empty()) return std::nullopt;
  for (const auto& s : package_sources()) {
    if (s.package() == package && s.path() == path) return WorldFile{s.text(), nullptr};
  }
  return std::nullopt;
}

std::optional<std::size_t> BookWorld::font(std::size_t index) const {
  if (index >= base_->font_count()) return std::nullopt;
  return index;
}

CompileOutcome compile_world(const BookWorld& world, LayoutStart start) {
  VellarWorld callbacks{const_cast<BookWorld*>(&world), glue::str("/main.typ"), &answer_source,
                        &answer_file, &answer_today};
  VellarDocument* doc = nullptr;
  VellarDiagnostics* diags = nullptr;
  const int32_t status =
      vellar_compile_from(world.base().handle(), &callbacks, start.answers ? start.answers->handle() : nullptr,
                          start.age_iterations ? VELLAR_COMPILE_AGE_ITERATIONS : 0u, &doc, &diags);
  CompileOutcome out;
  out.diagnostics = glue::take_diagnostics(diags);
  if (status == VELLAR_OK && doc != nullptr) out.document.emplace(doc);
  return out;
}

}  // namespace marrowleaf::typeset
