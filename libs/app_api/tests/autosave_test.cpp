// The autosave thread on real threads with short delays: what gets written, in which order,
// and what flush, cancel and stop wait for. Times are only ever lower bounds of waits.
#include "app_api/autosave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "autosave_shared.h"
#include "support/scratch.h"

namespace marrowleaf::app {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;

// The title is the request's identity in these tests: request_title reads it back from the
// snapshot and title_of from the written file, so each test gives its requests distinct titles
// wherever it must tell them apart. The asset list is empty, not null.
AutosaveRequest write_request(AutosaveTargetKind kind, const std::string& path,
                              const std::string& title) {
  model::ProjectFile project = testing::small_project(title);
  // The book is copied out of the local project into shared const storage, so the request still
  // owns its data when the autosave thread reads it after this function has returned.
  AutosaveSnapshot snapshot{project.meta, std::make_shared<const model::Book>(project.book),
                            std::make_shared<const std::vector<model::Asset>>()};
  return AutosaveRequest{AutosaveRequest::Write{{kind, path}, std::move(snapshot)}};
}

// A Remove carries a target and no snapshot, so it has no title and request_title gives "<remove>"
// for it.
AutosaveRequest remove_request(AutosaveTargetKind kind, const std::string& path) {
  return AutosaveRequest{AutosaveRequest::Remove{{kind, path}}};
}

// The argument is used as a file path. A file that is missing or does not open as a project yields
// "<unreadable>", so a comparison fails with a readable message instead of the test dereferencing
// an empty result.
std::string title_of(const std::string& request_title_or_file) {
  auto opened = model::open_project(request_title_or_file);
  return opened.ok() ? opened->book.metadata.title : "<unreadable>";
}

std::string request_title(const AutosaveRequest& r) {
  if (auto* w = std::get_if<AutosaveRequest::Write>(&r.variant)) return w->snapshot.book->metadata.title;
  return "<remove>";
}

// Records what the thread executes and the failures it reports; can hold the thread inside a
// request until released.
struct Recorder {
  // Guards the four fields below while the autosave thread is running requests. Tests read
  // failures directly only after a flush or cancel has returned.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> executed;
  std::vector<AutosaveFailure> failures;
  // While true, the hook blocks its request. Tests set it before their first post, so the first
  // request already finds it true.
  bool hold = false;
  // True from the hook's entry until its wait ends, which is what wait_inside looks for.
  bool inside = false;

  // Runs on the autosave thread and captures this, so the Recorder has to outlive the handle; the
  // tests declare it first for that reason. The title is recorded on entry: its presence in seen()
  // proves that the request was begun, not that its file exists, so tests flush or cancel before
  // they look at the disk.
  std::function<void(const AutosaveRequest&)> hook() {
    return [this](const AutosaveRequest& r) {
      std::unique_lock g(m);
      executed.push_back(request_title(r));
      inside = true;
      cv.notify_all();
      // The wait gives up the mutex while it blocks, which lets seen, wait_inside and release take
      // it. With hold false it passes straight through.
      cv.wait(g, [&] { return !hold; });
      inside = false;
    };
  }
  // Collects failures only; a request that succeeds leaves the list alone. Like the hook, it
  // captures this and is called while the handle lives.
  AutosaveStatusCallback callback() {
    return [this](AutosaveAction action, ErrorCode code) {
      std::lock_guard g(m);
      failures.push_back({action, code});
      cv.notify_all();
    };
  }
  // Waits without a time limit, and needs hold to be true: otherwise inside could turn true and
  // false again before this thread looks, and the wait would never end.
  void wait_inside() {
    std::unique_lock g(m);
    cv.wait(g, [&] { return inside; });
  }
  // hold stays false afterwards, so later requests go through the hook without stopping.
  void release() {
    std::lock_guard g(m);
    hold = false;
    cv.notify_all();
  }
  // Returns a copy made under the lock, so a test can poll it while the thread is still appending.
  std::vector<std::string> seen() {
    std::lock_guard g(m);
    return executed;
  }
};

// The quiet delay counts from the latest change, and the longest delay caps how far further
// changes can push the write back. Without a recovery argument the thread starts with no recovery
// folder.
AutosaveHandle start(Recorder& rec, std::chrono::milliseconds quiet, std::chrono::milliseconds longest,
                     std::optional<std::string> recovery = std::nullopt) {
  auto handle = start_autosave_with(std::move(recovery), quiet, longest, rec.callback(), rec.hook());
  EXPECT_TRUE(handle.ok());
  return std::move(handle).value();
}

TEST(Autosave, OneChangeIsWrittenAfterTheQuietDelay) {
  ScratchDir dir;
  Recorder rec;
  AutosaveHandle handle = start(rec, 200ms, 5000ms);
  const std::string project = dir / "book.marrowleaf";
  // Taken before the post, so the measured time includes the thread's whole wait, and a slow
  // machine can only make it longer.
  const auto posted = std::chrono::steady_clock::now();
  post_autosave_request(handle, write_request(AutosaveTargetKind::SavedCopy, project, "Quiet"));
  // The 10 s limit turns a thread that never writes into a failed expectation instead of a hang.
  while (rec.seen().empty() && std::chrono::steady_clock::now() - posted < 10s) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - posted, 200ms);
  // The hook has only recorded the title by now; the flush waits for the request to end, so the
  // file can be opened next.
  EXPECT_EQ(flush_autosave(handle).kind, FlushOutcome::Kind::Finished);
  EXPECT_EQ(title_of(project + ".autosave"), "Quiet");
  EXPECT_FALSE(testing::exists(project)) << "the project file itself is never written";
}

