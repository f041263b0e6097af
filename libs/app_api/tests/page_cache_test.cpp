#include "app_api/page_cache.h"

#include <gtest/gtest.h>

#include <cmath>

namespace marrowleaf::app {
namespace {

std::shared_ptr<const PreviewPage> page_of(std::size_t bytes, char fill = 'x') {
  auto p = std::make_shared<PreviewPage>();
  p->width = 1;
  p->height = 1;
  p->rgba.assign(bytes, fill);
  return p;
}

std::shared_ptr<const PreviewSummary> summary_of(DocumentId doc) {
  auto s = std::make_shared<PreviewSummary>();
  s->doc = doc;
  return s;
}

TEST(PageCache, EvictsTheLeastRecentlyUsed) {
  PageCache cache(10);
  insert_page(cache, {1, 0, 1.0f}, page_of(4));  // A
  insert_page(cache, {1, 1, 1.0f}, page_of(4));  // B
  insert_page(cache, {1, 2, 1.0f}, page_of(4));  // C evicts A
  EXPECT_FALSE(has_page(cache, {1, 0, 1.0f}));
  EXPECT_TRUE(has_page(cache, {1, 1, 1.0f}));
  EXPECT_EQ(cache.used, 8u);
  ASSERT_NE(find_cached_page(cache, 1, 1, 1.0f), nullptr);  // B used again
  insert_page(cache, {1, 3, 1.0f}, page_of(4));            // D evicts C, not B
  EXPECT_TRUE(has_page(cache, {1, 1, 1.0f}));
  EXPECT_FALSE(has_page(cache, {1, 2, 1.0f}));
  EXPECT_TRUE(has_page(cache, {1, 3, 1.0f}));
}

TEST(PageCache, SizesAndReplacement) {
  PageCache cache(10);
  insert_page(cache, {1, 0, 1.0f}, page_of(6));
  insert_page(cache, {1, 1, 1.0f}, page_of(11));  // larger than the budget: not kept, nothing evicted
  EXPECT_EQ(cache.pages.size(), 1u);
  EXPECT_EQ(cache.used, 6u);
  // Replacing a key corrects `used` first, so nothing else is evicted for it.
  insert_page(cache, {1, 2, 1.0f}, page_of(4));
  insert_page(cache, {1, 0, 1.0f}, page_of(6, 'y'));
  EXPECT_EQ(cache.pages.size(), 2u);
  EXPECT_EQ(cache.used, 10u);
  EXPECT_EQ(find_cached_page(cache, 1, 0, 1.0f)->rgba, std::string(6, 'y'));
  insert_page(cache, {2, 0, 1.0f}, page_of(10));  // exactly the budget: kept, the rest goes
  EXPECT_EQ(cache.pages.size(), 1u);
  EXPECT_EQ(cache.used, 10u);
}

TEST(PageCache, KeysAndClock) {
  PageCache cache(100);
  insert_page(cache, {1, 0, 1.0f}, page_of(4));
  insert_page(cache, {1, 0, 1.5f}, page_of(4));
  EXPECT_EQ(cache.pages.size(), 2u);  // scales are part of the key
  const std::uint64_t clock = cache.clock;
  EXPECT_EQ(find_cached_page(cache, 9, 9, 1.0f), nullptr);
  EXPECT_EQ(cache.clock, clock + 1);  // a miss still advances the clock
  EXPECT_FALSE(has_page(cache, {1, 0, -0.0f}));
  EXPECT_EQ(cache.clock, clock + 1);  // has_page touches nothing
  const float nan = std::nanf("");
  insert_page(cache, {1, 0, nan}, page_of(4));
  EXPECT_TRUE(has_page(cache, {1, 0, nan}));  // the same bits
  EXPECT_EQ(preview_page_bytes(PreviewPage{0x01020304, 2, "ab"}), std::string("\x04\x03\x02\x01\x02\0\0\0ab", 10));
  EXPECT_NE(cached_page(cache, 1, 0, 1.5f), nullptr);
}

TEST(PageCache, RememberedDocuments) {
  PageCache cache(10);
  for (DocumentId d = 1; d <= 16; ++d) remember_document(cache, summary_of(d));
  remember_document(cache, summary_of(3));  // moves to the front without growing the list
  ASSERT_EQ(cache.documents.size(), 16u);
  EXPECT_EQ(cache.documents.front()->doc, 3u);
  remember_document(cache, summary_of(17));  // a seventeenth drops the oldest (1)
  ASSERT_EQ(cache.documents.size(), 16u);
  EXPECT_EQ(find_document(cache, 1), nullptr);
  EXPECT_NE(find_document(cache, 2), nullptr);
  EXPECT_EQ(cache.documents.front()->doc, 17u);
}

}  // namespace
}  // namespace marrowleaf::app
