// Drawings in a story: the elements of a drawing filling its record, the picture it names read
// once per target and stored, and the layout pass that turns Word's size, wrapping and position
// into the book's width, placement and side.
#include "docx/story_state.h"

#include <cmath>
#include <limits>

#include "docx/inline_runs.h"
#include "import/pictures.h"
#include "model/picture.h"
#include "unicode_text.h"

namespace marrowleaf::import::docx {

// Turns a Word drawing into a picture of the book. drawing_element collects the size, picture id,
// wrapping and position in the open record; finish_drawing takes that record, reads the picture or
// warns, and puts a picture item into the paragraph. Each target is looked up in the shared image
// map first, so it is read once and its failure is explained once. layout_pictures works
// afterwards on the collected items, because the width and side of a picture depend on section
// geometry that is known only when the section ends.
void StoryState::drawing_element(std::string_view local, std::string_view attrs, bool empty) {
  DrawingRecord& d = *drawing;
  // Tested on each element whatever its name, and never cleared again within the drawing.
  if (auto hr = attribute_value(attrs, "hr"); hr && is_vml_true(*hr)) d.rule = true;
  if (local == "extent") {
    // The first width other than zero wins; later extent elements do not replace it.
    if (d.cx == 0) {
      d.cx = integer_attribute(attrs, "cx").value_or(0);
      d.cy = integer_attribute(attrs, "cy").value_or(0);
    }
  } else if (local == "docPr") {
    auto descr = attribute_value(attrs, "descr");
    // The title serves only when descr is absent; an empty descr is kept as an empty text.
    d.alt = descr ? *descr : attribute_value(attrs, "title").value_or("");
  } else if (local == "blip") {
    // An embedded picture is preferred over a link when both are given. A linked one is marked, so
    // that finish_drawing refuses it even if its relationship is not external.
    if (auto embed = attribute_value(attrs, "embed")) {
      d.picture_id = embed;
    } else if (auto link = attribute_value(attrs, "link")) {
      d.picture_id = link;
      d.linked = true;
    }
  } else if (local == "imagedata") {
    auto id = attribute_value(attrs, "id");
    if (!id) id = attribute_value(attrs, "relid");
    if (id) d.picture_id = id;
  } else if (local == "wrapSquare" || local == "wrapTight" || local == "wrapThrough") {
    d.wrap = WrapKind::Square;
  } else if (local == "wrapTopAndBottom") {
    d.wrap = WrapKind::TopAndBottom;
  } else if (local == "wrapNone") {
    d.wrap = WrapKind::None;
  } else if (local == "positionH" && !empty) {
    // Remembers which axis the following align or posOffset belongs to, since both elements occur
    // under either axis and only the horizontal one is used.
    d.position = PositionState::Horizontal;
    d.relative_from = attribute_value(attrs, "relativeFrom");
  } else if (local == "positionV" && !empty) {
    d.position = PositionState::Vertical;
  } else if (local == "align" && !empty && d.position == PositionState::Horizontal) {
    d.capture = CaptureState::Align;
  } else if (local == "posOffset" && !empty && d.position == PositionState::Horizontal) {
    d.capture = CaptureState::Offset;
  } else if (local == "txbxContent") {
    d.text_box = true;
    push_text_box_warning();
    // Starts skipping at depth one, so the text in the box does not reach the paragraph. An empty
    // element has no content to skip.
    if (!empty) skip = 1;
  } else if (local == "Fallback" && !empty) {
    // Fallback holds another form of the content already offered by the preferred choice, so
    // reading it too would bring the drawing in twice.
    skip = 1;
  }
}

// The record is moved out and cleared first, because handle_text sends text to the drawing for as
// long as one is open.
void StoryState::finish_drawing() {
  DrawingRecord d = std::move(*drawing);
  drawing.reset();
  // Word's horizontal line is a scene break, not a picture: its own picture (if any) is not read.
  if (d.rule) {
    if (open) open->rule = true;
    return;
  }
  if (!d.picture_id) {
    // A text box has already given its own warning in drawing_element, so a second one is not
    // added.
    if (!d.text_box) {
      push_warning(WarningKind::ImageUnsupported, counter,
                   "Paragraph " + std::to_string(counter) +
                       ": a drawing that is not a picture (shape, chart or SmartArt) was skipped.");
      drop_picture();
    }
    return;
  }
  const Relationship* rel = relationship_by_id(ctx.relationships, *d.picture_id);
  if (!rel) {
    push_picture_warning(WarningKind::ImageMissing, "an image is missing from the file.", std::nullopt);
    return;
  }
  if (rel->external || d.linked) {
    push_picture_warning(WarningKind::ImageMissing,
                         "an image is linked to an outside file (" + rel->target +
                             ") instead of being part of the document. Insert the picture itself.",
                         rel->target);
    return;
  }
  std::optional<std::string> name;
  auto known = ctx.pictures.image_map.find(rel->target);
  if (known != ctx.pictures.image_map.end()) {
    // An entry without a name records an earlier failure. The paragraph is still marked as having
    // lost a picture, but the warning is not repeated.
    if (!known->second) {
      drop_picture();  // the first drawing of this target has warned
      return;
    }
    name = known->second;
  } else {
    PartRead<std::string> bytes = read_part_bytes(ctx.package, rel->target, kPicturePartLimit);
    if (bytes.state == PartRead<std::string>::State::Missing) {
      push_picture_warning(WarningKind::ImageMissing, "an image is missing from the file.", rel->target);
    } else if (bytes.state == PartRead<std::string>::State::Error) {
      push_picture_warning(WarningKind::ImageMissing, "an image could not be read (" + bytes.error + ").",
                           rel->target);
    } else {
      model::PictureKind kind = model::picture_kind(bytes.content);
      if (!kind.accepted) {
        push_picture_warning(WarningKind::ImageUnsupported,
                             "an image is in " + std::string(kind.refused_format) +
                                 " format, which cannot be used in a book. Replace it with a PNG or JPEG.",
                             rel->target);
      } else {
        // The name is made unique against the assets stored so far, so two targets with the same
        // file name do not collide.
        name = unique_image_name(rel->target, kind.extension, ctx.pictures.assets);
        ctx.pictures.assets.push_back(asset_from_bytes(*name, std::move(bytes.content)));
      }
    }
    // Failures are recorded as well, with no name, so that a picture used many times is neither
    // read nor reported again.
    ctx.pictures.image_map.emplace(rel->target, name);
    if (!name) return;
  }
  PictureItem picture;
  // Only the shape part of the record is taken over: what the layout needs, without the state used
  // while reading.
  static_cast<DrawingShape&>(picture) = std::move(static_cast<DrawingShape&>(d));
  picture.name = *name;
  RunItem item;
  item.payload = std::move(picture);
  add_run_item(std::move(item));
}

namespace {

using Wide = __int128;

// The width in steps of 5 per cent of the text width, 10 to 100.
std::optional<std::uint8_t> picture_width(std::int64_t cx, std::int64_t text_width) {
  // Without a positive size the width stays unset. Otherwise 2000000 of a text width of 5943600 is
  // 33.6 per cent, or 6.7 steps, rounded to 7 and so 35. One per cent rounds to 0 and is raised to
  // 10. The first clamp keeps the conversion to an integer in range.
  if (cx <= 0) return std::nullopt;
  double k = std::round(static_cast<double>(Wide(cx) * 100) / static_cast<double>(text_width) / 5.0);
  double clamped = std::clamp(k, 0.0, 100.0);
  auto width = static_cast<std::int64_t>(clamped) * 5;
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(width, 10, 100));
}

// True for exactly one picture with nothing beside it but blank text and breaks; a second picture,
// a note reference or a word makes it false.
bool is_alone(const StoryItem& item) {
  std::size_t pictures = 0;
  for (const RunItem& r : item.runs) {
    if (r.is_picture()) ++pictures;
    else if (r.is_break()) continue;
    else if (const std::string* t = r.text()) {
      if (!text::is_blank(*t)) return false;
    } else {
      return false;
    }
  }
  return pictures == 1;
}

}  // namespace