TEST(Autosave, NewerRequestReplacesAWaitingOne) {
  ScratchDir dir;
  Recorder rec;
  // With 10 s delays all three posts arrive while the first one is still waiting. Short delays
  // could let "First" run before "Third" is posted.
  AutosaveHandle handle = start(rec, 10s, 10s);
  const std::string project = dir / "book.marrowleaf";
  for (const char* title : {"First", "Second", "Third"}) {
    post_autosave_request(handle, write_request(AutosaveTargetKind::SavedCopy, project, title));
  }
  EXPECT_EQ(flush_autosave(handle).kind, FlushOutcome::Kind::Finished);
  // Exactly one entry: the two older requests are replaced, not queued behind the newest.
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"Third"});
  EXPECT_EQ(title_of(project + ".autosave"), "Third");
  EXPECT_TRUE(rec.failures.empty());
}

TEST(Autosave, ContinuousChangesAreWrittenByTheLongestDelay) {
  ScratchDir dir;
  Recorder rec;
  AutosaveHandle handle = start(rec, 100ms, 300ms);
  const std::string project = dir / "book.marrowleaf";
  // Each change comes before the quiet delay of the previous one ends; the longest delay still
  // has the thread write while they go on.
  const auto begin = std::chrono::steady_clock::now();
  int n = 0;
  // A post about every 20 ms keeps restarting the 100 ms quiet delay, so that delay alone would
  // not run out. The 300 ms cap ends the loop after roughly 15 posts.
  while (rec.seen().empty() && std::chrono::steady_clock::now() - begin < 20s) {
    post_autosave_request(handle, write_request(AutosaveTargetKind::SavedCopy, project,
                                                "v" + std::to_string(++n)));
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_FALSE(rec.seen().empty());
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 300ms);
  // Posted after a write has begun, so it counts as a new request, and the flush has to see this
  // one through as well.
  post_autosave_request(handle, write_request(AutosaveTargetKind::SavedCopy, project, "last"));
  EXPECT_EQ(flush_autosave(handle).kind, FlushOutcome::Kind::Finished);
  EXPECT_EQ(title_of(project + ".autosave"), "last");
}

TEST(Autosave, FlushSkipsTheDelays) {
  ScratchDir dir;
  Recorder rec;
  AutosaveHandle handle = start(rec, 10s, 10s);
  // With nothing posted there is nothing to wait for, so even a zero timeout gives Finished.
  EXPECT_EQ(flush_autosave(handle, 0ms).kind, FlushOutcome::Kind::Finished);
  post_autosave_request(handle, write_request(AutosaveTargetKind::SavedCopy, dir / "b.marrowleaf", "Now"));
  // A flush that runs out of time leaves its wish in force: the request still goes at once.
  EXPECT_EQ(flush_autosave(handle, 0ms).kind, FlushOutcome::Kind::TimedOut);
  // The file is expected without sitting out the 10 s delays, because the flush that timed out has
  // already asked for the request to run.
  EXPECT_EQ(flush_autosave(handle).kind, FlushOutcome::Kind::Finished);
  EXPECT_EQ(title_of(dir / "b.marrowleaf.autosave"), "Now");
}

