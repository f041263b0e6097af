// The job thread with the stand-in engine on real threads: orders of events, supersession,
// stop, the preview strategy, exports and failures. Gates hold a run where order matters.
#include "app_api/jobs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "app_api/job_stub.h"
#include "jobs/worker_state.h"
#include "support/job_events.h"
#include "support/scratch.h"

namespace marrowleaf::app {
namespace {

using testing::EventLog;
using testing::stub_book;
using Strings = std::vector<std::string>;

// Page numbers count from 0 and scale 1 is the default, so most tests pass just the pages.
JobTask preview(std::vector<std::uint64_t> pages, float scale = 1.0f) {
  return JobTask{JobTask::Preview{std::move(pages), scale, {}}};
}
JobTask preflight() { return JobTask{JobTask::Preflight{}}; }
JobTask export_pdf(std::string path) { return JobTask{JobTask::ExportPdf{std::move(path), {}}}; }
JobTask export_epub(std::string path) {
  return JobTask{JobTask::ExportEpub{std::move(path), "2026-10-21T08:00:00Z", std::nullopt, false}};
}

// Runs a real job thread against the stub engine and reads the result from the event log. A test
// calls start() itself, because some have to set up the log before the thread exists.
class Jobs : public ::testing::Test {
 protected:
  // The engine is shared with the thread, so a test can open gates and read counters while jobs
  // run. The budget limits the page cache.
  void start(std::uint64_t budget = kPageCacheBudget) {
    engine_ = std::make_shared<StubJobEngine>();
    auto runner = start_job_thread(log_.sink(), budget, engine_);
    ASSERT_TRUE(runner.ok());
    runner_.emplace(std::move(runner).value());
  }
  // Returns the number of the job. Numbers start at 1 and follow the order of submission, which is
  // why the tests can write them into the expected texts.
  std::uint64_t submit(BookSnapshot book, JobTask task) { return submit_job(*runner_, std::move(book), std::move(task)); }
  void TearDown() override {
    // Has to come before the runner is destroyed: stopping waits for the running job, and a job
    // held at a closed gate would never end. The engine is null when a test did not get as far as
    // start().
    if (engine_) engine_->open_all_gates();
    runner_.reset();
  }

  // The documents job `job` rendered, in order.
  std::vector<DocumentId> rendered_documents(std::uint64_t job) {
    std::vector<DocumentId> docs;
    for (const JobEvent& e : log_.events()) {
      if (e.job == job && std::holds_alternative<JobEvent::Rendered>(e.data)) {
        docs.push_back(std::get<JobEvent::Rendered>(e.data).summary->doc);
      }
    }
    return docs;
  }

