// The "job" event payloads of the ten kinds, the findings put back in their member order, the
// log line and render log of a failed job, and a sink that fails or is slow.
#include "bridge/job_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>

#include "bridge/codecs/findings_write.h"
#include "bridge/codecs/jobs_write.h"
#include "epub/findings_json.h"
#include "model/json_text.h"
#include "typeset/finding_json.h"

namespace marrowleaf::desktop {
namespace {

namespace json = model::json;
using app::JobEvent;

// Puts the level in front of each message, so one string comparison checks both. Every level other
// than Error becomes "OTHER ". Writing takes the lock; the tests read the lines without it, after
// the sends have returned.
class LevelMemoryLog final : public Log {
 public:
  void write(LogLevel level, std::string_view message) override {
    std::lock_guard lock(mutex);
    lines.push_back((level == LogLevel::Error ? "ERROR " : "OTHER ") + std::string(message));
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// An event that cannot be sent gives "(none)", which is not JSON, so it fails both the comparison
// and the parse check instead of passing unnoticed.
std::string payload(JobEvent event) { return job_event_payload(event).value_or("(none)"); }

// A summary full of edge cases, whose written form is spelled out in the table of
// PayloadsOfTheTenKinds. Each call builds a new, equal object, so a changed value here must be
// changed there too.
std::shared_ptr<const app::PreviewSummary> summary() {
  app::PreviewSummary s;
  s.doc = 255;
  s.page_count = 3;
  // The payload is still expected to hold one label per page: with three pages, the third is
  // written as empty text.
  s.labels = {"i", "ii"};  // fewer than pages
  // Each pair is a section and its page: {2, 1} is written as section 2 on page 1.
  s.outline = {{0, 0}, {2, 1}};
  // The scope decides which member goes out: a section scope writes its index, a kind scope its
  // name. The problem type does the same, with a value for "invalid" and none for "book-only".
  s.warnings = {typeset::warning::ScopeValue{{typeset::Scope::Section, 3, ""}, "initial",
                                             {typeset::ScopeProblem::Type::Invalid, json::Value("x"), 0, 0}},
                typeset::warning::ScopeValue{{typeset::Scope::Kind, 0, "chapters"}, "margins",
                                             {typeset::ScopeProblem::Type::BookOnly, {}, 0, 0}},
                typeset::warning::Invalid{"drop-cap", json::Value("big"), json::Value(2.5)}};
  // The first image has all its optional values. The second leaves out resolution, needed pixels
  // and note, which must be written as null and not dropped.
  s.images = {{1, 4, 2, 80.5, 60, 300, 951, "narrowed-for-text", 80.5, false},
              {2, 0, 2, 100, 50, std::nullopt, std::nullopt, std::nullopt, 231.25, true}};
  return std::make_shared<const app::PreviewSummary>(std::move(s));
}

TEST(JobEvents, PayloadsOfTheTenKinds) {
  // The log is empty but present. "has_log" in the failed event tells whether there is a log at
  // all, not whether it has content.
  const auto log = std::make_shared<const typeset::RenderLog>();
  // Each row pairs an event with its exact text, so the order of members is checked as well as
  // their values. There are more rows than kinds, because page and failed events appear with
  // different values.
  const struct {
    JobEvent event;
    const char* expected;
  } cases[] = {
      {{1, JobEvent::Queued{app::TaskKind::Preview}}, R"({"kind":"queued","job":1,"task":"preview"})"},
      {{2, JobEvent::Started{app::TaskKind::ExportEpub}}, R"({"kind":"started","job":2,"task":"export-epub"})"},
      {{3, JobEvent::Progress{app::ProgressStep::Pdf}}, R"({"kind":"progress","job":3,"step":"pdf"})"},
      {{4, JobEvent::Rendered{summary(), true}},
       R"({"kind":"rendered","job":4,"doc":"00000000000000ff","page_count":3,"labels":["i","ii",""],)"
       R"("outline":[{"section":0,"page":0},{"section":2,"page":1}],)"
       R"("warnings":[{"kind":"scope-value","at":{"level":"section","index":3},"param":"initial",)"
       R"("problem":{"problem":"invalid","value":"x"}},)"
       R"({"kind":"scope-value","at":{"level":"kind","kind":"chapters"},"param":"margins",)"
       R"("problem":{"problem":"book-only"}},)"
       R"({"kind":"invalid","param":"drop-cap","value":"big","used":2.5}],)"
       R"("images":[{"block":{"section":1,"block":4},"page":2,"width_mm":80.5,"height_mm":60.0,"dpi":300,)"
       R"("needed_px":951,"note":"narrowed-for-text","scaled_width_mm":80.5,"bleed":false},)"
       R"({"block":{"section":2,"block":0},"page":2,"width_mm":100.0,)"
       R"("height_mm":50.0,"dpi":null,"needed_px":null,"note":null,"scaled_width_mm":231.25,"bleed":true}],)"
       R"("provisional":true})"},
      {{5, JobEvent::Page{0xff00ff00ff00ff00, 2, 0.1f, 3, 2, nullptr}},
       R"({"kind":"page","job":5,"doc":"ff00ff00ff00ff00","index":2,"scale":0.1,"width":3,"height":2})"},
      {{5, JobEvent::Page{1, 0, 1.5f, 1, 1, nullptr}},
       R"({"kind":"page","job":5,"doc":"0000000000000001","index":0,"scale":1.5,"width":1,"height":1})"},
      {{5, JobEvent::Page{1, 0, std::numeric_limits<float>::quiet_NaN(), 1, 1, nullptr}},
       R"({"kind":"page","job":5,"doc":"0000000000000001","index":0,"scale":null,"width":1,"height":1})"},
      {{6, JobEvent::Preflight{12, {}, {}}}, R"({"kind":"preflight","job":6,"page_count":12,"print":[],"epub":[]})"},
      {{7, JobEvent::Exported{"/tmp/b\"ook.pdf", 1234}},
       R"({"kind":"exported","job":7,"path":"/tmp/b\"ook.pdf","bytes":1234})"},
      {{8, JobEvent::Done{}}, R"({"kind":"done","job":8})"},
      {{9, JobEvent::Failed{{"the book could not be typeset", log, app::FailureKind::Render, app::ErrorCode::RenderFailed}}},
       R"({"kind":"failed","job":9,"error":{"kind":"render","code":"render-failed",)"
       R"("message":"the book could not be typeset","has_log":true}})"},
      {{9, JobEvent::Failed{{"an internal error stopped the job, please report this problem", nullptr,
                             app::FailureKind::Internal, app::ErrorCode::Internal}}},
       R"({"kind":"failed","job":9,"error":{"kind":"internal","code":"internal",)"
       R"("message":"an internal error stopped the job, please report this problem","has_log":false}})"},
      {{10, JobEvent::Skipped{app::SkipReason::Shutdown}}, R"({"kind":"skipped","job":10,"reason":"shutdown"})"},
  };
  for (const auto& c : cases) {
    // The page rows fix how the scale is written: 0.1f must come out as 0.1 and not with the extra
    // digits it gains when widened to double, and NaN, which JSON cannot express, as null.
    EXPECT_EQ(payload(c.event), c.expected);
    // Since the text has already been compared, this mainly guards the expected strings: a typing
    // mistake copied into both places would still fail to parse.
    EXPECT_TRUE(json::parse(payload(c.event)).ok()) << c.expected;
  }
  // A path that is not UTF-8 cannot be sent.
  EXPECT_FALSE(job_event_payload({7, JobEvent::Exported{"/tmp/\xff.pdf", 1}}));
}

TEST(JobEvents, DocumentIdsAreSixteenLowerCaseDigits) {
  EXPECT_EQ(doc_id_text(0), "0000000000000000");
  // Padded on the left to a fixed width: 255 is ff, so fourteen zeros go before it.
  EXPECT_EQ(doc_id_text(255), "00000000000000ff");
  // As text the id keeps all 64 bits; a reader that holds JSON numbers as doubles would lose
  // exactness above 2^53.
  EXPECT_EQ(doc_id_text(std::numeric_limits<std::uint64_t>::max()), "ffffffffffffffff");
}

TEST(JobEvents, ASummaryOrNull) {
  const auto text = [](const app::PreviewSummary* s) {
    json::StringSink sink;
    {
      // The inner block ends the writer's life before the text is taken, so whatever the writer
      // does at its end has already reached the sink.
      json::Writer w(sink, false);
      write_rendered_summary(w, s);
    }
    return sink.take();
  };
  // No summary at all is null, while an empty summary is a full object with its six members, so a
  // reader can tell the two apart.
  EXPECT_EQ(text(nullptr), "null");
  app::PreviewSummary empty;
  EXPECT_EQ(text(&empty),
            R"({"doc":"0000000000000000","page_count":0,"labels":[],"outline":[],"warnings":[],"images":[]})");
  // The summary object holds the rendered event's members between "job" and "provisional".
  const std::string rendered = payload({4, JobEvent::Rendered{summary(), false}});
  const std::string members = text(summary().get());
  // Dropping the first and last character removes the braces: {"a":1} has 7 characters, and
  // substr(1, 5) leaves "a":1. The rest must fit unchanged between the event's own members, so the
  // two writers have to keep the same order.
  EXPECT_EQ(rendered, R"({"kind":"rendered","job":4,)" + members.substr(1, members.size() - 2) + R"(,"provisional":false})");
}

// --- Findings --------------------------------------------------------------------------------

std::vector<json::Value> values(const std::string& array_text) {
  auto parsed = json::parse(array_text);
  EXPECT_TRUE(parsed.ok());
  return parsed.ok() ? parsed->as_array() : std::vector<json::Value>{};
}

std::string findings_written(const std::vector<json::Value>& findings, bool epub) {
  json::StringSink sink;
  {
    json::Writer w(sink, false);
    // The two writers are not interchangeable: print findings put the location after the details,
    // EPUB findings put it before the code.
    if (epub) write_epub_findings(w, findings);
    else write_findings(w, findings);
  }
  return sink.take();
}

TEST(JobEvents, PrintFindingsKeepTheirMemberOrderThroughTheirJsonForm) {
  using namespace typeset;
  using namespace typeset::finding;
  using model::Retailer;
  // The checks below pick findings by position (0, 1, 9, 20, 21 and 29), so new entries belong at
  // the end. Several kinds appear both with and without their optional value, to cover null as
  // well as a real one.
  const std::vector<Finding> all = {
      new_finding(Severity::Error, MarginInside{std::nullopt, 4, 12.5, 15}, location::Page{3, "iv"}),
      new_finding(Severity::Error, MarginInside{Retailer::Kdp, 4, 12.5, 15}),
      new_finding(Severity::Warning, ContentInMargin{Retailer::IngramSpark, PageEdge::Inside, 1.5, 3, 2},
                  location::Page{0, ""}),
      new_finding(Severity::Error, TooFewPages{Retailer::Kdp, 12, 24}),
      new_finding(Severity::Error, TooManyPages{Retailer::Bod, 900, 828}),
      new_finding(Severity::Warning, OddPageCount{std::nullopt, 13}),
      new_finding(Severity::Warning, OddPageCount{Retailer::Generic, 13}),
      new_finding(Severity::Error, FontNotEmbedded{std::nullopt}),
      new_finding(Severity::Error, FontNotEmbedded{"Serif"}),
      new_finding(Severity::Warning, ImageResolution{"map.png", 150, 300, 101.6, 1200}, location::Block{2, 7}),
      new_finding(Severity::Error, BleedRequired{2}),
      new_finding(Severity::Info, CaptionNotPrinted{"a.png"}),
      new_finding(Severity::Error, MissingImage{"b.png"}, location::Block{0, 1}),
      new_finding(Severity::Error, MissingDesignImage{"c.png", "opener-image"}),
      new_finding(Severity::Error, DamagedImage{"d.png"}),
      new_finding(Severity::Error, DamagedDesignImage{"e.png", "edge-strip-items"}),
      new_finding(Severity::Warning, MetadataMissing{"title"}),
      new_finding(Severity::Error, InvalidLanguage{"xx-"}),
      new_finding(Severity::Error, InvalidIsbn{"isbn_print", "123"}),
      new_finding(Severity::Warning, EmptySection{model::SectionKind::Chapter, std::nullopt}, location::Section{4}),
      new_finding(Severity::Warning, ChapterNumber{model::SectionKind::Chapter, 3, 5, {}}, location::Section{5}),
      new_finding(Severity::Warning,
                  ChapterNumber{model::SectionKind::Part, 2, 4, {{1, "First"}, {2, std::nullopt}}},
                  location::Section{3}),
      new_finding(Severity::Warning, LeftoverMarker{"TODO", "… TODO fix …"}, location::Block{1, 2}),
      new_finding(Severity::Warning, MissingAltText{"f.png"}),
      new_finding(Severity::Info, TitlesNotPrinted{2}),
      new_finding(Severity::Info, ContentsLong{3}),
      new_finding(Severity::Warning, TableOverflow{1}),
      new_finding(Severity::Info, PageEndHyphen{5}),
      new_finding(Severity::Info, HyphenRun{2, 4}),
      new_finding(Severity::Warning, LargePrintSmallTrim{std::numeric_limits<double>::infinity(), 180}),
      new_finding(Severity::Warning, NarrowMarginsThickBook{700}),
      new_finding(Severity::Info, RedactedText{3}),
  };
  // The findings' own writer sets the order; the JSON form loses it and this writer restores it.
  const std::string expected = findings_json(all);
  // The findings go to text, are parsed into values and are written again. Equal text means that
  // nothing was lost and that write_findings follows the same order as findings_json; a change to
  // one needs the same change in the other.
  EXPECT_EQ(findings_written(values(expected), false), expected);
  EXPECT_EQ(findings_written({}, false), "[]");

  // Sends a single finding through the same round trip; the result is still an array, with one
  // element.
  const auto one = [](const Finding& f) { return findings_written(values(findings_json({f})), false); };
  // A missing retailer is written as null, and whole millimetres keep a decimal, so 15 becomes
  // 15.0.
  EXPECT_EQ(one(all[0]),
            R"([{"severity":"error","code":"MARGIN_INSIDE","retailer":null,"pages":4,"inside_mm":12.5,)"
            R"("required_mm":15.0,"location":{"kind":"page","index":3,"label":"iv"},"message":")" +
                all[0].message + R"("}])");
  // An empty "counted" list is left out entirely, whereas in the next check an entry without a
  // title keeps its "title" as null.
  EXPECT_EQ(one(all[20]).find("counted"), std::string::npos);
  EXPECT_NE(one(all[21]).find(R"("found":4,"counted":[{"index":1,"title":"First"},{"index":2,"title":null}],)"
                              R"("location":{"kind":"section","index":3})"),
            std::string::npos);
  EXPECT_NE(one(all[9]).find(R"("location":{"kind":"block","section":2,"block":7},"message")"), std::string::npos);
  // The width is infinite, which JSON has no number for, so it becomes null while the height
  // beside it stays 180.0.
  EXPECT_NE(one(all[29]).find(R"("width_mm":null,"height_mm":180.0)"), std::string::npos);
  // Unlike the retailer, a location that is not set leaves no member behind, not even null.
  EXPECT_EQ(one(all[1]).find("location"), std::string::npos);
}