TEST(Autosave, FlushRunsTheRunningAndThePendingRequest) {
  ScratchDir dir;
  Recorder rec;
  // Zero delays make the thread take up the first request at once, which wait_inside relies on.
  AutosaveHandle handle = start(rec, 0ms, 0ms);
  const std::string project = dir / "book.marrowleaf";
  rec.hold = true;
  post_autosave_request(handle, write_request(AutosaveTargetKind::SavedCopy, project, "Running"));
  rec.wait_inside();
  // Long delays do not matter for the newer request: the flush has it executed at once.
  handle.shared().quiet_delay = 10s;  // only the thread reads it, and it is inside the hook
  // "Running" is already being executed, so this post cannot replace it and waits behind it.
  post_autosave_request(handle, write_request(AutosaveTargetKind::SavedCopy, project, "Pending"));
  FlushOutcome outcome;
  std::thread flusher([&] { outcome = flush_autosave(handle); });
  // Gives the flusher time to start waiting before the release. The expectations hold in either
  // order, so the sleep only makes the interesting order likely.
  std::this_thread::sleep_for(20ms);
  rec.release();
  // The flusher writes outcome through a reference, so it may be read only after the join.
  flusher.join();
  EXPECT_EQ(outcome.kind, FlushOutcome::Kind::Finished);
  EXPECT_EQ(rec.seen(), (std::vector<std::string>{"Running", "Pending"}));
  EXPECT_EQ(title_of(project + ".autosave"), "Pending");
}

TEST(Autosave, CancelWaitsForTheRunningWriteAndDropsThePendingOne) {
  ScratchDir dir;
  Recorder rec;
  AutosaveHandle handle = start(rec, 0ms, 0ms);
  // The folders in this path do not exist, so executing the request would add a failure. The empty
  // failure list at the end is thus a second proof that it was dropped.
  const std::string bad = dir / "missing/folder/book.marrowleaf";  // would fail if executed
  rec.hold = true;
  post_autosave_request(handle, write_request(AutosaveTargetKind::SavedCopy, dir / "b.marrowleaf", "Running"));
  rec.wait_inside();
  post_autosave_request(handle, write_request(AutosaveTargetKind::SavedCopy, bad, "Dropped"));
  // Atomic because this thread reads it while the canceller may be writing it.
  std::atomic<bool> returned{false};
  std::thread canceller([&] {
    cancel_autosave(handle);
    returned = true;
  });
  // A short window in which a cancel that does not wait would show itself. A slow machine can hide
  // such an early return but cannot cause a false failure.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned) << "cancel returned while a write was running";
  rec.release();
  canceller.join();
  EXPECT_TRUE(testing::exists(dir / "b.marrowleaf.autosave"));
  // The handle stays usable after a cancel, and a dropped request counts neither as outstanding
  // nor as failed.
  EXPECT_EQ(flush_autosave(handle).kind, FlushOutcome::Kind::Finished);
  EXPECT_EQ(rec.seen(), std::vector<std::string>{"Running"});
  EXPECT_TRUE(rec.failures.empty());
}

TEST(Autosave, DroppingTheHandleDropsThePendingRequest) {
  ScratchDir dir;
  Recorder rec;
  {
    // The inner scope ends the handle's life long before the 10 s delay is over. The Recorder sits
    // outside it, so it is still there while the thread stops and can be read afterwards.
    AutosaveHandle handle = start(rec, 10s, 10s);
    post_autosave_request(handle, write_request(AutosaveTargetKind::SavedCopy, dir / "b.marrowleaf", "Never"));
  }
  EXPECT_TRUE(rec.seen().empty());
  EXPECT_FALSE(testing::exists(dir / "b.marrowleaf.autosave"));
}