  // Declared before the runner and so destroyed after it, since the job thread writes events here
  // until it has stopped.
  EventLog log_;
  std::shared_ptr<JobQueue> queue_holder_;  // read by the lock-checking sink
  std::shared_ptr<StubJobEngine> engine_;
  // Optional so that a test can stop the thread in the middle by calling reset().
  std::optional<JobRunner> runner_;
};

// At most one preview waits at a time. The order matters to a listener: it hears of job 3 before
// it is told that job 2 was dropped.
TEST_F(Jobs, AWaitingPreviewIsSupersededRightAfterTheNewOneIsQueued) {
  start();
  testing::ScratchDir dir;
  submit(stub_book("stub:gate:a", 1, 1), export_pdf(dir / "held.pdf"));
  // Once typesetting is reported, the worker is busy with the held job, so the next two jobs are
  // certain to wait.
  ASSERT_TRUE(log_.wait_for("progress 1 typesetting"));
  submit(stub_book("B", 1, 1), preview({0}));
  submit(stub_book("B", 1, 1), preview({0}));
  // Compared without waiting: the worker is held, so these events must have been sent by submit()
  // itself before it returned.
  EXPECT_EQ(log_.texts(), (Strings{"queued 1 export-pdf", "started 1 export-pdf", "progress 1 typesetting",
                                   "queued 2 preview", "queued 3 preview", "skipped 2 superseded"}));
  engine_->open_gate("a");
  ASSERT_TRUE(log_.wait_for("done 3"));
  EXPECT_EQ(log_.of(2), (Strings{"queued 2 preview", "skipped 2 superseded"}));
}

// Among waiting jobs, exports run first in the order they came, then the preview, then the
// preflight.
TEST_F(Jobs, ExportsGoFirstInSubmitOrder) {
  start();
  testing::ScratchDir dir;
  submit(stub_book("stub:gate:a", 1, 1), preview({0}));
  ASSERT_TRUE(log_.wait_for("started 1 preview"));
  submit(stub_book("B", 1, 1), preflight());
  submit(stub_book("B", 1, 1), preview({0}));
  submit(stub_book("B", 1, 1), export_pdf(dir / "a.pdf"));
  submit(stub_book("B", 1, 1), export_epub(dir / "a.epub"));
  engine_->open_gate("a");
  // The preflight has the lowest rank, so its end means that all the others have ended too.
  ASSERT_TRUE(log_.wait_for("done 2"));
  std::vector<std::uint64_t> started;
  for (const JobEvent& e : log_.events()) {
    if (std::holds_alternative<JobEvent::Started>(e.data)) started.push_back(e.job);
  }
  // Job 1 was already running when the rest were queued. The exports 4 and 5 overtake the preview
  // 3, and the preflight 2 goes last although it was submitted first.
  EXPECT_EQ(started, (std::vector<std::uint64_t>{1, 4, 5, 3, 2}));
  // The running preview was superseded by the later one: its end is a skip.
  EXPECT_EQ(log_.of(1).back(), "skipped 1 superseded");
  EXPECT_EQ(log_.of(3).back(), "done 3");
}

// A stop has to account for every job that was queued, so that no listener waits for an end that
// never comes.
TEST_F(Jobs, StopReportsWaitingJobsInAscendingNumber) {
  start();
  testing::ScratchDir dir;
  submit(stub_book("stub:gate:a", 1, 1), preview({0}));  // 1 runs
  ASSERT_TRUE(log_.wait_for("started 1 preview"));
  submit(stub_book("B", 1, 1), preview({0}));             // 2, superseded by 7
  submit(stub_book("B", 1, 1), export_pdf(dir / "x.pdf"));  // 3
  submit(stub_book("B", 1, 1), preflight());               // 4, superseded by 5
  submit(stub_book("B", 1, 1), preflight());               // 5
  submit(stub_book("B", 1, 1), export_pdf(dir / "y.pdf"));  // 6
  submit(stub_book("B", 1, 1), preview({0}));             // 7
  // The main thread is about to block in reset() until job 1 ends, so another thread has to open
  // the gate. It waits for the last skip of a waiting job first, which keeps job 1 running while
  // those skips are reported.
  std::thread opener([&] {
    ASSERT_TRUE(log_.wait_for("skipped 7 shutdown"));
    engine_->open_gate("a");
  });
  runner_.reset();
  opener.join();
  Strings shutdown;
  for (const std::string& t : log_.texts()) {
    if (t.find("shutdown") != std::string::npos) shutdown.push_back(t);
  }
  // Jobs 2 and 4 are absent because they had ended as superseded. The running job 1 comes last,
  // since its skip is sent when it leaves the gate, after the waiting jobs were reported.
  EXPECT_EQ(shutdown, (Strings{"skipped 3 shutdown", "skipped 5 shutdown", "skipped 6 shutdown",
                               "skipped 7 shutdown", "skipped 1 shutdown"}));
  // A skipped export must leave nothing on disk.
  EXPECT_FALSE(testing::exists(dir / "x.pdf"));
}

// The sink notes for every event whether the queue's lock was held during the call. The rule
// matters to anyone writing a sink: taking that lock again inside it would block.
TEST_F(Jobs, LockIsHeldForTheEventsThatNeedIt) {
  // Both are set before start() so that the job thread does not read them while they change. The
  // queue itself exists only afterwards, so the holder is filled before the first job is
  // submitted.
  log_.queue = &queue_holder_;
  log_.check_lock = true;
  start();
  queue_holder_ = runner_->queue();
  testing::ScratchDir dir;
  submit(stub_book("B", 2, 1), preview({0, 1}));
  ASSERT_TRUE(log_.wait_for("done 1"));
  submit(stub_book("B", 2, 1), export_pdf(dir / "out.pdf"));
  ASSERT_TRUE(log_.wait_for("done 2"));
  const auto texts = log_.texts();
  const auto held = log_.held();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string kind = texts[i].substr(0, texts[i].find(' '));
    // Started, progress and exported are sent without the lock; the other kinds these two jobs
    // produce are sent with it. The two lists share their indexes, one entry per event.
    const bool expected = kind != "started" && kind != "progress" && kind != "exported";
    EXPECT_EQ(held[i], expected) << texts[i];
  }
  queue_holder_.reset();
}

// A book with several sections gets a fast provisional document first, so that pages show early,
// and then the full one under a new document.
TEST_F(Jobs, PreviewShowsTheQuickDocumentThenTheFinalOne) {
  start();
  const BookSnapshot book = stub_book("B", 2, 2);  // two sections: the quick run is provisional
  // Page 3 is asked for twice. The expected events show it once per document and before page 1:
  // duplicates are dropped and the order of the request is kept.
  const auto first = submit(book, preview({3, 1, 3}));
  ASSERT_TRUE(log_.wait_for("done 1"));
  EXPECT_EQ(log_.of(first), (Strings{"queued 1 preview", "started 1 preview", "progress 1 typesetting",
                                     "rendered 1 pages=4 provisional", "progress 1 pages", "page 1 3 283x283",
                                     "page 1 1 283x283", "progress 1 typesetting", "rendered 1 pages=4",
                                     "progress 1 pages", "page 1 3 283x283", "page 1 1 283x283", "done 1"}));
  // The full run is handed the quick run's document, whose sources its first pass shares.
  EXPECT_EQ(engine_->previous_given(), (std::vector<bool>{false, true}));
  // The same request again comes from the cache.
  submit(book, preview({3, 1}));
  ASSERT_TRUE(log_.wait_for("done 2"));
  EXPECT_EQ(log_.of(2), (Strings{"queued 2 preview", "started 2 preview", "rendered 2 pages=4", "progress 2 pages",
                                 "page 2 3 283x283", "page 2 1 283x283", "done 2"}));
  // Straight pixels by the integer rule: 33/66 → 128, 11 → 43, 55 → 213.
  const auto events = log_.events();
  // The event before the closing "done 2" is the last page sent, which is page 1.
  const auto& page = std::get<JobEvent::Page>(events[events.size() - 2].data);
  ASSERT_NE(page.page, nullptr);
  // Color is divided by alpha and rounded to the nearest value: with alpha 66, 33 × 255 / 66 =
  // 127.5 gives 128, or 0x80, and 11 gives 42.5 and so 43, or 0x2b. The alpha byte 0x42 stays as
  // it is.
  EXPECT_EQ(page.page->rgba.substr(0, 4), std::string("\x80\x2b\xd5\x42", 4));
  // The page event and the cache use the same key of document, page and scale, so a page that was
  // announced can be fetched later.
  auto fetched = cached_page(runner_->queue()->page_cache, page.doc, 1, 1.0f);
  ASSERT_NE(fetched, nullptr);
  EXPECT_EQ(fetched->width, 283u);
}

// When an earlier final document tells where the pages fall, the first thing shown can be just the
// sections around the requested page, already with their right numbers.
TEST_F(Jobs, AWindowOfTheLastFinalDocumentComesFirst) {
  start();
  const BookSnapshot first = stub_book("Long", 41, 2);  // 82 pages, chapters on right-hand pages
  submit(first, preview({0}));
  ASSERT_TRUE(log_.wait_for("done 1"));
  // After a change, pages 40 and 0: section 20 starts on page 40, labelled "41".
  auto changed = std::make_shared<model::Book>(*first.book);
  // A new title gives the document another identity, so the cached one cannot be used, while the
  // page layout stays the same.
  changed->metadata.title = "Long, changed";
  const BookSnapshot second{changed, first.pictures};
  submit(second, preview({40, 0}));
  ASSERT_TRUE(log_.wait_for("done 2"));
  // The window reports 82 pages, the count of the last final document, though it holds a small
  // part of them. Page 0 lies outside it and arrives with the final document.
  EXPECT_EQ(log_.of(2), (Strings{"queued 2 preview", "started 2 preview", "progress 2 typesetting",
                                 "rendered 2 pages=82 provisional", "progress 2 pages", "page 2 40 283x283",
                                 "progress 2 typesetting", "rendered 2 pages=82", "progress 2 pages",
                                 "page 2 40 283x283", "page 2 0 283x283", "done 2"}));
  model::IdentityCache cache;
  // Worked out apart from the job thread, so the expected documents do not depend on what the
  // events claim.
  const DocumentId id = model::document_identity(cache, second.book, second.pictures, {});
  const std::vector<DocumentId> docs = rendered_documents(2);
  // The identity of a window includes its range and numbering: sections 20 to 20, starting with
  // the label 41. Without them, two windows of one book would share cached pages.
  EXPECT_EQ(docs, (std::vector<DocumentId>{window_document_id(id, 20, 20, 41), id}));

  // Chapters that may start on either side never get a window: the quick document comes first.
  auto any = std::make_shared<model::Book>(*changed);
  any->metadata.title = "Long, any side";
  // With this setting a chapter's starting side depends on the pages before it, so a part typeset
  // alone could come out differently from the whole.
  any->style.params["chapter-start"] = "any";
  const BookSnapshot third{any, first.pictures};
  submit(third, preview({40}));
  ASSERT_TRUE(log_.wait_for("done 3"));
  const DocumentId any_id = model::document_identity(cache, third.book, third.pictures, {});
  for (const JobEvent& e : log_.events()) {
    if (e.job == 3 && std::holds_alternative<JobEvent::Rendered>(e.data)) {
      const auto& r = std::get<JobEvent::Rendered>(e.data);
      // A provisional document must be the quick one and the other must be the full one; a window
      // would match neither.
      EXPECT_EQ(r.summary->doc, r.provisional ? quick_document_id(any_id) : any_id);
    }
  }
}

// The last final document may be used for a window when the book key is the same, however alike
// two books look.
TEST_F(Jobs, AnotherBooksDocumentNeverLendsAWindow) {
  start();
  BookSnapshot first = stub_book("Long", 41, 2);  // 82 pages, chapters on right-hand pages
  first.book_key = 1;
  submit(first, preview({0}));
  ASSERT_TRUE(log_.wait_for("done 1"));
  // The same shape of book, opened afterwards (a new project or an import): its first document is
  // its own quick one, never a window numbered, labelled and counted as the last book was.
  BookSnapshot other = stub_book("Long, another book", 41, 2);
  // A different key is what tells this book from the first. Page 40 would otherwise get a window,
  // as in the test of the changed title.
  other.book_key = 2;
  submit(other, preview({40}));
  ASSERT_TRUE(log_.wait_for("done 2"));
  model::IdentityCache cache;
  const DocumentId id = model::document_identity(cache, other.book, other.pictures, {});
  const std::vector<DocumentId> docs = rendered_documents(2);
  EXPECT_EQ(docs, (std::vector<DocumentId>{quick_document_id(id), id}));
}

// Asks for the two pages of section 20 and the one after, to check where the provisional part
// ends.
TEST_F(Jobs, AWindowShowsThePagesOfItsSectionsOnly) {
  start();
  const BookSnapshot first = stub_book("Long", 41, 2);
  submit(first, preview({0}));
  ASSERT_TRUE(log_.wait_for("done 1"));
  // Pages 40 and 41 are section 20; the window document goes on with section 21's first page,
  // which only the final document shows.
  auto changed = std::make_shared<model::Book>(*first.book);
  changed->metadata.title = "Long, changed";
  submit(BookSnapshot{changed, first.pictures}, preview({40, 41, 42}));
  ASSERT_TRUE(log_.wait_for("done 2"));
  // The first group holds pages 40 and 41, and page 42 waits for the final document. Showing it
  // early would present a page cut off from the rest of its section.
  EXPECT_EQ(log_.of(2), (Strings{"queued 2 preview", "started 2 preview", "progress 2 typesetting",
                                 "rendered 2 pages=82 provisional", "progress 2 pages", "page 2 40 283x283",
                                 "page 2 41 283x283", "progress 2 typesetting", "rendered 2 pages=82",
                                 "progress 2 pages", "page 2 40 283x283", "page 2 41 283x283",
                                 "page 2 42 283x283", "done 2"}));
}

// What a run learns, its page count and page-end words, is kept per book key and given to the next
// run as its starting point.
TEST_F(Jobs, EachBookStartsFromWhatItsOwnLastFullOrQuickRunFound) {
  start();
  BookSnapshot a = stub_book("A", 2, 2);
  a.book_key = 1;
  BookSnapshot b = stub_book("B", 3, 1);
  b.book_key = 2;
  // The same key as the first book, but 2 sections of 3 pages make 6. A count of 4 handed to its
  // run can then only come from the run before the edit.
  BookSnapshot a_edited = stub_book("A2", 2, 3);
  a_edited.book_key = 1;
  submit(a, preview({0}));
  ASSERT_TRUE(log_.wait_for("done 1"));
  submit(b, preflight());
  ASSERT_TRUE(log_.wait_for("done 2"));
  submit(a_edited, preflight());
  ASSERT_TRUE(log_.wait_for("done 3"));
  // The engine notes one assumption per typesetting run. Job 1 makes two, the quick and the full
  // one, which is why three jobs give four.
  const std::vector<typeset::TypesetAssumption> given = engine_->assumptions();
  ASSERT_EQ(given.size(), 4u);  // quick, final, preflight of B, preflight of A
  EXPECT_FALSE(given[0].pages.has_value());
  EXPECT_TRUE(given[0].endings.empty());
  const std::vector<typeset::PageEndWord> found_in_a{{"A", 1}};
  // The full run starts from what the quick run of the same job found: 2 sections of 2 pages are
  // 4.
  EXPECT_EQ(given[1].pages, 4u);
  EXPECT_EQ(given[1].endings, found_in_a);
  // Another book starts afresh; the first book, edited since, from its own last run.
  EXPECT_FALSE(given[2].pages.has_value());
  EXPECT_TRUE(given[2].endings.empty());
  // The run of the other book in between has not replaced the findings of the first.
  EXPECT_EQ(given[3].pages, 4u);
  EXPECT_EQ(given[3].endings, found_in_a);
}

// Tidying costs time, so it is put off until no job waits, with a limit for a queue that stays
// busy.
TEST_F(Jobs, TheEngineTidiesUpWhenTheQueueIsIdle) {
  start();
  const BookSnapshot held = stub_book("stub:gate:hold", 1, 1);
  submit(held, preflight());
  // The path lies below a device and not a folder, so this export fails. A failed job still counts
  // as one that has run.
  submit(stub_book("B", 1, 1), export_pdf("/dev/null/x"));
  submit(stub_book("C", 1, 1), preview({0}));
  engine_->open_gate("hold");
  ASSERT_TRUE(log_.wait_for("done 3"));
  // Only once nothing waits: after the third job, not after the two the others waited behind.
  for (int i = 0; i < 2000 && engine_->idle_calls() == 0; ++i) usleep(1000);
  EXPECT_EQ(engine_->idle_calls(), 1u);

  // A queue that never falls idle is tidied after every eighth job all the same.
  testing::ScratchDir dir;
  // The gate keeps the worker busy until the nine exports are queued, so the queue does not fall
  // idle between them.
  submit(stub_book("stub:gate:again", 1, 1), preflight());
  for (int i = 0; i < 9; ++i) submit(stub_book("E", 1, 1), export_pdf(dir / "e.pdf"));
  engine_->open_gate("again");
  ASSERT_TRUE(log_.wait_for("done 4"));
  ASSERT_TRUE(log_.wait_for("done 13"));
  for (int i = 0; i < 2000 && engine_->idle_calls() < 3; ++i) usleep(1000);
  // Jobs 4 to 13 are ten jobs, so one mark of eight falls while others still wait. That call and
  // the one at the end bring the count from 1 to 3.
  EXPECT_EQ(engine_->idle_calls(), 3u);  // after the eighth job and when the queue fell idle
}

// A rest goes further than the quick trim: it also empties the page cache, and it comes after a
// quiet time counted from the last job.
TEST_F(Jobs, TheEngineRestsOnlyAfterAPauseWithoutJobs) {
  start();
  engine_->set_rest_after(std::chrono::milliseconds(300));
  const BookSnapshot book = stub_book("One section", 1, 3);
  submit(book, preview({0}));
  ASSERT_TRUE(log_.wait_for("done 1"));
  for (int i = 0; i < 5000 && engine_->rest_calls() == 0; ++i) usleep(1000);
  EXPECT_EQ(engine_->rest_calls(), 1u);
  EXPECT_EQ(engine_->idle_calls(), 1u);  // the quick trim came first
  {
    PageCache& cache = runner_->queue()->page_cache;
    // The cache is shared with the job thread, so its fields are read under its own lock.
    std::lock_guard guard(cache.lock);
    EXPECT_TRUE(cache.pages.empty());
    // The byte count has to fall to 0 with the pages, or the empty cache would still seem partly
    // full.
    EXPECT_EQ(cache.used, 0u);
  }

  // The page asked for again comes from the document kept, without typesetting.
  using Clock = std::chrono::steady_clock;
  const auto pause = std::chrono::milliseconds(2000);
  engine_->set_rest_after(pause);
  submit(book, preview({0}));
  ASSERT_TRUE(log_.wait_for("done 2"));
  // Taken after the event was seen, so slightly later than the job's real end. That can only make
  // the time measured below shorter, so the check cannot pass by this delay.
  const auto second_done = Clock::now();
  // There is no typesetting step, but the page is drawn anew, since the rest dropped the pixels
  // and kept the document.
  EXPECT_EQ(log_.of(2), (Strings{"queued 2 preview", "started 2 preview", "rendered 2 pages=3", "progress 2 pages",
                                 "page 2 0 283x283", "done 2"}));
  // A job within the pause puts the rest off: none comes at the end of the pause the second job
  // began, only a whole pause after the third.
  usleep(1'000'000);
  EXPECT_EQ(engine_->rest_calls(), 1u);
  submit(book, preview({0}));
  ASSERT_TRUE(log_.wait_for("done 3"));
  for (int i = 0; i < 10'000 && engine_->rest_calls() < 2; ++i) usleep(1000);
  const auto rests = engine_->rest_times();
  ASSERT_EQ(rests.size(), 2u);
  // The third job starts at least 1 s after the second ended and the pause is 2 s, so the rest may
  // come after 3 s at the earliest. A timer still running from the second job would have fired
  // after about 2 s.
  EXPECT_GE(rests[1] - second_done, pause + std::chrono::milliseconds(1000));

  // Stopping the thread does not wait out the pause.
  engine_->set_rest_after(std::chrono::milliseconds(60'000));
  submit(book, preview({0}));
  ASSERT_TRUE(log_.wait_for("done 4"));
  const auto stop_start = std::chrono::steady_clock::now();
  runner_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - stop_start, std::chrono::seconds(30));
}

// With one section the quick run already gives the final document, so there is no second round.
// Page 7 does not exist in a book of 3 pages and is passed over without a failure.
TEST_F(Jobs, AQuickRunThatIsNotProvisionalIsFinal) {
  start();
  submit(stub_book("One section", 1, 3), preview({0, 7}));
  ASSERT_TRUE(log_.wait_for("done 1"));
  EXPECT_EQ(log_.of(1), (Strings{"queued 1 preview", "started 1 preview", "progress 1 typesetting",
                                 "rendered 1 pages=3", "progress 1 pages", "page 1 0 283x283", "done 1"}));
}

// A scale must be above 0 and at most 10. NaN needs care of its own, because every ordered
// comparison with it is false and a plain range test may let it through.
TEST_F(Jobs, ScalesAreChecked) {
  start();
  const float bad[] = {0.0f, -1.0f, std::nanf(""), 10.5f};
  std::uint64_t n = 0;
  for (float scale : bad) {
    n = submit(stub_book("B", 1, 1), preview({0}, scale));
    ASSERT_TRUE(log_.wait_for(fmt::format("failed {} request internal", n)));
  }
  const auto events = log_.events();
  Strings messages;
  for (const JobEvent& e : events) {
    if (const auto* f = std::get_if<JobEvent::Failed>(&e.data)) messages.push_back(f->error.message);
  }
  EXPECT_EQ(messages, (Strings{"cannot rasterize a page at scale 0", "cannot rasterize a page at scale -1",
                               "cannot rasterize a page at scale NaN", "cannot rasterize a page at scale 10.5"}));
  // The upper limit itself is allowed.
  n = submit(stub_book("B", 1, 1), preview({0}, 10.0f));
  ASSERT_TRUE(log_.wait_for(fmt::format("done {}", n)));
  // 500 mm at scale 10 would be 14,173 pixels a side: more than the cache could ever hold.
  n = submit(stub_book("Large", 1, 1, {}, 500), preview({0}, 10.0f));
  ASSERT_TRUE(log_.wait_for(fmt::format("failed {} request internal", n)));
}

// The bytes go to a neighbouring file ending in ".saving" first, so a failed write cannot leave
// half a book under the chosen name.
TEST_F(Jobs, ExportsWriteAtomically) {
  start();
  testing::ScratchDir dir;
  const BookSnapshot book = stub_book("B", 1, 2);
  submit(book, preview({0}));
  ASSERT_TRUE(log_.wait_for("done 1"));
  // A file left by an interrupted export must not stop the next one; it is replaced and gone at
  // the end.
  testing::write_file(dir / "out.pdf.saving", "left over");
  submit(book, export_pdf(dir / "out.pdf"));
  ASSERT_TRUE(log_.wait_for("done 2"));
  // Right after a preview of the same book: no typesetting.
  EXPECT_EQ(log_.of(2), (Strings{"queued 2 export-pdf", "started 2 export-pdf", "progress 2 pdf", "progress 2 saving",
                                 "exported 2 18", "done 2"}));
  EXPECT_EQ(testing::read_file(dir / "out.pdf"), "%PDF-stub 2 pages\n");
  EXPECT_FALSE(testing::exists(dir / "out.pdf.saving"));
  // A changed print target is another document.
  JobTask bleed = export_pdf(dir / "bleed.pdf");
  // The print target is part of what identifies a document, so turning on the bleed means that the
  // kept one no longer fits and typesetting runs again.
  std::get<JobTask::ExportPdf>(bleed.variant).target.bleed = true;
  submit(book, std::move(bleed));
  ASSERT_TRUE(log_.wait_for("done 3"));
  EXPECT_EQ(log_.of(3)[2], "progress 3 typesetting");

  // These paths end in a folder, so there is no name to put a file under. They fail with a message
  // of their own and not an error from the system.
  for (const std::string& path : {dir / "..", dir / "sub/.", std::string("/")}) {
    const auto n = submit(book, export_pdf(path));
    ASSERT_TRUE(log_.wait_for(fmt::format("failed {} write write-failed", n))) << path;
    const auto f = std::get<JobEvent::Failed>(log_.events().back().data).error;
    EXPECT_EQ(f.message, "could not write " + path + ": the path names no file");
  }
  // The folder is not created on the way; its absence is reported as not-found, unlike the
  // write-failed of the paths above.
  const auto n = submit(book, export_pdf(dir / "missing/out.pdf"));
  ASSERT_TRUE(log_.wait_for(fmt::format("failed {} write not-found", n)));
}

// Replacing a file by renaming would turn a link into a plain file, so the export has to follow
// links to their target and write there.
TEST_F(Jobs, ExportsKeepLinksAndRefuseWhatIsNoRegularFile) {
  start();
  testing::ScratchDir dir;
  const BookSnapshot book = stub_book("B", 1, 2);
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
  testing::write_file(dir / "real/old.pdf", "old");
  // A relative target is resolved from the folder that holds the link, so this one leads to
  // real/old.pdf inside the scratch folder.
  ASSERT_EQ(::symlink("real/old.pdf", (dir / "link.pdf").c_str()), 0);
  // The target does not exist yet; the export should create it and leave the link in place.
  ASSERT_EQ(::symlink("real/new.pdf", (dir / "dangling.pdf").c_str()), 0);
  // Opening a pipe for writing can block until somebody reads from it, which would hang the job
  // thread, so it has to be refused beforehand.
  ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("pipe.pdf", (dir / "to-pipe.pdf").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "folder.pdf").c_str(), 0700), 0);
  // One name to export to, with either the place where the bytes should end up or the reason for
  // the refusal.
  struct Case {
    std::string name;
    std::string written_at;  // empty: refused with `reason`
    std::string reason;
  };
  const Case cases[] = {
      {"plain.pdf", "plain.pdf", ""},
      {"link.pdf", "real/old.pdf", ""},
      {"dangling.pdf", "real/new.pdf", ""},
      {"pipe.pdf", "", "not a regular file"},
      {"to-pipe.pdf", "", "not a regular file"},
      {"folder.pdf", "", "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both kinds of export go through the same cases. The e-book comes second and overwrites the
    // PDF just written, so the first four bytes tell whose output is there.
    for (bool epub : {false, true}) {
      const std::string path = dir / c.name;
      const auto n = submit(book, epub ? export_epub(path) : export_pdf(path));
      if (c.written_at.empty()) {
        ASSERT_TRUE(log_.wait_for(fmt::format("failed {} write write-failed", n)));
        EXPECT_EQ(std::get<JobEvent::Failed>(log_.events().back().data).error.message,
                  "could not write " + path + ": " + c.reason);
        continue;
      }
      ASSERT_TRUE(log_.wait_for(fmt::format("done {}", n)));
      EXPECT_EQ(testing::read_file(dir / c.written_at).substr(0, 4), epub ? "pict" : "%PDF");
    }
  }
  // The links and the pipe are where they were.
  for (const char* name : {"link.pdf", "dangling.pdf", "to-pipe.pdf"}) {
    struct stat st;
    // Uses lstat, because stat would follow the link and report on its target.
    ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
  }
  struct stat st;
  ASSERT_EQ(::lstat((dir / "pipe.pdf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A picture inside the text can be left out, but the cover was chosen by the user and stays in the
// list even when its bytes cannot be read.
TEST_F(Jobs, EbookLeavesOutUnreadablePicturesButNotTheCover) {
  start();
  testing::ScratchDir dir;
  std::vector<model::Asset> pictures = {{"good.png", "image/png", "png", {}, {}, {}},
                                        {"bad.png", "image/png", "bad bytes", {}, {}, {}},
                                        {"cover.jpg", "image/jpeg", "bad cover", {}, {}, {}}};
  BookSnapshot book = stub_book("B", 1, 1, pictures);
  // The snapshot's book is shared and read-only, so the cover is set on a copy that then takes its
  // place.
  auto with_cover = std::make_shared<model::Book>(*book.book);
  with_cover->metadata.cover = "cover.jpg";
  book.book = with_cover;
  submit(book, export_epub(dir / "b.epub"));
  ASSERT_TRUE(log_.wait_for("done 1"));
  EXPECT_EQ(testing::read_file(dir / "b.epub"), "pictures: good.png cover.jpg\n");
  // An e-book has no pages, so no typesetting is reported. The 29 is the length of the line read
  // back above, with its line end.
  EXPECT_EQ(log_.of(1), (Strings{"queued 1 export-epub", "started 1 export-epub", "progress 1 epub",
                                 "progress 1 saving", "exported 1 29", "done 1"}));
}

// A job that fails must end with one Failed event and leave the thread able to take the next.
// Rendering failures carry a log with the details, while the message stays general.
TEST_F(Jobs, FailuresBecomeFailedEventsAndTheThreadGoesOn) {
  start();
  submit(stub_book("stub:render", 1, 1), preview({0}));
  ASSERT_TRUE(log_.wait_for("failed 1 render render-failed"));
  const auto render = std::get<JobEvent::Failed>(log_.events().back().data).error;
  EXPECT_EQ(render.message, "could not render the book, please report this problem");
  ASSERT_NE(render.render_log, nullptr);
  EXPECT_EQ(render.render_log->details, "stub: the book does not render");
  // Stands for an unexpected failure inside the engine. It is caught at the edge of the job and
  // reported as internal, so it does not end the thread.
  submit(stub_book("stub:panic", 1, 1), preflight());
  ASSERT_TRUE(log_.wait_for("failed 2 internal internal"));
  EXPECT_EQ(std::get<JobEvent::Failed>(log_.events().back().data).error.message,
            "an internal error stopped the job, please report this problem");
  submit(stub_book("B", 1, 1), preflight());
  ASSERT_TRUE(log_.wait_for("done 3"));
  // A complete run after two failures shows that nothing of them was left behind.
  EXPECT_EQ(log_.of(3), (Strings{"queued 3 preflight", "started 3 preflight", "progress 3 typesetting",
                                 "progress 3 pdf", "progress 3 checking", "preflight 3 pages=1", "done 3"}));
}

// A newer preflight makes the running one pointless, and it gives up at the next point where it
// checks.
TEST_F(Jobs, APreflightSupersededWhileTypesettingStopsQuietly) {
  start();
  submit(stub_book("stub:gate:p", 1, 1), preflight());
  ASSERT_TRUE(log_.wait_for("progress 1 typesetting"));
  submit(stub_book("B", 1, 1), preflight());
  engine_->open_gate("p");
  ASSERT_TRUE(log_.wait_for("done 2"));
  // Neither the pdf nor the checking step is reported: the job notices on leaving typesetting and
  // ends with a skip, not a failure.
  EXPECT_EQ(log_.of(1), (Strings{"queued 1 preflight", "started 1 preflight", "progress 1 typesetting",
                                 "skipped 1 superseded"}));
}

// A stop must not hide a real failure: the user asked for a file and has to learn that it was not
// written.
TEST_F(Jobs, AFailedExportIsReportedWhileStopping) {
  start();
  testing::ScratchDir dir;
  submit(stub_book("stub:gate:e", 1, 1), export_pdf(dir / "none/x.pdf"));
  ASSERT_TRUE(log_.wait_for("progress 1 typesetting"));
  // A reference of its own, because the other thread destroys the runner while this one still
  // reads the queue.
  const std::shared_ptr<JobQueue> queue = runner_->queue();
  // The stop has to run beside the test, since it blocks until the held export is let go.
  std::thread stopper([&] { runner_.reset(); });
  // Waits until the stop has been requested. Opening the gate earlier could let the export fail
  // before the shutdown, and the test would prove nothing about stopping.
  for (;;) {
    {
      std::lock_guard g(queue->lock);
      if (queue->shutdown) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  engine_->open_gate("e");
  stopper.join();
  // The last event is the failure and not a "shutdown" skip like the one a running preview ends
  // with.
  EXPECT_EQ(log_.of(1).back(), "failed 1 write not-found");
}

}  // namespace
}  // namespace marrowleaf::app
