// The stand-in engine of the job tests and the developer tool.
#include "app_api/job_stub.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>

namespace marrowleaf::app {

namespace {

// Imitates the typesetting engine with results worked out from the book alone: its title selects a
// failure, an exception or a wait at a named gate, and otherwise each block becomes one blank
// page. Calls are recorded in the shared Gates object, so a test can hold a job at a chosen point,
// open the gate from another thread and then read what the engine was given. The getters return
// copies made under the lock.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr std::string_view kGatePrefix = "stub:gate:";

}  // namespace

// One mutex guards every field here, the records as well as the gates.
struct StubJobEngine::Gates {
  std::mutex lock;
  std::condition_variable opened;
  std::set<std::string> open;
  bool all_open = false;
  std::vector<typeset::TypesetAssumption> assumptions;
  std::vector<bool> previous_given;
  std::size_t idle_calls = 0;
  std::size_t rest_calls = 0;
  std::vector<std::chrono::steady_clock::time_point> rest_times;
  std::chrono::milliseconds rest_after = kRestAfter;

  void wait(const std::string& name) {
    std::unique_lock guard(lock);
    // A gate stays open once opened, so opening it before the job arrives works too. There is no
    // timeout: a gate left closed blocks the job for good.
    opened.wait(guard, [&] { return all_open || open.count(name) != 0; });
  }
};

StubJobEngine::StubJobEngine() : gates_(std::make_unique<Gates>()) {}

std::vector<typeset::TypesetAssumption> StubJobEngine::assumptions() const {
  std::lock_guard guard(gates_->lock);
  return gates_->assumptions;
}
std::vector<bool> StubJobEngine::previous_given() const {
  std::lock_guard guard(gates_->lock);
  return gates_->previous_given;
}

std::size_t StubJobEngine::idle_calls() const {
  std::lock_guard guard(gates_->lock);
  return gates_->idle_calls;
}

void StubJobEngine::idle() {
  std::lock_guard guard(gates_->lock);
  ++gates_->idle_calls;
}

std::size_t StubJobEngine::rest_calls() const {
  std::lock_guard guard(gates_->lock);
  return gates_->rest_calls;
}

void StubJobEngine::set_rest_after(std::chrono::milliseconds after) {
  std::lock_guard guard(gates_->lock);
  gates_->rest_after = after;
}

void StubJobEngine::rest() {
  std::lock_guard guard(gates_->lock);
  ++gates_->rest_calls;
  gates_->rest_times.push_back(std::chrono::steady_clock::now());
}

std::vector<std::chrono::steady_clock::time_point> StubJobEngine::rest_times() const {
  std::lock_guard guard(gates_->lock);
  return gates_->rest_times;
}

std::chrono::milliseconds StubJobEngine::rest_after() const {
  std::lock_guard guard(gates_->lock);
  return gates_->rest_after;
}

// Defaulted here, where Gates is complete, because unique_ptr needs the full type to delete it.
StubJobEngine::~StubJobEngine() = default;

void StubJobEngine::open_gate(const std::string& name) {
  std::lock_guard guard(gates_->lock);
  gates_->open.insert(name);
  gates_->opened.notify_all();
}

void StubJobEngine::open_all_gates() {
  std::lock_guard guard(gates_->lock);
  gates_->all_open = true;
  gates_->opened.notify_all();
}

Result<std::shared_ptr<const TypesetOutput>, TypesetError> StubJobEngine::typeset(
    const model::Book& book, const std::vector<model::Asset>&, const model::PrintTarget&,
    const typeset::TypesetAssumption& assumed, const typeset::TypesetOptions& options,
    std::shared_ptr<const TypesetOutput> previous) {
  const std::string& title = book.metadata.title;
  {
    // The call is recorded before the title is looked at, so failing runs count too. The guard
    // must end before the gate below, since wait takes the same mutex.
    std::lock_guard guard(gates_->lock);
    gates_->assumptions.push_back(assumed);
    gates_->previous_given.push_back(previous != nullptr);
  }
  if (title == "stub:render") {
    typeset::RenderLog log;
    log.stage = typeset::RenderStage::Compile;
    log.details = "stub: the book does not render";
    return err(TypesetError::render(std::move(log)));
  }
  if (title == "stub:panic") throw std::runtime_error("stub: panic in typeset");
  // The rest of the title names the gate: "stub:gate:a" waits for "a".
  if (title.rfind(kGatePrefix, 0) == 0) gates_->wait(title.substr(kGatePrefix.size()));

  auto out = std::make_shared<TypesetOutput>();
  std::uint64_t first = 0;
  // For an empty book last stays 0 instead of wrapping round, and the loop's size test then yields
  // no pages.
  std::uint64_t last = book.sections.empty() ? 0 : book.sections.size() - 1;
  std::uint64_t number = 1;
  if (options.preview_window) {
    first = options.preview_window->first_section;
    last = options.preview_window->last_section;
    number = options.preview_window->first_page;
  }
  // A width of 127 mm is 5 inches, hence 360 points.
  const PageSizePt size{book.style.trim.width_mm * kPointsPerMm, book.style.trim.height_mm * kPointsPerMm};
  for (std::uint64_t s = first; s <= last && s < book.sections.size(); ++s) {
    out->section_starts.emplace_back(s, out->pages.size());
    // A section without blocks still takes a page. Sections of 3, 0 and 2 blocks give six pages
    // labelled 1 to 6, with starts at 0, 3 and 4.
    const std::size_t count = std::max<std::size_t>(1, book.sections[s].blocks.size());
    for (std::size_t i = 0; i < count; ++i) {
      out->pages.push_back(size);
      out->labels.push_back(std::to_string(number++));
    }
  }
  // A window followed by another section gets one page more, without a section start, like a real
  // window running on into the next section. In the example above, a window on the middle section
  // numbered from 4 gives pages 4 and 5; the preview job's end bound keeps the extra one from
  // being shown.
  if (options.preview_window && last + 1 < book.sections.size()) {
    out->pages.push_back(size);
    out->labels.push_back(std::to_string(number));
  }
  out->protected_endings = assumed.endings;
  const typeset::PageEndWord own{title, 1};
  // The book's own ending is added once, so feeding one run's endings into the next does not make
  // the list grow.
  if (std::find(out->protected_endings.begin(), out->protected_endings.end(), own) == out->protected_endings.end()) {
    out->protected_endings.push_back(own);
  }
  // A one-section book is final after a single pass, which takes the preview job through its path
  // without a second round.
  out->provisional = options.single_pass && !options.preview_window && book.sections.size() >= 2;
  return std::shared_ptr<const TypesetOutput>(std::move(out));
}

Result<std::string, TypesetError> StubJobEngine::write_pdf(const TypesetOutput& output) {
  return "%PDF-stub " + std::to_string(output.page_count()) + " pages\n";
}

std::vector<model::json::Value> StubJobEngine::preflight_print(const model::Book&, const std::vector<model::Asset>&,
                                                               const TypesetOutput&, const std::string&) {
  return {};
}

Result<Pixmap, TypesetError> StubJobEngine::rasterise(const TypesetOutput& output, std::uint64_t page, float scale) {
  // Checked before the page's size is indexed below.
  if (page >= output.page_count()) return err(TypesetError{TypesetError::Kind::NoSuchPage, nullptr, page, 0});
  const auto [w, h] = raster_size(output.pages[page], scale);
  Pixmap p;
  p.width = static_cast<std::uint32_t>(w);
  p.height = static_cast<std::uint32_t>(h);
  // Premultiplied values that make the conversion visible: with alpha 66 the preview job turns 33,
  // 11 and 55 into 128, 43 and 213.
  const char pixel[4] = {33, 11, 55, 66};
  p.rgba.reserve(w * h * 4);
  for (std::uint64_t i = 0; i < w * h; ++i) p.rgba.append(pixel, 4);
  return p;
}

// A test marks a picture as unreadable by starting its bytes with "bad".
bool StubJobEngine::picture_unreadable(const model::Asset& picture) { return picture.bytes.rfind("bad", 0) == 0; }

Result<std::string, EpubError> StubJobEngine::build_epub(const model::Book&, const epub::EbookPictures& pictures,
                                                         const EpubJobOptions&) {
  std::string text = "pictures:";
  // The ids appear in the order given, so the text shows which pictures reached the builder; with
  // none it is just "pictures:" and a newline.
  for (const epub::EbookAsset& a : pictures.assets) text += " " + a.asset->id;
  return text + "\n";
}

std::vector<model::json::Value> StubJobEngine::epub_preflight(const model::Book&, const epub::EbookPictures&) {
  return {};
}

}  // namespace marrowleaf::app