TEST(JobEvents, EpubFindingsPutTheLocationBeforeTheCode) {
  using epub::EpubFinding;
  using epub::EpubFindingKind;
  std::vector<EpubFinding> all;
  // Walks the kinds by number, which relies on the enumerators being consecutive and on AltTooLong
  // being the last. A kind added after it is not covered until this bound moves.
  for (int k = 0; k <= static_cast<int>(EpubFindingKind::AltTooLong); ++k) {
    EpubFinding f;
    f.kind = static_cast<EpubFindingKind>(k);
    // Every field is filled whatever the kind, and the numbers all differ, so a writer that mixes
    // up two of them or writes one the kind does not use changes the text.
    f.asset = "p.png";
    f.format = "gif";
    f.bytes = 5;
    f.width = 6;
    f.height = 7;
    f.number = 1;
    f.rows = 2;
    f.columns = 3;
    f.characters = 4;
    f.longest_cell = 8;
    f.count = 9;
    f.length = 10;
    // Kinds from TableTooLarge on get a section and the earlier ones do not, so the list covers
    // findings with and without a location.
    if (k >= static_cast<int>(EpubFindingKind::TableTooLarge)) f.section = 2;
    all.push_back(f);
  }
  const std::string expected = epub::epub_findings_json(all);
  EXPECT_EQ(findings_written(values(expected), true), expected);
  // Kind 0 has all its fields filled but uses none of them: the message follows the code directly,
  // and no location is written.
  const std::string no_cover = findings_written(values(epub::epub_findings_json({all[0]})), true);
  EXPECT_EQ(no_cover.rfind(R"([{"severity":"warning","code":"EPUB_NO_COVER","message":)", 0), 0u) << no_cover;
  // The index equals the kind's number, so all[7] is the table finding. Its 1, 2, 3 and 4 are the
  // number, rows, columns and characters set in the loop.
  const std::string table = findings_written(values(epub::epub_findings_json({all[7]})), true);
  EXPECT_NE(table.find(R"(,"location":{"kind":"section","index":2},"code":"EPUB_TABLE_TOO_LARGE","number":1,)"
                       R"("rows":2,"columns":3,"characters":4,"message")"),
            std::string::npos)
      << table;
}

