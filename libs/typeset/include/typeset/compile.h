// Compiling one pass's generated sources through the book's file world, with one retry without
// floating pictures when the layout does not settle, and the marks read back from the document.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/project.h"
#include "typeset/typeset.h"
#include "typeset/world.h"

namespace marrowleaf::typeset {

class EngineBase;

// A compile of the whole book, or of a provisional window of a few sections (which edits
// sources of its own, so that the book's next compile still finds the sources and memoised work
// of the last whole one).
enum class CompileKind { WholeBook, Window };

// What the engine's memoised work is owed since its last trim: nothing, a trim (a whole book
// was compiled from new sources), or a trim only past the memory budget (windows alone).
enum class MemoTrim { None, OverBudget, Full };
MemoTrim owed_memo_trim();

// The process's resident memory, and the bytes its allocator holds in live blocks. The resident
// memory also counts the pages of blocks freed since the allocator last handed pages back,
// which after a long book stay resident until the allocator's heap is trimmed (`malloc_trim`).
std::size_t memory_resident();
std::size_t memory_in_use();
// Whether the memory in use is past `budget` bytes (the test of the memo budget).
bool memory_in_use_past(std::size_t budget);

// Trims the memoised work when it is owed: entries no compile used since the trim before go.
// Compiles do not trim (the trim of a long book takes most of a second): a caller that stays
// trims once its work is answered, a process about to end never. A compile past the memory
// budget trims at once. Returns whether the engine's cache was trimmed.
bool trim_memo();
// Empties the memoised work whatever is owed: for a process that has had nothing to do for a
// while, whose next compile then starts from new. The kept layout answers go with it.
void release_memo();

// The answers of a book's last whole layout, kept for the book's next run (`book`: the book's
// key, see typeset.cpp): the work the memo keeps after a run is that layout's last iteration's,
// which the next run's compile finds only when its layout iterations start from these answers.
// One book's at a time; none for another book.
void keep_layout_answers(std::uint64_t book, std::optional<Introspection> answers);
std::optional<Introspection> kept_layout_answers(std::uint64_t book);

// One engine compile. The output's run fields (options, setup, passes, target, provisional,
// generate_time) keep their defaults. `start`: where the layout iterations begin (an earlier
// pass's answers) and whether only the last iteration's work stays for the next trim.
Result<TypesetOutput, RenderLog> compile_once(const EngineBase& base, Sources sources,
                                              const std::vector<model::Asset>& pictures,
                                              CompileKind kind = CompileKind::WholeBook, LayoutStart start = {});

// Whether a compile's warnings text leaves its layout settled: the engine says when it stopped
// before its layout iterations agreed.
bool layout_settled(std::string_view warnings);

// compile_once, and once more with "wrap-float": false when the engine's warnings say the
// layout did not converge; the retry is kept only when it succeeds and converges. A layout that
// did not converge from a start is first compiled again from nothing.
Result<TypesetOutput, RenderLog> compile_with_fallback(const EngineBase& base, Sources sources,
                                                       const std::vector<model::Asset>& pictures,
                                                       CompileKind kind = CompileKind::WholeBook,
                                                       LayoutStart start = {});

}  // namespace marrowleaf::typeset
