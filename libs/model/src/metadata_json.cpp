// JSON form of the metadata and the records nested in it (series, imprint, credits). None has
// an extra map: unknown keys are dropped, and each also reads from an array of its members.
#include "records.h"

namespace marrowleaf::model {

namespace {

// The keys here and those written for a series in write_json have to stay the same, or a written
// series would not read back.
constexpr FieldSpec<Series> kSeriesFields[] = {
    field<&Series::name>("name", kRequired),
    field<&Series::number>("number", kOptional),
};
// The "2 elements" in the text is the number of rows in kSeriesFields and has to change along with
// them.
constexpr RecordSpec<Series> kSeries{"struct Series", "struct Series with 2 elements", kSeriesFields};

constexpr FieldSpec<Credit> kCreditFields[] = {
    field<&Credit::role>("role", kRequired),
    field<&Credit::name>("name", kRequired),
};
constexpr RecordSpec<Credit> kCredit{"struct Credit", "struct Credit with 2 elements", kCreditFields};

// write_imprint uses the same keys in the same order. All are optional, which lets it leave out
// members without a value.
constexpr FieldSpec<Imprint> kImprintFields[] = {
    field<&Imprint::address>("address", kOptional),
    field<&Imprint::contact>("contact", kOptional),
    field<&Imprint::printer>("printer", kOptional),
    field<&Imprint::credits>("credits", kOptional),
    field<&Imprint::rights>("rights", kOptional),
    field<&Imprint::notice>("notice", kOptional),
};
// Every member has a default, so the array form never reports a length.
constexpr RecordSpec<Imprint> kImprint{"struct Imprint", "struct Imprint", kImprintFields};

// write_json writes these keys in this order, so a new member needs a row here, a line there and a
// new count in kMetadata below.
constexpr FieldSpec<Metadata> kMetadataFields[] = {
    field<&Metadata::title>("title", kRequired),
    field<&Metadata::subtitle>("subtitle", kOptional),
    field<&Metadata::authors>("authors", kRequired),
    field<&Metadata::lang>("lang", kRequired),
    field<&Metadata::series>("series", kOptional),
    field<&Metadata::publisher>("publisher", kOptional),
    field<&Metadata::isbn_print>("isbn_print", kOptional),
    field<&Metadata::isbn_ebook>("isbn_ebook", kOptional),
    field<&Metadata::copyright>("copyright", kOptional),
    field<&Metadata::edition>("edition", kOptional),
    field<&Metadata::cover>("cover", kOptional),
    field<&Metadata::imprint>("imprint", kOptional),
};
// The 12 in the text counts the rows of kMetadataFields, optional ones included.
constexpr RecordSpec<Metadata> kMetadata{"struct Metadata", "struct Metadata with 12 elements",
                                         kMetadataFields};

void write_credit(json::Writer& w, const Credit& credit) {
  w.begin_object();
  write_string_member(w, "role", credit.role);
  write_string_member(w, "name", credit.name);
  w.end_object();
}

// write_json calls this only for an imprint that differs from a default one, so an object without
// members is not expected here.
void write_imprint(json::Writer& w, const Imprint& imprint) {
  w.begin_object();
  write_optional_member(w, "address", imprint.address);
  write_optional_member(w, "contact", imprint.contact);
  write_optional_member(w, "printer", imprint.printer);
  // An empty list is left out together with its key; the key must not be written first, since the
  // writer then demands a value.
  if (!imprint.credits.empty()) {
    w.key("credits");
    w.begin_array();
    for (const auto& credit : imprint.credits) write_credit(w, credit);
    w.end_array();
  }
  write_optional_member(w, "rights", imprint.rights);
  write_optional_member(w, "notice", imprint.notice);
  w.end_object();
}

}  // namespace

// This overload and the three below each pair a record type with its table and pass the mode on
// unchanged; the reading itself happens in read_record.
ReadStatus read_value(const json::Value& v, Series& out, ReadMode mode) {
  return read_record(v, out, kSeries, mode);
}

ReadStatus read_value(const json::Value& v, Credit& out, ReadMode mode) {
  return read_record(v, out, kCredit, mode);
}

ReadStatus read_value(const json::Value& v, Imprint& out, ReadMode mode) {
  return read_record(v, out, kImprint, mode);
}

ReadStatus read_value(const json::Value& v, Metadata& out, ReadMode mode) {
  return read_record(v, out, kMetadata, mode);
}

void write_json(json::Writer& w, const Metadata& m) {
  w.begin_object();
  write_string_member(w, "title", m.title);
  write_optional_member(w, "subtitle", m.subtitle);
  w.key("authors");
  // Written even when there are no authors, as an empty array, because the table marks the key as
  // required on reading.
  w.begin_array();
  for (const auto& author : m.authors) w.string(author);
  w.end_array();
  write_string_member(w, "lang", m.lang);
  // A missing series drops the key altogether instead of writing null.
  if (m.series) {
    w.key("series");
    w.begin_object();
    write_string_member(w, "name", m.series->name);
    // Tests for presence, not for the value, so a series number of 0 is still written.
    if (m.series->number) {
      w.key("number");
      // The cast picks the unsigned overload of number(); a narrower integer type would convert
      // equally well to the signed one, and the call would be ambiguous.
      w.number(static_cast<std::uint64_t>(*m.series->number));
    }
    w.end_object();
  }
  write_optional_member(w, "publisher", m.publisher);
  write_optional_member(w, "isbn_print", m.isbn_print);
  write_optional_member(w, "isbn_ebook", m.isbn_ebook);
  write_optional_member(w, "copyright", m.copyright);
  write_optional_member(w, "edition", m.edition);
  write_optional_member(w, "cover", m.cover);
  // Compares the whole imprint with a default one, so a single member that is set, even just one
  // credit, brings the object into the output.
  if (!m.imprint.is_empty()) {
    w.key("imprint");
    write_imprint(w, m.imprint);
  }
  w.end_object();
}

// metadata {series, imprint {credits [credit]}}: at most four levels, all of them fixed.
std::size_t depth_of(const Metadata& m, std::size_t depth, std::size_t) {
  // The object and its authors array (or series, or imprint) take two levels; a credit four.
  return m.imprint.credits.empty() ? depth + 2 : depth + 4;
}

}  // namespace marrowleaf::model
