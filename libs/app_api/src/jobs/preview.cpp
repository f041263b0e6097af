// The preview job: a repeated request answered from the cache, else a provisional document
// first (a window of a few sections numbered as in the last final document, or a quick run),
// then the final one; pages rasterised once, converted to straight RGBA and cached.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/siphash.h"
#include "typeset/design.h"
#include "typeset/preflight_pages.h"
#include "worker_state.h"

namespace marrowleaf::app {

namespace {

// Answers one preview request in up to two rounds: a provisional document under an id of its own,
// then the final one under the book's identity, unless the cache or a quick run that proved final
// already settled it. Each round goes through render_preview_pages, which announces the document's
// summary and then sends the requested pages, cached or freshly rasterised. The job keeps asking
// the queue whether it is still the latest preview and ends quietly when it is not. The page cache
// is shared through the queue, and its lock is released before typesetting or rasterising.
constexpr float kMaxScale = 10.0f;

bool scale_ok(float scale) { return scale > 0 && scale <= kMaxScale; }  // false for a NaN

JobError invalid_scale(float scale) { return JobError{JobError::Typeset{TypesetError::invalid_scale(scale)}}; }

// Writes the low byte first whatever the machine's byte order, so the ids hashed from these bytes
// do not depend on it.
void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint64_t siphash(const std::string& bytes) {
  base::SipHash13 h;
  h.update(bytes);
  return h.finish();
}

// c × 255 / a rounded half up, at most 255; a fully transparent pixel stays zero.
void to_straight(std::string& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = static_cast<unsigned char>(rgba[i + 3]);
    // At full alpha the premultiplied and straight values are equal.
    if (a == 255) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      if (a == 0) {
        rgba[i + c] = 0;
        continue;
      }
      const unsigned v = static_cast<unsigned char>(rgba[i + c]);
      // Doubling both sides puts the half into whole numbers: v = 33 with a = 66 gives (16830 +
      // 66) / 132 = 128, where the exact value is 127.5. A colour larger than its alpha would pass
      // 255 and is clamped below.
      const unsigned s = (2 * v * 255 + a) / (2 * a);
      rgba[i + c] = static_cast<char>(s > 255 ? 255 : s);
    }
  }
}

// The first matching flag wins, so a picture that was both moved and reduced is reported as moved.
std::optional<std::string> placement_note(const RawPlacement& p) {
  if (p.moved_to_next_page) return "moved-to-next-page";
  if (p.set_in_text) return "set-in-text";
  if (p.reduced) return p.narrowed_for_text ? "narrowed-for-text" : "page-height";
  return std::nullopt;
}

std::shared_ptr<const PreviewSummary> summarize_document(const TypesetOutput& output, DocumentId id,
                                                         const BookSnapshot& snapshot) {
  const std::vector<model::Section>& sections = snapshot.book->sections;
  auto s = std::make_shared<PreviewSummary>();
  for (std::uint64_t i = 0; i < output.page_count(); ++i) {
    // One label per page, with an empty string where the engine gave none; window_for declines to
    // number from an empty label.
    s->labels.push_back(i < output.labels.size() && output.labels[i] ? *output.labels[i] : std::string());
  }
  s->outline = output.section_starts;
  s->warnings = output.warnings;
  for (const RawPlacement& p : output.placements) {
    // The indices are checked before use, so a placement that does not point at an image block of
    // this snapshot is left out.
    if (p.section >= sections.size() || p.block >= sections[p.section].blocks.size()) continue;
    if (!sections[p.section].blocks[p.block].is<model::Block::Image>()) continue;
    std::optional<std::uint32_t> dpi, needed;
    // Both values are set together or left empty together; a picture without a usable resolution
    // is still listed.
    if (p.dpi && std::isfinite(*p.dpi) && *p.dpi >= 0) {
      dpi = typeset::printed_dpi(*p.dpi);
      needed = typeset::needed_pixels(p.scaled_width_mm);
    }
    s->images.push_back(PicturePlacement{p.section, p.block, p.page, p.width_mm, p.height_mm, dpi, needed,
                                         placement_note(p), p.scaled_width_mm, p.bleed});
  }
  s->doc = id;
  s->page_count = output.page_count();
  s->book_key = snapshot.book_key;
  return s;
}

// Sections first to last, both included, and where they sat in the previous final document: offset
// is the zero-based index of their first page, page_number its printed label, and end is
// exclusive. Sections 4 to 5 starting at index 40 with label 31, before a section at index 66,
// give {4, 5, 31, 40, 66}; requested page 43 is then page 3 of the window's output.
struct Window {
  std::uint64_t first = 0, last = 0;
  std::uint32_t page_number = 0;
  std::uint64_t offset = 0;
  std::uint64_t end = 0;  // the page where the section after the window starts
};