TEST(Autosave, FailuresReachTheCallbackAndTheFlush) {
  ScratchDir dir;
  // A plain file where a path needs a folder. Going through it gives WriteFailed, whereas a folder
  // that is merely absent gives NotFound.
  testing::write_file(dir / "file", "not a folder");
  using K = AutosaveTargetKind;
  struct Case {
    const char* name;
    AutosaveRequest request;
    std::optional<AutosaveFailure> failure;  // none: success, no callback
  };
  std::vector<Case> cases;
  cases.push_back({"write into a missing folder", write_request(K::SavedCopy, dir / "none/b.marrowleaf", "X"),
                   AutosaveFailure{AutosaveAction::Write, ErrorCode::NotFound}});
  cases.push_back({"write below a file", write_request(K::SavedCopy, dir / "file/b.marrowleaf", "X"),
                   AutosaveFailure{AutosaveAction::Write, ErrorCode::WriteFailed}});
  cases.push_back({"recovery folder below a file", write_request(K::RecoveryFile, dir / "file/Recovery/u.marrowleaf", "X"),
                   AutosaveFailure{AutosaveAction::Write, ErrorCode::WriteFailed}});
  // Removing something that is already absent is a success, since the wanted state is reached.
  cases.push_back({"remove of a missing copy", remove_request(K::SavedCopy, dir / "none.marrowleaf"), std::nullopt});
  cases.push_back({"remove of a missing recovery file", remove_request(K::RecoveryFile, dir / "none.marrowleaf"),
                   std::nullopt});
  cases.push_back({"remove below a file", remove_request(K::RecoveryFile, dir / "file/x.marrowleaf"),
                   AutosaveFailure{AutosaveAction::Remove, ErrorCode::WriteFailed}});
  // A new Recorder and thread for each case keep one case's failure out of the next one's count
  // and flush result.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    AutosaveHandle handle = start(rec, 0ms, 0ms);
    post_autosave_request(handle, std::move(c.request));
    // Taken before rec.failures is read: once the flush returns, the callback for this request has
    // already run.
    const FlushOutcome outcome = flush_autosave(handle);
    if (!c.failure) {
      EXPECT_EQ(outcome.kind, FlushOutcome::Kind::Finished);
      EXPECT_TRUE(rec.failures.empty());
      continue;
    }
    ASSERT_EQ(outcome.kind, FlushOutcome::Kind::Failed);
    EXPECT_EQ(outcome.failure, c.failure);
    ASSERT_EQ(rec.failures.size(), 1u);
    EXPECT_EQ(rec.failures[0], *c.failure);
    // A later flush with nothing new still reports the newest executed request's failure.
    EXPECT_EQ(flush_autosave(handle, 0ms).kind, FlushOutcome::Kind::Failed);
    // A success afterwards clears it.
    post_autosave_request(handle, remove_request(K::SavedCopy, dir / "none.marrowleaf"));
    EXPECT_EQ(flush_autosave(handle).kind, FlushOutcome::Kind::Finished);
  }
}

TEST(Autosave, AnExceptionIsAnInternalFailure) {
  ScratchDir dir;
  Recorder rec;
  // The hook throws on the autosave thread, where an exception that escaped would end the whole
  // process. It has to be caught there and turned into a failure.
  auto handle = start_autosave_with(std::nullopt, 0ms, 0ms, rec.callback(),
                                    [](const AutosaveRequest&) { throw std::runtime_error("boom"); });
  ASSERT_TRUE(handle.ok());
  for (int i = 0; i < 2; ++i) {  // the thread goes on after it
    post_autosave_request(*handle, write_request(AutosaveTargetKind::SavedCopy, dir / "b.marrowleaf", "X"));
    const FlushOutcome outcome = flush_autosave(*handle);
    ASSERT_EQ(outcome.kind, FlushOutcome::Kind::Failed);
    // The action still comes from the request that was running, here a Write; only the code says
    // that the cause was internal.
    EXPECT_EQ(outcome.failure, (AutosaveFailure{AutosaveAction::Write, ErrorCode::Internal}));
  }
  EXPECT_EQ(rec.failures.size(), 2u);
}

