// The process-wide engine base: the binding's base over the default and own fonts, the
// placeholder picture, and the picture cache under its own lock (never held while a picture is
// examined).
#include "typeset/engine_base.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "engine_glue.h"
#include "model/picture.h"
#include "typeset/fonts.h"

namespace marrowleaf::typeset {
namespace {

constexpr std::string_view kPlaceholder =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\" viewBox=\"0 0 300 200\">\n"
    "<rect x=\"1\" y=\"1\" width=\"298\" height=\"198\" fill=\"#f0f0f0\" stroke=\"#999\" stroke-width=\"2\"/>\n"
    "<path d=\"M1 1L299 199M299 1L1 199\" stroke=\"#bbb\" stroke-width=\"1.5\"/>\n"
    "</svg>\n";
static_assert(kPlaceholder.size() == 256);

}  // namespace

std::string_view placeholder_svg() { return kPlaceholder; }

struct EngineBase::Cache {
  std::mutex lock;
  // By id: the bytes the book gave, which a later request is compared with, and the picture as
  // loaded from them.
  std::map<std::string, std::pair<std::shared_ptr<const std::string>, LoadedPicture>, std::less<>> pictures;
  std::size_t examined = 0;
  std::map<std::string, Source, std::less<>> theme_sources;
  // The kept main and parameter sources of whole-book compiles [0] and window compiles [1].
  std::optional<Source> main_source[2];
  std::optional<Source> params_source[2];
};

EngineBase::EngineBase() : handle_(nullptr), cache_(std::make_unique<Cache>()) {
  std::vector<VellarData> files;
  for (const auto& font : own_font_files()) files.push_back(glue::lend(font.bytes, nullptr));
  handle_ = vellar_base_new(files.data(), files.size());
}

EngineBase::~EngineBase() { vellar_base_free(handle_); }

std::size_t EngineBase::font_count() const { return vellar_base_font_count(handle_); }

std::string EngineBase::font_family(std::size_t index) const {
  return std::string(glue::view(vellar_base_font_family(handle_, index)));
}

LoadedPicture EngineBase::load_picture(std::string_view id, std::string_view bytes) const {
  {
    std::lock_guard guard(cache_->lock);
    auto it = cache_->pictures.find(id);
    if (it != cache_->pictures.end() && *it->second.first == bytes) return it->second.second;
  }
  auto given = std::make_shared<const std::string>(bytes);
  // The engine never sees a colour profile or compressed text that zlib does not read whole
  // within the budget: its decoders would inflate it whole.
  auto lean = model::png_without_costly_chunks(bytes);
  auto served = lean ? std::make_shared<const std::string>(std::move(*lean)) : given;
  LoadedPicture loaded{served, sniff_picture(id, *served)};
  std::lock_guard guard(cache_->lock);
  cache_->examined++;
  cache_->pictures.insert_or_assign(std::string(id), std::pair{given, loaded});
  return loaded;
}

void EngineBase::retain_pictures(const std::vector<std::string_view>& ids) const {
  std::lock_guard guard(cache_->lock);
  for (auto it = cache_->pictures.begin(); it != cache_->pictures.end();) {
    bool kept = false;
    for (auto id : ids) kept = kept || id == it->first;
    it = kept ? std::next(it) : cache_->pictures.erase(it);
  }
}

std::size_t EngineBase::pictures_examined() const {
  std::lock_guard guard(cache_->lock);
  return cache_->examined;
}

Source EngineBase::theme_source(std::string_view theme_id, std::string_view text) const {
  {
    std::lock_guard guard(cache_->lock);
    auto it = cache_->theme_sources.find(theme_id);
    if (it != cache_->theme_sources.end() && it->second.text() == text) return it->second;
  }
  Source made = make_generated_source("/theme.typ", text);
  std::lock_guard guard(cache_->lock);
  cache_->theme_sources.insert_or_assign(std::string(theme_id), made);
  return made;
}

GeneratedSources EngineBase::generated_sources(std::string_view main, std::string_view params,
                                               const Source& theme, bool window) const {
  const std::size_t slot = window ? 1 : 0;
  std::optional<Source> kept_main, kept_params;
  {
    std::lock_guard guard(cache_->lock);
    kept_main = std::exchange(cache_->main_source[slot], std::nullopt);
    kept_params = std::exchange(cache_->params_source[slot], std::nullopt);
  }
  // Edited outside the lock; a text that cannot replace the kept one is made afresh.
  auto reuse = [](std::optional<Source>& kept, std::string_view path, std::string_view text) {
    if (kept && kept->replace(text)) return *kept;
    return make_generated_source(path, text);
  };
  GeneratedSources out{reuse(kept_main, "/main.typ", main), reuse(kept_params, "/params.typ", params),
                       theme};
  std::lock_guard guard(cache_->lock);
  cache_->main_source[slot] = out.main;
  cache_->params_source[slot] = out.params;
  return out;
}

const EngineBase& engine_base() {
  static const EngineBase* base = new EngineBase();  // lives to the end of the process
  return *base;
}

bool check_picture(std::string_view id, std::string_view bytes) { return sniff_picture(id, bytes); }

}  // namespace marrowleaf::typeset
