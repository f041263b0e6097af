// The pass decision of a typesetting run, table by table, without the engine.
#include "run/passes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marrowleaf::typeset {
namespace {

PageSetup setup(double inside, double hang_in = 5, double hang_out = 5) {
  PageSetup s;
  s.width_mm = 127.0f;
  s.height_mm = 203.2f;
  s.margin_inside = inside;
  s.margin_outside = 12;
  s.margin_top = 15;
  s.margin_bottom = 18;
  s.header_ascent = 6;
  s.footer_descent = 8;
  s.hang_inside = hang_in;
  s.hang_outside = hang_out;
  return s;
}

TypesetOptions opts(bool single_pass, bool window) {
  TypesetOptions o;
  o.single_pass = single_pass;
  if (window) o.preview_window = PreviewWindow{2, 4, 11};
  return o;
}

struct PassCase {
  std::string name;
  PageSetup used, needed;
  double hang_in, hang_out;
  PassState state;
  TypesetOptions options;
  PassDecision expected;
};

TEST(PassDecision, Table) {
  const PageSetup narrow = setup(16.67), wide = setup(23.01);
  PageSetup less_room = setup(16.67, 3.0, 5);  // a higher gutter step that only shrinks room
  PageSetup other_pages = narrow;
  other_pages.page_count = 720;  // page count and hang room are not compared
  other_pages.hang_inside = 1;

  const std::vector<PassCase> cases = {
      {"same setup stands", narrow, narrow, 0, 0, {true, false}, opts(false, false), {false, false}},
      {"same setup, window: provisional", narrow, narrow, 0, 0, {true, false}, opts(false, true),
       {false, true}},
      {"page count and room not compared", narrow, other_pages, 0, 0, {true, false},
       opts(false, false), {false, false}},
      {"wider gutter: another pass", narrow, wide, 0, 0, {true, false}, opts(false, false),
       {true, false}},
      {"wider gutter, single pass: provisional", narrow, wide, 0, 0, {true, false},
       opts(true, false), {false, true}},
      {"shrinking, first pass with assumed pages: try it", wide, narrow, 0, 0, {true, true},
       opts(false, false), {true, false}},
      {"shrinking, first pass, assumed, single pass: final", wide, narrow, 0, 0, {true, true},
       opts(true, false), {false, false}},
      {"shrinking, first pass, assumed, single pass, window", wide, narrow, 0, 0, {true, true},
       opts(true, true), {false, true}},
      {"shrinking without assumed pages: provisional", wide, narrow, 0, 0, {true, false},
       opts(false, false), {false, true}},
      {"shrinking on a later pass: provisional", wide, narrow, 0, 0, {false, true},
       opts(false, false), {false, true}},
      {"hang exactly room + 0.001: no pass", narrow, less_room, 3.0 + 0.001, 0, {true, false},
       opts(false, false), {false, false}},
      {"hang past the shrunk room: another pass", narrow, less_room, 3.01, 0, {true, false},
       opts(false, false), {true, false}},
      {"hang past the room that did not shrink: stands", narrow, narrow, 9, 9, {true, false},
       opts(false, false), {false, false}},
      {"hang past the shrunk room, single pass: provisional", narrow, less_room, 3.5, 0,
       {true, false}, opts(true, false), {false, true}},
  };
  for (const PassCase& c : cases) {
    const PassDecision got = decide_pass(c.used, c.needed, c.hang_in, c.hang_out, c.state, c.options);
    EXPECT_EQ(got.another_pass, c.expected.another_pass) << c.name;
    EXPECT_EQ(got.provisional, c.expected.provisional) << c.name;
  }
}

TEST(PassDecision, SameLayoutTolerance) {
  PageSetup a = setup(16.67), b = a;
  b.margin_top += 0.001;
  EXPECT_TRUE(same_layout(a, b));
  b.margin_top += 0.0005;
  EXPECT_FALSE(same_layout(a, b));
  b = a;
  b.bleed = PageBleed{3.0f, true};
  a.bleed = PageBleed{3.0f, false};
  EXPECT_FALSE(same_layout(a, b));
}

// Between page-end passes the memo is trimmed once memory in use is past a sixteenth of the
// budget (384 MB of a 6 GB budget): after the first page-end pass always, to mark what it used,
// and after a later one when the memory has grown past half again what the first left.
TEST(PassDecision, TheSupersededPassesMemoGoesWhenMemoryIsHigh) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::size_t budget = 6144 * kMiB;
  struct Case {
    std::size_t in_use;
    std::optional<std::size_t> first;
    std::size_t budget;
    bool goes;
  };
  const Case cases[] = {
      {100 * kMiB, std::nullopt, budget, false},
      {384 * kMiB, std::nullopt, budget, false},
      {384 * kMiB + 1, std::nullopt, budget, true},
      {1000 * kMiB, 1000 * kMiB, budget, false},  // a later pass that took little beside the first
      {1500 * kMiB, 1000 * kMiB, budget, false},
      {1500 * kMiB + 1, 1000 * kMiB, budget, true},
      {300 * kMiB, 100 * kMiB, budget, false},  // grown, but small
      {1, std::nullopt, 0, true},               // no budget: any memory is high
  };
  for (const Case& c : cases) {
    EXPECT_EQ(superseded_memo_goes(c.in_use, c.first, c.budget), c.goes)
        << c.in_use << " after " << c.first.value_or(0) << " of " << c.budget;
  }
}

}  // namespace
}  // namespace marrowleaf::typeset