TEST(JobEvents, APreflightEventCarriesBothListsInOrder) {
  using namespace typeset;
  const auto print = findings_json({new_finding(Severity::Warning, finding::OddPageCount{std::nullopt, 13})});
  epub::EpubFinding cover;
  const auto epub = epub::epub_findings_json({cover});
  // Both lists are compared with the text of their own writers, so this checks that the event
  // passes them on unchanged and keeps print ahead of EPUB.
  EXPECT_EQ(payload({6, JobEvent::Preflight{13, values(print), values(epub)}}),
            R"({"kind":"preflight","job":6,"page_count":13,"print":)" + print + R"(,"epub":)" + epub + "}");
}

// --- The sender ------------------------------------------------------------------------------

struct Sent {
  std::mutex mutex;
  std::vector<std::string> events;
  // Joins the event name and its text with a space, so one comparison checks both. The sink keeps
  // a pointer to this object, which therefore has to outlive every sender that uses it.
  EventSink sink() {
    return [this](std::string_view name, std::string text) {
      std::lock_guard lock(mutex);
      events.push_back(std::string(name) + " " + text);
    };
  }
};

// A failure that carries the given render log; the sender is expected to store that log in
// Diagnostics.
JobEvent render_failure(std::uint64_t job, std::shared_ptr<const typeset::RenderLog> log) {
  return {job, JobEvent::Failed{{"the book could not be typeset", std::move(log), app::FailureKind::Render,
                                 app::ErrorCode::RenderFailed}}};
}
JobEvent panic_failure(std::uint64_t job) {
  return {job, JobEvent::Failed{{"an internal error stopped the job, please report this problem", nullptr,
                                 app::FailureKind::Internal, app::ErrorCode::Internal}}};
}

