// The preview page cache: rasterised pages within a byte budget, least recently used out first,
// and the summaries of rendered documents. It has a lock of its own so that a page fetch never
// waits for the job queue; every function but cached_page expects that lock held.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app_api/job_engine.h"

namespace marrowleaf::app {

inline constexpr std::uint64_t kPageCacheBudget = 134'217'728;
inline constexpr std::size_t kRememberedDocuments = 16;

// Straight (not premultiplied) RGBA, 8 bits a channel, rows from the top.
struct PreviewPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string rgba;
};

struct PicturePlacement {
  std::uint64_t section = 0;
  std::uint64_t block = 0;
  std::uint64_t page = 0;
  double width_mm = 0;
  double height_mm = 0;
  std::optional<std::uint32_t> dpi;
  std::optional<std::uint32_t> needed_px;  // pixels across for 300 dpi, as the preflight counts them
  std::optional<std::string> note;  // "moved-to-next-page", "set-in-text", "narrowed-for-text", "page-height"
  double scaled_width_mm = 0;       // the whole picture as scaled, across which `needed_px` counts
  bool bleed = false;               // a full-bleed picture, scaled to cover the page
};

struct PreviewSummary {
  std::vector<std::string> labels;  // one per page
  std::vector<std::pair<std::uint64_t, std::uint64_t>> outline;  // (section, first page)
  std::vector<typeset::ParamWarning> warnings;
  std::vector<PicturePlacement> images;
  DocumentId doc = 0;
  std::uint64_t page_count = 0;
  std::uint64_t book_key = 0;  // the `BookSnapshot::book_key` of the book it was set from
};

struct PageKey {
  DocumentId doc = 0;
  std::uint64_t index = 0;
  float scale = 0;

  // Scales compare by their bits, so 0.0 and -0.0 differ and a NaN equals itself.
  bool operator==(const PageKey& o) const {
    return doc == o.doc && index == o.index && bits(scale) == bits(o.scale);
  }
  static std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  }
};

struct PageKeyHash {
  std::size_t operator()(const PageKey& k) const;
};

struct PageCache {
  explicit PageCache(std::uint64_t budget_) : budget(budget_) {}

  std::mutex lock;
  std::vector<std::shared_ptr<const PreviewSummary>> documents;  // newest first
  struct Entry {
    std::shared_ptr<const PreviewPage> page;
    std::uint64_t stamp = 0;
  };
  std::unordered_map<PageKey, Entry, PageKeyHash> pages;
  std::uint64_t budget;
  std::uint64_t used = 0;
  std::uint64_t clock = 0;
  std::shared_ptr<const PreviewSummary> current;
};

std::shared_ptr<const PreviewPage> find_cached_page(PageCache& cache, DocumentId doc, std::uint64_t index,
                                                    float scale);
// Takes the lock: the page fetch of the interface.
std::shared_ptr<const PreviewPage> cached_page(PageCache& cache, DocumentId doc, std::uint64_t index,
                                               float scale);
// Width and height as 32-bit little-endian, then the pixels.
std::string preview_page_bytes(const PreviewPage& page);
void remember_document(PageCache& cache, std::shared_ptr<const PreviewSummary> summary);
void insert_page(PageCache& cache, const PageKey& key, std::shared_ptr<const PreviewPage> page);
std::shared_ptr<const PreviewSummary> find_document(const PageCache& cache, DocumentId doc);
bool has_page(const PageCache& cache, const PageKey& key);
// Lets go of every page's pixels; the summaries stay, so a page asked for again is rasterised
// from its document without typesetting.
void drop_pages(PageCache& cache);

}  // namespace marrowleaf::app