// The section of the last outline entry whose page is at most `page`.
std::optional<std::uint64_t> section_at(const PreviewSummary& prev, std::uint64_t page) {
  std::optional<std::uint64_t> found;
  for (const auto& [section, start] : prev.outline) {
    // The last match wins, which is right only for an outline in page order. With starts at 0, 12,
    // 12 and 30, page 20 belongs to the second entry at 12.
    if (start <= page) found = section;
  }
  return found;
}

// Decides whether a few sections can be typeset alone yet carry the page numbers of the previous
// final document. Any doubt returns nothing, and the caller falls back to a quick run of the whole
// book.
std::optional<Window> window_for(const PreviewSummary& prev, const model::Book& book,
                                 const std::vector<std::uint64_t>& pages) {
  auto design = typeset::resolve_design(book.style);
  if (!design.ok()) return std::nullopt;
  const auto* start = typeset::book_param(*design, "chapter-start");
  const auto* choice = start ? std::get_if<typeset::ChoiceValue>(start) : nullptr;
  // The window's position rests on its first chapter opening on a right-hand page, so any other
  // design is turned down.
  if (choice == nullptr || choice->value != "recto") return std::nullopt;
  if (pages.empty() || prev.page_count < 80 || pages[0] >= prev.page_count) return std::nullopt;
  const auto s0 = section_at(prev, pages[0]);
  if (!s0) return std::nullopt;
  std::uint64_t s1 = *s0;
  if (pages.size() > 1 && pages[1] < prev.page_count) {
    // The second requested page may widen the window by one or two sections. If it lies further
    // off or earlier, the window keeps to the first section and the page waits for the final
    // document.
    if (const auto t = section_at(prev, pages[1]); t && (*t == *s0 + 1 || *t == *s0 + 2)) s1 = *t;
  }
  for (std::uint64_t s = *s0; s <= s1; ++s) {
    // This compares enumerator order: a section of a kind listed before Prologue rules the window
    // out.
    if (s >= book.sections.size() || book.sections[s].kind < model::SectionKind::Prologue) return std::nullopt;
  }
  std::optional<std::uint64_t> q;
  for (const auto& [section, page] : prev.outline) {
    if (section == *s0) {
      q = page;
      break;
    }
  }
  // An even zero-based index is a right-hand page, since index 0 is page one.
  if (!q || *q % 2 != 0 || *q >= prev.labels.size()) return std::nullopt;
  const std::string& label = prev.labels[*q];
  // Ten digits hold any 32-bit number and cannot overflow the 64-bit sum; a roman or otherwise
  // non-decimal label fails in the loop.
  if (label.empty() || label.size() > 10) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : label) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n > UINT32_MAX) return std::nullopt;
  // The window's pages end where a later section starts; the window document may go on with the
  // first page of that section, which it does not typeset.
  std::uint64_t end = prev.page_count;
  for (const auto& [section, page] : prev.outline) {
    // Sections starting on the window's own first page are passed over, as they would make the
    // range empty.
    if (section > s1 && page > *q) {
      end = std::min(end, page);
    }
  }
  return Window{*s0, s1, static_cast<std::uint32_t>(n), *q, end};
}

void remember(WorkerState& state, std::shared_ptr<const PreviewSummary> summary) {
  std::lock_guard guard(state.queue->page_cache.lock);
  remember_document(state.queue->page_cache, std::move(summary));
}

// False means the job was superseded or the queue shut down, which is not an error. True also
// covers requested pages that were skipped as out of range.
struct PagesDone {
  bool all = false;
};