TEST(Autosave, RecoveryFileCreatesItsFoldersAndRemoveDeletesIt) {
  ScratchDir dir;
  Recorder rec;
  // Neither "data" nor "Recovery" exists yet; starting with a missing recovery folder is allowed,
  // and the first recovery write creates both levels.
  AutosaveHandle handle = start(rec, 0ms, 0ms, dir / "data/Recovery");
  const std::string file = dir / "data/Recovery/untitled-1.marrowleaf";
  post_autosave_request(handle, write_request(AutosaveTargetKind::RecoveryFile, file, "Untitled"));
  ASSERT_EQ(flush_autosave(handle).kind, FlushOutcome::Kind::Finished);
  EXPECT_EQ(title_of(file), "Untitled");
  // A recovery file is written at the target path itself; the ".autosave" suffix belongs to saved
  // copies only.
  EXPECT_FALSE(testing::exists(file + ".autosave"));
  post_autosave_request(handle, remove_request(AutosaveTargetKind::RecoveryFile, file));
  ASSERT_EQ(flush_autosave(handle).kind, FlushOutcome::Kind::Finished);
  EXPECT_FALSE(testing::exists(file));
  // Remove takes the file and leaves its folder in place.
  EXPECT_TRUE(testing::exists(dir / "data/Recovery"));
}

TEST(Autosave, RemoveTargetNamesTheRightFile) {
  ScratchDir dir;
  testing::write_file(dir / "p.marrowleaf", "project");
  testing::write_file(dir / "p.marrowleaf.autosave", "copy");
  // For a SavedCopy the target holds the project's path and the suffix is added to it, so the
  // project next to the copy must survive.
  ASSERT_TRUE(remove_autosave_target({AutosaveTargetKind::SavedCopy, dir / "p.marrowleaf"}).ok());
  EXPECT_TRUE(testing::exists(dir / "p.marrowleaf"));
  EXPECT_FALSE(testing::exists(dir / "p.marrowleaf.autosave"));
  // The copy is already gone, so this second call covers the remove that finds nothing.
  ASSERT_TRUE(remove_autosave_target({AutosaveTargetKind::SavedCopy, dir / "p.marrowleaf"}).ok());
  // The same path under the other kind now means the file itself, so this call does delete it.
  ASSERT_TRUE(remove_autosave_target({AutosaveTargetKind::RecoveryFile, dir / "p.marrowleaf"}).ok());
  EXPECT_FALSE(testing::exists(dir / "p.marrowleaf"));
  // The explicit length 3 keeps the zero byte inside the string; without it the string would end
  // after "a". A path with such a byte is refused.
  EXPECT_FALSE(remove_autosave_target({AutosaveTargetKind::RecoveryFile, std::string("a\0b", 3)}).ok());
}

TEST(Autosave, StartRemovesWritesCutShortInTheRecoveryFolder) {
  ScratchDir dir;
  const std::string folder = dir / "Recovery";
  // A folder whose name matches the pattern: the clean-up takes files only, so it must remain.
  std::filesystem::create_directories(folder + "/folder.marrowleaf.saving");
  testing::write_file(folder + "/untitled-20261228-101010-4242-1.marrowleaf.saving", "");
  // The ending is matched without regard to case, so this one goes too. In contrast,
  // "notes.saving" lacks the project extension and stays.
  testing::write_file(folder + "/b.MARROWLEAF.saving", "PK half an archive");
  testing::write_file(folder + "/kept.marrowleaf", "a Recovery file");
  testing::write_file(folder + "/notes.saving", "not ours");
  // The clean-up is finished when this call returns, as the folder is listed straight away with no
  // flush between.
  auto handle = start_autosave(folder, 10ms, 20ms, {});
  ASSERT_TRUE(handle.ok());
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
  // A directory iterator gives entries in no particular order, so the names are sorted before the
  // comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"folder.marrowleaf.saving", "kept.marrowleaf", "notes.saving"}));
  EXPECT_TRUE(start_autosave(dir / "missing", 10ms, 20ms, {}).ok());
}

TEST(Autosave, UntitledCounterSurvivesInTheHandle) {
  Recorder rec;
  AutosaveHandle handle = start(rec, 10s, 10s);
  // The counter starts at 0 and is returned by reference, so the increment changes the handle's
  // own state. The move below carries that state along and the count goes on to 2.
  EXPECT_EQ(++handle.untitled_counter(), 1u);
  AutosaveHandle moved = std::move(handle);
  EXPECT_EQ(++moved.untitled_counter(), 2u);
}

}  // namespace
}  // namespace marrowleaf::app
