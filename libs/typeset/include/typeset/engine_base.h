// The process-wide engine base: the engine's standard library, the fonts (the engine's default
// faces, then the program's own families) with their font book, the placeholder picture, and
// the cache of examined pictures. Built once on first use, never freed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/project.h"
#include "typeset/world.h"

struct VellarBase;

namespace marrowleaf::typeset {

// The 256-byte SVG that stands in for missing or unusable pictures (a grey 300 × 200 box with
// both diagonals).
std::string_view placeholder_svg();

// A picture as loaded for the world: its bytes (shared with the cache) and whether the
// engine cannot use them.
struct LoadedPicture {
  std::shared_ptr<const std::string> bytes;
  bool unusable = false;
};

class EngineBase {
 public:
  EngineBase();
  ~EngineBase();
  EngineBase(const EngineBase&) = delete;
  EngineBase& operator=(const EngineBase&) = delete;

  VellarBase* handle() const { return handle_; }
  std::size_t font_count() const;
  std::string font_family(std::size_t index) const;
  std::string_view placeholder() const { return placeholder_svg(); }

  // The picture's bytes and usability; examined once per id and content.
  LoadedPicture load_picture(std::string_view id, std::string_view bytes) const;
  // Drops cached pictures whose id is not among `ids`.
  void retain_pictures(const std::vector<std::string_view>& ids) const;
  LoadedPicture load_picture(const model::Asset& asset) const {
    return load_picture(asset.id, asset.bytes);
  }
  // How many times a picture was examined (for checks of the cache).
  std::size_t pictures_examined() const;

  // The parsed source of a theme's Typst text as "/theme.typ", made once per theme id.
  Source theme_source(std::string_view theme_id, std::string_view text) const;
  // The generated sources of a compile: the last compile's main and parameter sources edited
  // in place to the new texts (so that what did not change is not parsed again), and the theme.
  // Compiles of a preview window keep sources of their own, so that a window compiled between
  // two compiles of the whole book does not make the second parse the book afresh.
  GeneratedSources generated_sources(std::string_view main, std::string_view params,
                                     const Source& theme, bool window = false) const;

 private:
  struct Cache;
  VellarBase* handle_;
  std::unique_ptr<Cache> cache_;
};

// The base of this process, built on first use (thread-safe).
const EngineBase& engine_base();

// Whether a picture is unusable, without touching the base's cache.
bool check_picture(std::string_view id, std::string_view bytes);
inline bool check_picture(const model::Asset& asset) { return check_picture(asset.id, asset.bytes); }

// True when the picture is damaged and must not reach the engine: decided by the engine's own
// raster and SVG readers, "%PDF-" for PDF, else by the id's extension.
bool sniff_picture(std::string_view id, std::string_view bytes);

}  // namespace marrowleaf::typeset