// Page numbers in the request, events and cache keys count through the whole document; subtracting
// offset gives the index in output. A null output is allowed and is typeset on the first page
// missing from the cache.
Result<PagesDone, JobError> render_preview_pages(WorkerState& state, std::uint64_t number,
                                                 const BookSnapshot& snapshot, const model::PrintTarget& target,
                                                 float scale, DocumentId id,
                                                 std::shared_ptr<const PreviewSummary> summary,
                                                 std::shared_ptr<const TypesetOutput> output, bool provisional,
                                                 const std::vector<std::uint64_t>& pages, std::uint64_t offset,
                                                 std::uint64_t end) {
  JobQueue& q = *state.queue;
  if (!emit_if_latest(q, number, TaskKind::Preview, JobEvent{number, JobEvent::Rendered{summary, provisional}})) {
    return PagesDone{false};
  }
  // Only a final document becomes current, since the next job's window borrows its labels and
  // outline from there.
  if (!provisional) {
    std::lock_guard guard(q.page_cache.lock);
    q.page_cache.current = summary;
  }
  emit(state, number, ProgressStep::Pages);
  for (std::uint64_t p : pages) {
    if (p < offset || p >= end || p >= summary->page_count) continue;
    // Asked again for each page, so a newer request costs at most the page in progress.
    if (!is_latest_preview(q, number)) return PagesDone{false};
    std::shared_ptr<const PreviewPage> page;
    {
      std::lock_guard guard(q.page_cache.lock);
      page = find_cached_page(q.page_cache, id, p, scale);
    }
    if (!page) {
      if (!output) {
        // Reached from the fast path when a page seen there has since left the cache; the offset
        // is 0 in that case, so the whole document fits the numbering.
        auto made = typeset_for_job(state, number, snapshot, target, {}, id);
        if (!made.ok()) return err(JobError{JobError::Typeset{std::move(made).error()}});
        output = *made;
      }
      // A window's summary keeps the page count of the whole previous document, so its output can
      // run out before the summary does.
      if (p - offset >= output->page_count()) continue;
      if (!scale_ok(scale)) return err(invalid_scale(scale));
      // A page whose pixels could never be cached is refused before it is rasterised.
      const auto [w, h] = raster_size(output->pages[p - offset], scale);
      // Four bytes per pixel: 1000 by 1500 pixels need 6,000,000 bytes.
      if (w * h * 4 > q.page_cache.budget) return err(invalid_scale(scale));
      auto pixmap = state.engine->rasterise(*output, p - offset, scale);
      if (!pixmap.ok()) return err(JobError{JobError::Typeset{std::move(pixmap).error()}});
      auto made = std::make_shared<PreviewPage>();
      made->width = pixmap->width;
      made->height = pixmap->height;
      made->rgba = std::move(pixmap->rgba);
      to_straight(made->rgba);
      page = made;
      // This guard ends with the enclosing block, so the cache's lock is free again before
      // emit_if_latest takes the queue's.
      std::lock_guard guard(q.page_cache.lock);
      insert_page(q.page_cache, PageKey{id, p, scale}, page);
    }
    if (!emit_if_latest(q, number, TaskKind::Preview,
                        JobEvent{number, JobEvent::Page{id, p, scale, page->width, page->height, page}})) {
      return PagesDone{false};
    }
  }
  return PagesDone{true};
}

}  // namespace

// Derived from the final id, so the same book and target find their quick run again, while its
// pages stay apart from the final ones in the cache.
DocumentId quick_document_id(DocumentId id) {
  std::string bytes;
  put_u64(bytes, id);
  bytes += "quick";
  return siphash(bytes);
}

// The section range and first page number are part of the id because the same book gives different
// pages for different windows.
DocumentId window_document_id(DocumentId id, std::uint64_t first, std::uint64_t last, std::uint32_t page) {
  std::string bytes;
  put_u64(bytes, id);
  bytes += "window";
  put_u64(bytes, first);
  put_u64(bytes, last);
  put_u32(bytes, page);
  return siphash(bytes);
}

