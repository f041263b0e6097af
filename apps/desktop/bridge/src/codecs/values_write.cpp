// Small values of the command answers.
#include "bridge/codecs/values_write.h"

#include <cmath>

#include "model/book_json.h"

namespace marrowleaf::desktop {

// Writes small values into a caller's JSON writer, each function adding one whole value that can
// stand after a key or inside an array. What JSON cannot express becomes null: an infinite or NaN
// float and an absent text, while an empty text stays a string. Only write_section makes its own
// writer and returns the finished text, or the writer's error.
void write_f32_or_null(model::json::Writer& w, float value) {
  if (std::isfinite(value))
    w.number_f32(value);
  else
    w.null();
}

void write_text_or_null(model::json::Writer& w, const std::optional<std::string>& text) {
  if (text)
    w.string(*text);
  else
    w.null();
}

void write_trim_size(model::json::Writer& w, const model::TrimSize& trim) {
  w.begin_object();
  w.key("width_mm");
  write_f32_or_null(w, trim.width_mm);
  w.key("height_mm");
  write_f32_or_null(w, trim.height_mm);
  w.end_object();
}

void write_words(model::json::Writer& w, const typeset::Words& words) {
  w.begin_object();
  w.key("en");
  w.string(words.en);
  w.key("de");
  w.string(words.de);
  w.end_object();
}

void write_retailer(model::json::Writer& w, model::Retailer retailer) {
  // The enumerator's number is the index, so kRetailerNames must keep the enum's order.
  w.string(model::kRetailerNames[static_cast<std::size_t>(retailer)]);
}

void write_align(model::json::Writer& w, model::Align align) {
  w.string(model::kAlignNames[static_cast<std::size_t>(align)]);
}

void write_numbering(model::json::Writer& w, const model::Numbering& n) {
  w.begin_object();
  w.key("type");
  switch (n.kind) {
    case model::Numbering::Kind::Auto: w.string("auto"); break;
    case model::Numbering::Kind::None: w.string("none"); break;
    case model::Numbering::Kind::Explicit:
      w.string("explicit");
      w.key("value");
      // Only the explicit kind has a value member; the other two objects end after their type.
      w.number(static_cast<std::uint64_t>(n.value));
      break;
  }
  w.end_object();
}


Result<std::string, std::string> write_section(const model::Section& section) {
  model::json::StringSink sink(128);
  {
    // The block destroys the writer before take() empties the sink it writes to.
    model::json::Writer w(sink, false);
    if (auto status = model::write_section(w, section); !status) return err(std::move(status).error());
  }
  return sink.take();
}

}  // namespace marrowleaf::desktop
