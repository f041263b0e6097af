// Writing print findings as JSON for the interface, straight into the writer.
#include "typeset/finding_json.h"

#include "model/json_text.h"

namespace marrowleaf::typeset {
namespace {

using model::json::Writer;
namespace f = finding;

// Turns a list of findings into a compact JSON array, one flat object for each finding.
// findings_json sets up a sink and a writer, and write_findings walks the list in the order given,
// without sorting it. For each finding the Keys visitor adds the members of its kind to the object
// already open, while LocationObject writes a complete value under its own key. Both lean on the
// put overloads, which write a key and then exactly one value, so a caller must have an object
// open.
void put(Writer& w, std::string_view key, std::uint64_t v) {
  w.key(key);
  w.number(v);
}
// Needed as an overload of its own: a 32-bit argument converts equally well to the 64-bit, double
// and bool versions, and the call would be ambiguous.
void put(Writer& w, std::string_view key, std::uint32_t v) { put(w, key, std::uint64_t{v}); }
void put(Writer& w, std::string_view key, double v) {
  w.key(key);
  w.number_f64(v);
}
void put(Writer& w, std::string_view key, bool v) {
  w.key(key);
  w.boolean(v);
}
// A string literal would not arrive here: a pointer converts to bool before it converts to
// std::string, and the output would read true. Literals are therefore wrapped in std::string by
// the callers below.
void put(Writer& w, std::string_view key, const std::string& v) {
  w.key(key);
  w.string(v);
}
// An absent value keeps its key and is written as null, so readers can count on the key being
// there.
void put(Writer& w, std::string_view key, const std::optional<std::string>& v) {
  w.key(key);
  if (v) w.string(*v); else w.null();
}
// The enum value is the index into the name table, so the two must keep the same order.
void put(Writer& w, std::string_view key, const std::optional<model::Retailer>& r) {
  w.key(key);
  if (r) w.string(model::kRetailerNames[static_cast<int>(*r)]); else w.null();
}
void put(Writer& w, std::string_view key, model::Retailer r) { put(w, key, std::optional<model::Retailer>(r)); }
void put(Writer& w, std::string_view key, model::SectionKind k) {
  w.key(key);
  w.string(model::kSectionKindNames[static_cast<int>(k)]);
}
// The words follow the order of PageEdge; a new edge needs its word at the same position.
void put(Writer& w, std::string_view key, PageEdge e) {
  static const char* const kEdges[] = {"top", "bottom", "inside", "outside"};
  w.key(key);
  w.string(kEdges[static_cast<int>(e)]);
}

// Visitor that writes into the finding's own object without opening one. Its keys share that
// object with severity, code, location and message, so no kind may use those names. std::visit
// needs an overload for each alternative, or the code does not compile.
struct Keys {
  Writer& w;
  void operator()(const f::MarginInside& k) const {
    put(w, "retailer", k.retailer);
    put(w, "pages", k.pages);
    put(w, "inside_mm", k.inside_mm);
    put(w, "required_mm", k.required_mm);
  }
  void operator()(const f::ContentInMargin& k) const {
    put(w, "retailer", k.retailer);
    put(w, "edge", k.edge);
    put(w, "distance_mm", k.distance_mm);
    put(w, "required_mm", k.required_mm);
    put(w, "pages", k.pages);
  }
  void operator()(const f::TooFewPages& k) const {
    put(w, "retailer", k.retailer);
    put(w, "pages", k.pages);
    put(w, "min", k.min);
  }
  void operator()(const f::TooManyPages& k) const {
    put(w, "retailer", k.retailer);
    put(w, "pages", k.pages);
    put(w, "max", k.max);
  }
  void operator()(const f::OddPageCount& k) const {
    put(w, "retailer", k.retailer);
    put(w, "pages", k.pages);
  }
  void operator()(const f::FontNotEmbedded& k) const { put(w, "font", k.font); }
  // Both widths are written whatever the placement; bleed tells the reader which of them the
  // resolution was judged by.
  void operator()(const f::ImageResolution& k) const {
    put(w, "asset", k.asset);
    put(w, "dpi", k.dpi);
    put(w, "min_dpi", k.min_dpi);
    put(w, "width_mm", k.width_mm);
    put(w, "needed_px", k.needed_px);
    put(w, "scaled_width_mm", k.scaled_width_mm);
    put(w, "bleed", k.bleed);
  }
  void operator()(const f::BleedRequired& k) const { put(w, "pictures", k.pictures); }
  void operator()(const f::CaptionNotPrinted& k) const { put(w, "asset", k.asset); }
  void operator()(const f::MissingImage& k) const { put(w, "asset", k.asset); }
  // The param key sets this apart from MissingImage, as both carry the same code.
  void operator()(const f::MissingDesignImage& k) const {
    put(w, "asset", k.asset);
    put(w, "param", k.param);
  }
  void operator()(const f::DamagedImage& k) const { put(w, "asset", k.asset); }
  void operator()(const f::DamagedDesignImage& k) const {
    put(w, "asset", k.asset);
    put(w, "param", k.param);
  }
  void operator()(const f::MetadataMissing& k) const { put(w, "field", k.field); }
  void operator()(const f::InvalidLanguage& k) const { put(w, "lang", k.lang); }
  void operator()(const f::InvalidIsbn& k) const {
    put(w, "field", k.field);
    put(w, "isbn", k.isbn);
  }
  void operator()(const f::EmptySection& k) const {
    put(w, "kind", k.kind);
    put(w, "title", k.title);
  }
  void operator()(const f::ChapterNumber& k) const {
    put(w, "kind", k.kind);
    put(w, "expected", k.expected);
    put(w, "found", k.found);
    // With nothing counted the key is left out altogether, not written as an empty array.
    if (k.counted.empty()) return;
    w.key("counted");
    w.begin_array();
    for (const CountedSection& s : k.counted) {
      w.begin_object();
      // The index goes out counted from zero, while the message adds one: index 4 here is "section
      // 5" in the text.
      put(w, "index", s.index);
      put(w, "title", s.title);
      w.end_object();
    }
    w.end_array();
  }
  void operator()(const f::LeftoverMarker& k) const {
    put(w, "marker", k.marker);
    put(w, "context", k.context);
  }
  void operator()(const f::MissingAltText& k) const { put(w, "asset", k.asset); }
  void operator()(const f::TitlesNotPrinted& k) const { put(w, "count", k.count); }
  void operator()(const f::ContentsLong& k) const { put(w, "pages", k.pages); }
  void operator()(const f::TableOverflow& k) const { put(w, "pages", k.pages); }
  void operator()(const f::PageEndHyphen& k) const { put(w, "pages", k.pages); }
  void operator()(const f::HyphenRun& k) const {
    put(w, "pages", k.pages);
    put(w, "longest", k.longest);
  }
  void operator()(const f::LargePrintSmallTrim& k) const {
    put(w, "width_mm", k.width_mm);
    put(w, "height_mm", k.height_mm);
  }
  void operator()(const f::NarrowMarginsThickBook& k) const { put(w, "pages", k.pages); }
  void operator()(const f::RedactedText& k) const { put(w, "blocks", k.blocks); }
  // Has no data to write, but the visitor still needs the overload.
  void operator()(const f::LayoutNotSettled&) const {}
  void operator()(const f::NoteMisplaced& k) const {
    put(w, "note", k.note);
    put(w, "mark_page", k.mark_page);
    put(w, "entry_page", k.entry_page);
  }
};

struct LocationObject {
  Writer& w;
  // Reached only when write_location is called for a finding without a location; write_findings
  // leaves the key out instead.
  void operator()(std::monostate) const { w.null(); }
  void operator()(const location::Page& p) const {
    w.begin_object();
    put(w, "kind", std::string("page"));
    put(w, "index", p.index);
    put(w, "label", p.label);
    w.end_object();
  }
  void operator()(const location::Block& b) const {
    w.begin_object();
    put(w, "kind", std::string("block"));
    put(w, "section", b.section);
    put(w, "block", b.block);
    w.end_object();
  }
  void operator()(const location::Section& s) const {
    w.begin_object();
    put(w, "kind", std::string("section"));
    put(w, "index", s.index);
    w.end_object();
  }
};

}  // namespace

// The words are indexed by the enum value, which sort_findings also compares: error has the
// highest index and so sorts first.
void write_severity(Writer& out, Severity severity) {
  static const char* const kWords[] = {"info", "warning", "error"};
  out.key("severity");
  out.string(kWords[static_cast<int>(severity)]);
}

void write_location(Writer& out, const FindingLocation& location) {
  out.key("location");
  std::visit(LocationObject{out}, location);
}

void write_findings(Writer& out, const std::vector<Finding>& findings) {
  out.begin_array();
  for (const Finding& finding : findings) {
    out.begin_object();
    write_severity(out, finding.severity);
    out.key("code");
    out.string(finding_code(finding.kind));
    // The members of the kind land between code and location, at the same level as both.
    std::visit(Keys{out}, finding.kind);
    if (!std::holds_alternative<std::monostate>(finding.location)) write_location(out, finding.location);
    out.key("message");
    out.string(finding.message);
    out.end_object();
  }
  out.end_array();
}

std::string findings_json(const std::vector<Finding>& findings) {
  model::json::StringSink sink;
  {
    // The inner block ends the writer's life before the sink is emptied, so nothing can write to
    // the sink after take().
    Writer w(sink, /*pretty=*/false);
    write_findings(w, findings);
  }
  return sink.take();
}

}  // namespace marrowleaf::typeset