TEST(JobEvents, AFailedJobIsLoggedAndKeepsItsRenderLog) {
  LevelMemoryLog log;
  Diagnostics diagnostics;
  Sent sent;
  auto send = job_event_sender(sent.sink(), log, diagnostics);
  const auto first = std::make_shared<const typeset::RenderLog>(typeset::RenderLog{typeset::RenderStage::Compile, "one", {}});
  send({1, JobEvent::Done{}});
  send(render_failure(4, first));
  // Compares the pointers and not the contents: Diagnostics must hold the very log that came with
  // the event.
  EXPECT_EQ(diagnostics.render_log, first);
  // A failure without a render log leaves the last one in place.
  send(panic_failure(5));
  EXPECT_EQ(diagnostics.render_log, first);
  send({6, JobEvent::Failed{{"disk full", nullptr, app::FailureKind::Write, app::ErrorCode::WriteFailed}}});
  // Even an empty log replaces the stored one, because what counts is that the failure carries a
  // log.
  const auto second = std::make_shared<const typeset::RenderLog>();
  send(render_failure(7, second));
  EXPECT_EQ(diagnostics.render_log, second);

  // The finished job 1 leaves no line; only failures are logged. "kept" or "none" speaks of the
  // failure itself: job 5 says none although Diagnostics still holds the log of job 4.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"ERROR job 4 failed: Render, RenderFailed, render log kept",
                                                 "ERROR job 5 failed: Internal, Internal, render log none",
                                                 "ERROR job 6 failed: Write, WriteFailed, render log none",
                                                 "ERROR job 7 failed: Render, RenderFailed, render log kept"}));
  // All five events reach the sink, failures included. ASSERT stops here on a wrong count, because
  // the next lines index into the list.
  ASSERT_EQ(sent.events.size(), 5u);
  EXPECT_EQ(sent.events[0], R"(job {"kind":"done","job":1})");
  EXPECT_NE(sent.events[1].find(R"("has_log":true)"), std::string::npos);
}