// Success also covers a job that stopped because a newer one arrived; errors are left for invalid
// scales and failed typesetting or rasterising.
JobStatus run_preview_job(WorkerState& state, std::uint64_t number, const JobTask::Preview& task,
                          const BookSnapshot& snapshot) {
  if (!scale_ok(task.scale)) return err(invalid_scale(task.scale));
  const model::Book& book = *snapshot.book;
  const DocumentId id = model::document_identity(state.identity, snapshot.book, snapshot.pictures, task.target);
  std::vector<std::uint64_t> pages;
  // Repeats are dropped in request order, because window_for reads the first two entries: {7, 7,
  // 8} must become {7, 8} for page 8 to count as the second.
  for (std::uint64_t p : task.pages) {
    if (std::find(pages.begin(), pages.end(), p) == pages.end()) pages.push_back(p);
  }
  auto render = [&](DocumentId doc, std::shared_ptr<const PreviewSummary> summary,
                    std::shared_ptr<const TypesetOutput> output, bool provisional, std::uint64_t offset,
                    std::uint64_t end = UINT64_MAX) {
    return render_preview_pages(state, number, snapshot, task.target, task.scale, doc, std::move(summary),
                                std::move(output), provisional, pages, offset, end);
  };

  // Fast path: a document rendered before whose requested pages are all still cached.
  std::shared_ptr<const PreviewSummary> known;
  std::shared_ptr<const PreviewSummary> prev;
  {
    PageCache& cache = state.queue->page_cache;
    std::lock_guard guard(cache.lock);
    known = find_document(cache, id);
    if (known) {
      for (std::uint64_t p : pages) {
        // Pages past the end do not count as missing, since rendering skips them anyway.
        if (p < known->page_count && !has_page(cache, PageKey{id, p, task.scale})) {
          known.reset();
          break;
        }
      }
    }
    // The shared pointer keeps this summary alive after the lock is released, even if another
    // document becomes current.
    prev = cache.current;
  }
  if (known) {
    auto done = render(id, known, nullptr, false, 0);
    if (!done.ok()) return err(std::move(done).error());
    return ok_unit();
  }

  // With the final document already compiled, a provisional round would only delay it.
  const bool full_known = std::any_of(state.compiled.begin(), state.compiled.end(),
                                      [&](const auto& e) { return e.first == id; });
  if (!full_known) {
    // The window numbers its pages as the last final document did: that of another book (the
    // one open before, or the one an import replaced) would lend its labels, outline and count.
    const bool same_book = prev && prev->book_key == snapshot.book_key;
    const std::optional<Window> window = same_book ? window_for(*prev, book, pages) : std::nullopt;
    if (window) {
      const DocumentId wid = window_document_id(id, window->first, window->last, window->page_number);
      auto output = find_compiled(state, wid);
      if (!output) {
        emit(state, number, ProgressStep::Typesetting);
        typeset::TypesetOptions options;
        options.preview_window = typeset::PreviewWindow{window->first, window->last, window->page_number};
        options.single_pass = true;
        auto made = state.engine->typeset(book, *snapshot.pictures, task.target, assumption_for(state, snapshot), options);
        if (!made.ok()) return err(JobError{JobError::Typeset{std::move(made).error()}});
        output = *made;
        keep_compiled(state, wid, output);
        // Noted so that the final round can find and drop this run among the compiled ones.
        state.provisional_windows.push_back(wid);
      }
      // Labels, outline, pictures and page count are borrowed from the previous final document;
      // only the id and warnings are the window's own. This summary is not passed to remember.
      auto summary = std::make_shared<PreviewSummary>(*prev);
      summary->doc = wid;
      summary->warnings = output->warnings;
      auto done = render(wid, summary, output, true, window->offset, window->end);
      if (!done.ok()) return err(std::move(done).error());
      if (!done->all || !is_latest_preview(*state.queue, number)) return ok_unit();
    } else {
      const DocumentId qid = quick_document_id(id);
      DocumentId doc = qid;
      bool provisional = true;
      auto output = find_compiled(state, qid);
      if (!output) {
        emit(state, number, ProgressStep::Typesetting);
        typeset::TypesetOptions options;
        options.single_pass = true;
        auto made = state.engine->typeset(book, *snapshot.pictures, task.target, assumption_for(state, snapshot), options);
        if (!made.ok()) return err(JobError{JobError::Typeset{std::move(made).error()}});
        output = *made;
        // A single pass can turn out final. It is then stored under the final id, its pages are
        // cached there, and the job ends after this round.
        provisional = output->provisional;
        doc = provisional ? qid : id;
        remember_assumption(state, snapshot, *output);
        keep_compiled(state, doc, output);
      }
      auto summary = summarize_document(*output, doc, snapshot);
      remember(state, summary);
      auto done = render(doc, summary, output, provisional, 0);
      if (!done.ok()) return err(std::move(done).error());
      if (!provisional || !done->all || !is_latest_preview(*state.queue, number)) return ok_unit();
    }
  }

  auto output = typeset_for_job(state, number, snapshot, task.target, {}, id);
  if (!output.ok()) return err(JobError{JobError::Typeset{std::move(output).error()}});
  const DocumentId qid = quick_document_id(id);
  // The final document replaces its quick run and every noted window. The list of windows is read
  // here, so it is cleared afterwards.
  std::erase_if(state.compiled, [&](const auto& e) {
    return e.first == qid || std::find(state.provisional_windows.begin(), state.provisional_windows.end(),
                                       e.first) != state.provisional_windows.end();
  });
  state.provisional_windows.clear();
  auto summary = summarize_document(**output, id, snapshot);
  remember(state, summary);
  auto done = render(id, summary, *output, false, 0);
  if (!done.ok()) return err(std::move(done).error());
  return ok_unit();
}

}  // namespace marrowleaf::app
