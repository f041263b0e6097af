// The preview page cache: hashed look-ups, unique use stamps, eviction of the smallest stamp by
// a scan over all entries.
#include "app_api/page_cache.h"

#include <algorithm>


namespace marrowleaf::app {

// Keeps rasterised pages and recent document summaries in memory for the preview job. A page entry
// is stamped with the cache's clock when it is inserted or looked up, and an insertion evicts the
// smallest stamps until the new page fits the byte budget. Except in cached_page, the cache's lock
// is not taken here, so callers sharing the cache must already hold it.
std::size_t PageKeyHash::operator()(const PageKey& k) const {
  std::uint64_t h = k.doc * 0x9E3779B97F4A7C15ull;
  h ^= k.index + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  h ^= PageKey::bits(k.scale) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

std::shared_ptr<const PreviewPage> find_cached_page(PageCache& cache, DocumentId doc, std::uint64_t index,
                                                    float scale) {
  ++cache.clock;
  auto it = cache.pages.find(PageKey{doc, index, scale});
  // A miss has advanced the clock too; that leaves a gap between stamps but no duplicate.
  if (it == cache.pages.end()) return nullptr;
  it->second.stamp = cache.clock;
  return it->second.page;
}

std::shared_ptr<const PreviewPage> cached_page(PageCache& cache, DocumentId doc, std::uint64_t index,
                                               float scale) {
  std::lock_guard guard(cache.lock);
  return find_cached_page(cache, doc, index, scale);
}

std::string preview_page_bytes(const PreviewPage& page) {
  std::string bytes;
  bytes.reserve(8 + page.rgba.size());
  for (std::uint32_t v : {page.width, page.height}) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  bytes += page.rgba;
  return bytes;
}

void remember_document(PageCache& cache, std::shared_ptr<const PreviewSummary> summary) {
  const DocumentId doc = summary->doc;
  // Removing the same id first moves a repeated document to the front, and the resize below then
  // drops the longest-remembered ones at the back.
  std::erase_if(cache.documents, [&](const auto& s) { return s->doc == doc; });
  cache.documents.insert(cache.documents.begin(), std::move(summary));
  if (cache.documents.size() > kRememberedDocuments) cache.documents.resize(kRememberedDocuments);
}

void insert_page(PageCache& cache, const PageKey& key, std::shared_ptr<const PreviewPage> page) {
  const std::uint64_t size = page->rgba.size();
  // Without this return, an oversized page would empty the whole cache in the loop below.
  if (size > cache.budget) return;
  // emplace would keep an existing entry, so the old page and its bytes are taken out first.
  if (auto it = cache.pages.find(key); it != cache.pages.end()) {
    cache.used -= it->second.page->rgba.size();
    cache.pages.erase(it);
  }
  // With a budget of 100, 90 used and 30 to add, evicting a 15-byte page leaves 105, so another
  // one goes.
  while (cache.used + size > cache.budget && !cache.pages.empty()) {
    auto oldest = std::min_element(cache.pages.begin(), cache.pages.end(), [](const auto& a, const auto& b) {
      return a.second.stamp < b.second.stamp;
    });
    cache.used -= oldest->second.page->rgba.size();
    cache.pages.erase(oldest);
  }
  ++cache.clock;
  cache.used += size;
  cache.pages.emplace(key, PageCache::Entry{std::move(page), cache.clock});
}

std::shared_ptr<const PreviewSummary> find_document(const PageCache& cache, DocumentId doc) {
  for (const auto& s : cache.documents) {
    if (s->doc == doc) return s;
  }
  return nullptr;
}

bool has_page(const PageCache& cache, const PageKey& key) { return cache.pages.count(key) != 0; }

void drop_pages(PageCache& cache) {
  cache.pages.clear();
  cache.used = 0;
}

}  // namespace marrowleaf::app