// Gives each picture in the running text its width, placement and side. Pictures in notes and
// tables are passed over and keep the layout they had.
void layout_pictures(std::vector<StoryItem>& items, const std::vector<SectionGeometry>& sections,
                     std::vector<ImportWarning>& warnings) {
  std::size_t counted = 0;
  std::uint64_t first_location = 0;
  for (StoryItem& item : items) {
    if (item.note_kind != NoteKind::None || item.in_table || item.table) continue;
    // An item whose section has no stored geometry, as when the text goes on after the last one,
    // is laid out with the default.
    SectionGeometry g = item.section < sections.size() ? sections[item.section] : SectionGeometry{};
    const Wide W = g.text_width, H = g.text_height, L = g.left_margin;
    bool alone = is_alone(item);
    for (RunItem& r : item.runs) {
      PictureItem* p = std::get_if<PictureItem>(&r.payload);
      if (!p) continue;
      PictureLayout layout;
      std::optional<std::uint8_t> width = picture_width(p->cx, g.text_width);
      const Wide cx = p->cx, cy = p->cy;
      switch (p->wrap) {
        case WrapKind::Inline:
        case WrapKind::TopAndBottom:
          // A picture alone in its paragraph that fills at least 90 per cent of both the text
          // width and height gets a page of its own, and then no width. Multiplying in 128 bits
          // avoids both rounding and overflow.
          if (alone && cx * 100 >= W * 90 && cy * 100 >= H * 90) {
            layout.placement = model::Placement::Page;
          } else {
            layout.width = width;
          }
          break;
        case WrapKind::None:
          layout.width = width;
          // Pictures in front of or behind the text share a single warning, placed at the first of
          // them.
          if (counted++ == 0) first_location = item.paragraph;
          break;
        case WrapKind::Square: {
          std::optional<model::Side> side;
          bool centred = false;
          const std::string align = p->align.value_or("");
          const std::string from = p->relative_from.value_or("");
          // A named alignment decides first, then a margin the position is measured from, then the
          // offset; with none of these the picture goes to the right.
          if (align == "left") side = model::Side::Left;
          else if (align == "right") side = model::Side::Right;
          else if (align == "inside") side = model::Side::Inside;
          else if (align == "outside") side = model::Side::Outside;
          else if (align == "center") centred = true;
          else if (from == "leftMargin") side = model::Side::Left;
          else if (from == "rightMargin") side = model::Side::Right;
          else if (p->offset) {
            // An offset from the page edge is brought back to the text edge before its middle is
            // compared. With a left margin of 914400, an offset of 1000000 and a width of 2000000,
            // the middle is at 1085600, left of the centre of a 5943600 text width.
            Wide x = from == "page" ? Wide(*p->offset) - L : Wide(*p->offset);
            Wide centre = x + cx / 2;
            side = 2 * centre < W ? model::Side::Left : model::Side::Right;
          } else {
            side = model::Side::Right;
          }
          layout.width = width;
          // Up to and including 60 per cent of the text width the picture stands beside the text;
          // a wider or centred one keeps its width and the default placement.
          if (!centred && side && !(cx * 100 > W * 60)) {
            layout.placement = model::Placement::Beside;
            layout.side = *side;
          }
          break;
        }
      }
      p->layout = layout;
    }
  }
  if (counted == 0) return;
  ImportWarning w;
  w.kind = WarningKind::ImagePositionDropped;
  w.location = first_location;
  std::string count = counted == 1 ? "" : std::to_string(counted) + " ";
  w.message = "Paragraph " + std::to_string(first_location) + ": " + count +
              (counted == 1 ? "a picture was" : "pictures were") +
              " placed in front of or behind the text in Word. Marrowleaf sets " + (counted == 1 ? "it" : "each") +
              " in the text where it was anchored; the position is not kept.";
  warnings.push_back(std::move(w));
}

}  // namespace marrowleaf::import::docx