TEST(JobEvents, AFailingOrMissingSinkStillLogs) {
  LevelMemoryLog log;
  Diagnostics diagnostics;
  const auto kept = std::make_shared<const typeset::RenderLog>();
  // The sink throws on every event. The exception must not come out of the sender, and logging
  // must not depend on delivery.
  auto throwing = job_event_sender([](std::string_view, std::string) { throw std::runtime_error("no view"); }, log,
                                   diagnostics);
  throwing({1, JobEvent::Done{}});
  throwing(render_failure(2, kept));
  // A sender without any sink must work the same way: the event goes nowhere, but the failure is
  // still logged.
  auto none = job_event_sender(nullptr, log, diagnostics);
  none(panic_failure(3));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"ERROR job 2 failed: Render, RenderFailed, render log kept",
                                                 "ERROR job 3 failed: Internal, Internal, render log none"}));
  // The log of job 2 is stored although its event could not be delivered, and the failure of job
  // 3, which has none, does not clear it.
  EXPECT_EQ(diagnostics.render_log, kept);
}

TEST(JobEvents, APosterNeverWaitsForItsConsumer) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Sent delivered;
  std::vector<std::string> expected;
  {
    // The consumer uses released and delivered by reference, so both are declared outside the
    // block and outlive the poster, which still delivers while it is being destroyed.
    EventPoster poster([&](std::string_view name, std::string text) {
      released.wait();
      delivered.sink()(name, std::move(text));
    });
    LevelMemoryLog log;
    Diagnostics diagnostics;
    auto send = job_event_sender(poster.sink(), log, diagnostics);
    // The consumer holds every event; the sender returns at once all the same.
    auto sending = std::async(std::launch::async, [&] {
      for (std::uint64_t job = 1; job <= 200; ++job) send({job, JobEvent::Done{}});
    });
    ASSERT_EQ(sending.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    for (std::uint64_t job = 1; job <= 200; ++job)
      expected.push_back("job {\"kind\":\"done\",\"job\":" + std::to_string(job) + "}");
    // This has to come before the end of the block: the poster delivers what is left as it is
    // destroyed, and each delivery waits for the release.
    release.set_value();
  }  // the poster delivers the rest before it goes
  // The poster is gone, so nothing adds to the list any more and it can be read without the lock.
  // All 200 events must be there in the order they were sent.
  EXPECT_EQ(delivered.events, expected);
}

}  // namespace
}  // namespace marrowleaf::desktop
