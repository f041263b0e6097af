// The undo history: recording with the merge rule, trimming, weights and one undo or redo step.
#include "app_api/history.h"

#include "model/book_json.h"
#include "model/identity.h"
#include "model/json_text.h"
#include "typeset/design.h"
#include "typeset/theme.h"
#include "overloaded.h"

namespace marrowleaf::app {
namespace {

// Measures the JSON that the callback writes by sending it to a sink that only counts, so no text
// is kept. The inner scope ends the writer before the count is read, so whatever it still puts out
// on destruction is included.
template <typename Write>
std::uint64_t counted(Write write) {
  model::json::CountSink sink;
  {
    model::json::Writer out(sink, false);
    write(out);
  }
  return sink.count();
}

// Size of what a change carries, not of the change object itself. Moves and print targets give 0
// here; the flat amount added in changes_weight keeps them from being free.
std::uint64_t change_size(const BookChange& change) {
  using C = BookChange;
  return std::visit(
      Overloaded{
          [](const C::SpliceSections& ch) {
            std::uint64_t size = 0;
            for (const auto& item : ch.items)
              size += counted([&](model::json::Writer& out) { (void)model::write_section(out, item.second); });
            return size;
          },
          [](const C::MoveSection&) { return std::uint64_t{0}; },
          [](const C::SpliceBlocks& ch) {
            std::uint64_t size = 0;
            model::block_json_size(size, ch.blocks);
            return size;
          },
          [](const C::SetCell& ch) {
            std::uint64_t size = 0;
            model::inline_json_size(size, ch.content);
            return size;
          },
          [](const C::SetSectionHead& ch) { return std::uint64_t{ch.title ? ch.title->size() : 0}; },
          [](const C::SetMetadata& ch) {
            return counted([&](model::json::Writer& out) { (void)model::write_metadata(out, ch.metadata); });
          },
          [](const C::SetStyle& ch) {
            return counted([&](model::json::Writer& out) { (void)model::write_style_settings(out, ch.style); });
          },
          [](const C::SetSectionStyle& ch) {
            return counted([&](model::json::Writer& out) { out.value(model::json::Value(ch.style)); });
          },
          [](const C::SetPrintTarget&) { return std::uint64_t{0}; },
          [](const C::SetAssets& ch) {
            // Added pictures count with their full bytes, so an inverse that puts a removed
            // picture back weighs at least as much as the picture.
            std::uint64_t size = 0;
            for (const auto& name : ch.remove) size += name.size();
            for (const auto& [position, asset] : ch.add) size += asset.bytes.size();
            return size;
          },
      },
      change.value);
}

// Whether two inverses put back the same thing (one block, one cell, one section's head or
// design values, the metadata, the style, the print target), so that the older one alone
// restores it as it was before both.
bool restores_same(const BookChange& a, const BookChange& b) {
  using C = BookChange;
  // The same alternative on both sides is what makes the std::get calls below valid; without this
  // test they would throw.
  if (a.value.index() != b.value.index()) return false;
  return std::visit(
      Overloaded{
          [&](const C::SpliceBlocks& x) {
            // Only a replacement of blocks by the same number of blocks qualifies. An inverse that
            // removes 1 block at position 4 and puts 1 back matches another one like it, but the
            // inverse of an insertion (remove 1, put back 0) fails on 1 == 0, because repeating it
            // would take out a different block.
            const auto& y = std::get<C::SpliceBlocks>(b.value);
            return x.section == y.section && x.at == y.at && x.remove == y.remove &&
                   x.blocks.size() == y.blocks.size() && x.remove == x.blocks.size();
          },
          [&](const C::SetCell& x) {
            const auto& y = std::get<C::SetCell>(b.value);
            return x.section == y.section && x.block == y.block && x.row == y.row && x.cell == y.cell;
          },
          [&](const C::SetSectionHead& x) { return x.section == std::get<C::SetSectionHead>(b.value).section; },
          [&](const C::SetSectionStyle& x) { return x.section == std::get<C::SetSectionStyle>(b.value).section; },
          [](const C::SetMetadata&) { return true; },
          [](const C::SetStyle&) { return true; },
          [](const C::SetPrintTarget&) { return true; },
          [](const auto&) { return false; },
      },
      a.value);
}

}  // namespace

// The total covers both stacks, so they are emptied together with it. The two limits stay as they
// were set.
void UndoHistory::clear() {
  undo.clear();
  redo.clear();
  total_weight = 0;
  last_key.reset();
}

// Each change costs 64 plus its payload: a section head with a title of 10 bytes and a move
// together weigh 64 + 10 + 64 + 0 = 138.
std::uint64_t changes_weight(const std::vector<BookChange>& changes) {
  std::uint64_t weight = 0;
  for (const auto& change : changes) weight += 64 + change_size(change);
  return weight;
}

UndoEntry entry_weight(std::vector<BookChange> changes, std::uint64_t before, std::uint64_t after) {
  const std::uint64_t weight = changes_weight(changes);
  return UndoEntry{std::move(changes), before, after, weight};
}

// Drops the oldest entries, at the front, until both limits hold. Redo entries count towards the
// total but are not dropped here, so the loop also has to stop when the undo stack is empty.
void trim_history(UndoHistory& history) {
  while (!history.undo.empty() &&
         (history.undo.size() > history.entry_limit || history.total_weight > history.weight_limit)) {
    history.total_weight -= history.undo.front().weight;
    history.undo.pop_front();
  }
}

// Takes the inverses of a step already made, with the serials of the book before and after it. The
// step either joins the newest entry or becomes a new one; both ways empty the redo stack.
void record_undo(UndoHistory& history, std::vector<BookChange>&& changes, std::uint64_t before,
                 std::uint64_t after, std::optional<EditKey> key, CleanState state) {
  // A step joins the newest entry only with the same key and only if it starts exactly where that
  // entry ended. When that point is the clean state, a new entry is started, so that undo can
  // still stop there.
  const bool merge = !history.undo.empty() && key && history.last_key && *key == *history.last_key &&
                     history.undo.back().after == before &&
                     !(state.clean_serial && *state.clean_serial == before);
  auto drop_redo = [&] {
    for (const auto& dropped : history.redo) history.total_weight -= dropped.weight;
    history.redo.clear();
  };
  if (merge) {
    // The newest entry already leads back to the state before the whole run for what both
    // steps touched; what only the later step changed (the print target's bleed, switched on
    // by a picture placed at bleed) keeps its own inverse, undone first.
    UndoEntry& newest = history.undo.back();
    // An entry's changes are applied front to back, so later inverses go first. With the newest
    // entry holding [A] and a step giving [A2, B], where A2 restores the same thing as A, the
    // result is [B, A].
    std::vector<BookChange> kept;
    for (const auto& change : changes) {
      bool covered = false;
      for (const auto& older : newest.changes) covered = covered || restores_same(change, older);
      if (!covered) kept.push_back(change);
    }
    // Weighed before the older changes are appended, since those are already part of the entry's
    // weight.
    const std::uint64_t added = changes_weight(kept);
    if (!kept.empty()) {
      kept.reserve(kept.size() + newest.changes.size());
      for (const auto& older : newest.changes) kept.push_back(older);
    }
    // Nothing throws from here on.
    drop_redo();
    // When everything was covered, the entry keeps its changes and only its end serial moves
    // forward.
    if (!kept.empty()) newest.changes.swap(kept);
    newest.after = after;
    newest.weight += added;
    history.total_weight += added;
    changes.clear();
    return;
  }
  // What can throw comes first; from the new entry on, nothing does.
  const std::uint64_t weight = changes_weight(changes);
  history.undo.emplace_back();
  UndoEntry& entry = history.undo.back();
  entry.changes = std::move(changes);
  entry.before = before;
  entry.after = after;
  entry.weight = weight;
  drop_redo();
  history.total_weight += weight;
  // A step without a key is stored as such too, which ends a run of merging steps.
  history.last_key = std::move(key);
  // Runs last, when the total includes the new entry. An entry that exceeds the weight limit on
  // its own is therefore dropped at once.
  trim_history(history);
}

// Applies an entry and returns the one that leads back the other way. The entry must still be
// counted in the total, because its weight is exchanged for that of the result. A failure empties
// the whole history, and the entry is not read after that.
Result<UndoEntry, AppError> history_step(UndoHistory& history, const UndoEntry& entry, ChangeContext& context,
                                         Changes& changes) {
  std::vector<BookChange> copy = entry.changes;
  auto inverses = apply_changes(std::move(copy), context, changes);
  if (!inverses) {
    history.clear();
    return err(AppError::internal("the undo history does not fit the book: " + inverses.error().text()));
  }
  std::uint64_t weight = 0;
  // The book is already changed at this point, so if weighing throws, the inverses are applied to
  // put it back before the exception goes on.
  try {
    weight = changes_weight(*inverses);
  } catch (...) {
    revert_changes(std::move(inverses).value(), context);
    throw;
  }
  // Forgetting the key keeps the next edit from merging into an entry that was there before this
  // step.
  history.last_key.reset();
  history.total_weight -= entry.weight;
  history.total_weight += weight;
  return UndoEntry{std::move(inverses).value(), entry.before, entry.after, weight};
}

// Booleans and numbers count as continuous, and so does a string whose parameter is a colour. If
// the themes, the theme or the parameter cannot be found, a string counts as continuous as well;
// an absent value does not.
bool is_continuous_value(std::string_view theme_id, std::string_view name,
                         const std::optional<model::json::Value>& value) {
  if (!value) return false;
  if (value->is_bool() || value->is_number()) return true;
  if (!value->is_string()) return false;
  auto themes = typeset::built_in_themes();
  if (!themes) return true;
  const typeset::Theme* theme = typeset::find_theme(*themes, theme_id);
  if (theme == nullptr) return true;
  const typeset::ParamDef* def = typeset::find_param_def(*theme, name);
  if (def == nullptr) return true;
  return typeset::kind_name(def->kind) == "colour";
}

}  // namespace marrowleaf::app
