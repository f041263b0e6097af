// The meaning of the edit operations: each is checked against the book as it stands after the
// earlier operations of its batch and turned into primitive changes, applied at once. A batch
// is all or nothing.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app_api/changes.h"
#include "app_api/error.h"
#include "app_api/history.h"
#include "app_api/op.h"
#include "app_api/op_error.h"
#include "base/result.h"
#include "model/block.h"
#include "model/json.h"
#include "model/project.h"
#include "typeset/params.h"

namespace marrowleaf::app {

// The inverse changes of the whole batch in undo order, or InvalidOp naming the failing
// operation (everything the batch did is reverted then).
Result<std::vector<BookChange>, AppError> compile_ops(std::vector<Op> ops, ChangeContext& context, Changes& changes,
                                                      bool bleed_wanted, bool bleed_covered);

// The first picture name that no project picture has, in document order.
Status<OpError> check_block_pictures(const std::vector<model::Asset>& pictures, const model::Block& block);
Status<OpError> check_inline_pictures(const std::vector<model::Asset>& pictures,
                                      const std::vector<model::Inline>& inlines);
// A picture placed "bleed", also inside block quotations and list items (not tables or footnotes).
bool has_bleed_picture(const model::Block& block);
// Sets or removes (no value, or null) one design value, checked against the book's theme.
Status<OpError> apply_design_value(model::ParamMap& map, typeset::Scope scope, std::string_view name,
                                   const std::optional<model::json::Value>& value, std::string_view theme_id);
// A paragraph, heading, block quotation or verse with the given extra map in place of its own.
model::Block carry_extra(model::Block block, const model::ExtraMap& extra);

// The merge key of a batch: only a batch of exactly one keyed operation has one.
std::optional<EditKey> batch_key(const std::vector<Op>& ops, std::string_view theme_id);
// Whether the batch places a picture at bleed (set-image, or insert-block of a picture).
bool batch_wants_bleed(const std::vector<Op>& ops);
// Whether the bleed is already on or some block of the book holds a bleed picture.
bool bleed_covered(const model::Book& book, const model::PrintTarget& target);

inline constexpr std::string_view kKindGroups[4] = {"front-matter", "chapters", "parts", "back-matter"};

}  // namespace marrowleaf::app
