// Out of memory in the middle of an edit: the k-th allocation of a batch, an undo or a redo
// fails, for every k in turn. Whatever k, the answer is Internal (or success once k is past
// the last allocation) and book.json, ids, pictures, history, revision and serial are as before.
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "app_api/edit.h"
#include "support/books.h"

namespace {

// 0: allocations succeed; otherwise the allocation that brings `remaining` to 0 fails.
long remaining = 0;
bool armed = false;

void* allocate(std::size_t size) {
  if (armed && --remaining == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms allocate the same way, never failing on purpose: every test of the program
// shares these operators, and memory must be freed the way it was taken.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace marrowleaf::app {
namespace {

using namespace testing;

struct State {
  std::string book;
  std::vector<std::uint64_t> ids;
  std::string pictures;
  std::size_t undo = 0, redo = 0;
  std::uint64_t weight = 0, revision = 0, serial = 0;
  bool operator==(const State&) const = default;
};

State state_of(const Workspace& ws) {
  const auto& p = *ws.project;
  return {book_text(ws), p.section_ids, picture_ids(ws), p.history.undo.size(), p.history.redo.size(),
          p.history.total_weight, p.revision, p.serial};
}

template <typename Prepare, typename Step>
void fail_each_allocation(Prepare prepare, Step step) {
  for (long k = 1;; ++k) {
    Workspace ws;
    prepare(ws);
    const State before = state_of(ws);
    remaining = k;
    armed = true;
    auto result = step(ws);
    const bool hit = remaining <= 0;
    armed = false;
    if (!hit) {
      ASSERT_TRUE(result.ok()) << result.error().message();
      return;
    }
    if (result.ok()) continue;  // the failed allocation was caught and answered inside
    ASSERT_TRUE(result.error().template is<AppError::Internal>()) << k << ": " << result.error().message();
    EXPECT_EQ(state_of(ws), before) << "allocation " << k;
  }
}

std::vector<Op> batch() {
  return {Op::InsertBlock{{0, 0}, para("new")},        Op::EditParagraph{{0, 1}, text("edited")},
          Op::SplitSection{{0, 2}, std::string("half")}, Op::MergeSections{2},
          Op::EditTableCell{{2, 1}, 0, 0, text("c")},    Op::MoveSection{0, 2},
          Op::SetSectionTitle{1, std::string("t")}};
}

void open(Workspace& ws) {
  install_project(ws, std::nullopt, project_of(three_chapters(), {png_asset("p.png")}), true);
}

TEST(OutOfMemory, Batch) {
  std::vector<Op> ops;  // made before the allocations are counted, moved in
  fail_each_allocation(
      [&](Workspace& ws) {
        open(ws);
        ops = batch();
      },
      [&](Workspace& ws) { return apply_ops(ws, std::move(ops)); });
}

TEST(OutOfMemory, UndoAndRedo) {
  fail_each_allocation(
      [](Workspace& ws) {
        open(ws);
        ASSERT_TRUE(apply_ops(ws, batch()).ok());
      },
      [](Workspace& ws) { return undo_redo(ws, true); });
  fail_each_allocation(
      [](Workspace& ws) {
        open(ws);
        ASSERT_TRUE(apply_ops(ws, batch()).ok());
        ASSERT_TRUE(undo_redo(ws, true).ok());
      },
      [](Workspace& ws) { return undo_redo(ws, false); });
}

}  // namespace
}  // namespace marrowleaf::app
