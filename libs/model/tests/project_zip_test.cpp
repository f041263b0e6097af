// The project writer: entry order and attributes, storage method by the bytes, meta.json's
// text, asset id checks made before anything is written, and byte-identical repeated writes.
#include "model/project.h"

#include <gtest/gtest.h>

#include <string>

#include "base/zip.h"

namespace marrowleaf::model {
namespace {

namespace zip = base::zip;

// Ids and bytes go in as given and in the given order, with no check here, so a case can hand the
// writer a bad or repeated id on purpose.
ProjectFile project_with(std::vector<std::pair<std::string, std::string>> pictures) {
  ProjectFile p;
  p.book.metadata.title = "T";
  p.book.metadata.lang = "en";
  p.meta.created_with = "Marrowleaf 0.2.0";
  for (auto& [id, bytes] : pictures) {
    Asset a;
    a.id = id;
    a.media_type = "image/jpeg";  // deliberately wrong for most: the writer looks at the bytes
    a.bytes = bytes;
    p.assets.push_back(std::move(a));
  }
  return p;
}

// A failed write is reported with EXPECT, since ASSERT cannot stand in a function that returns a
// value; the caller then goes on with whatever bytes came out. The fixed default time keeps the
// result independent of the clock.
std::string write(const ProjectFile& p, std::string_view modified = "2026-10-21T08:00:00Z") {
  zip::StringOutput out;
  auto s = write_project_zip(p, out, modified);
  EXPECT_TRUE(s.ok()) << s.error().message();
  return out.bytes;
}

TEST(ProjectZip, WithoutPicturesTwoEntries) {
  auto bytes = write(project_with({}));
  auto reader = zip::Reader::from_bytes(bytes);
  ASSERT_TRUE(reader.ok());
  ASSERT_EQ(reader->entries().size(), 2u);
  EXPECT_EQ(reader->entries()[0].name, "meta.json");
  EXPECT_EQ(reader->entries()[1].name, "book.json");
}

TEST(ProjectZip, StoresCompressedRastersAndDeflatesTheRest) {
  // Bytes that hold a NUL need an explicit length, or the literal would end at the first one: the
  // WebP start is 4 + 4 + 4 + 4 = 16 bytes. EMF has its mark at offset 40, hence 4 bytes and 36 of
  // filler before it.
  const std::vector<std::pair<std::string, std::string>> pictures = {
      {"a.jpg", "\xFF\xD8\xFF\xE0 jpeg bytes"},
      {"b.png", "\x89PNG\r\n\x1a\n png bytes"},
      {"c.gif", "GIF89a gif bytes"},
      {"d.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)},
      {"e.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
      {"f.bmp", "BM bitmap bytes"},
      {"g.tif", std::string("II*\0 tiff", 9)},
      {"h.wmf", "\xD7\xCD\xC6\x9A wmf"},
      {"i.emf", std::string("\x01\0\0\0", 4) + std::string(36, 'x') + " EMF"},
      {"A.jpg", "\xFF\xD8\xFF same id but upper case"},
  };
  auto bytes = write(project_with(pictures));
  auto reader = zip::Reader::from_bytes(bytes);
  ASSERT_TRUE(reader.ok());
  const auto& list = reader->entries();
  ASSERT_EQ(list.size(), 2 + pictures.size());
  // ZIP method 0 is stored and 8 is deflated. The array runs parallel to pictures, so a new
  // picture needs its method at the same index. The SVG gets 8 although its media type says JPEG.
  const std::uint16_t methods[] = {0, 0, 0, 0, 8, 8, 8, 8, 8, 0};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(pictures[i].first);
    const auto& e = list[2 + i];
    EXPECT_EQ(e.name, "assets/" + pictures[i].first);
    EXPECT_EQ(e.method, methods[i]);
    EXPECT_EQ(*reader->read(2 + i, 1000), pictures[i].second);
  }
  for (const auto& e : list) {
    // System 3 is Unix, which keeps the file mode in the upper 16 bits of the attributes: 0x81A4
    // is octal 100644, a regular file with mode 0644.
    EXPECT_EQ(e.made_by_system, 3);
    EXPECT_EQ(e.external_attributes, 0x81A40000u);
  }
  EXPECT_EQ(list[0].method, 8);
  EXPECT_EQ(list[1].method, 8);
}

TEST(ProjectZip, MetaJsonText) {
  ProjectFile p = project_with({});
  // This 0 must not reach the text, which says 2 whatever the member holds.
  p.meta.format_version = 0;
  // The keys go in as zeta, print_target, alpha and come out sorted, after the three fixed
  // members. The nested object is sorted too: bleed before retailer.
  p.meta.extra["zeta"] = json::Value(1);
  p.meta.extra["print_target"] =
      json::Value(json::Object{{"retailer", json::Value("kdp")}, {"bleed", json::Value(false)}});
  p.meta.extra["alpha"] = json::Value(nullptr);
  EXPECT_EQ(meta_to_json(p.meta, "2026-10-21T08:00:00Z"),
            "{\n"
            "  \"format_version\": 2,\n"
            "  \"created_with\": \"Marrowleaf 0.2.0\",\n"
            "  \"modified\": \"2026-10-21T08:00:00Z\",\n"
            "  \"alpha\": null,\n"
            "  \"print_target\": {\n"
            "    \"bleed\": false,\n"
            "    \"retailer\": \"kdp\"\n"
            "  },\n"
            "  \"zeta\": 1\n"
            "}");
  // An empty created_with is still written as a member, and the time's text is taken as it comes,
  // even "x".
  Meta empty;
  EXPECT_EQ(meta_to_json(empty, "x"),
            "{\n  \"format_version\": 2,\n  \"created_with\": \"\",\n  \"modified\": \"x\"\n}");
  const std::string bytes = write(p, "2026-10-21T08:00:00Z");
  auto reader = zip::Reader::from_bytes(bytes);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(*reader->read(0, 10000), meta_to_json(p.meta, "2026-10-21T08:00:00Z"));
  EXPECT_EQ(*reader->read(1, 10000), *book_to_json(p.book));
}

TEST(ProjectZip, AssetIdRule) {
  const std::string ok[] = {std::string(255, 'a'), "end.", "-", "_", "a..b", "A-z_0.9"};
  // The length limit lies between 255 and 256 bytes. A dot is refused only at the start, and the
  // two UTF-8 bytes of an accented letter are refused like any other byte outside the plain set.
  const std::string bad[] = {std::string(256, 'a'), "", ".x", "a b", "a/b", "a\\b",
                             "caf\xC3\xA9", "tab\t"};
  for (const auto& id : ok) EXPECT_TRUE(is_valid_asset_id(id)) << id;
  for (const auto& id : bad) EXPECT_FALSE(is_valid_asset_id(id)) << id;
}

TEST(ProjectZip, IdsAreCheckedFirstAndInListOrder) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> pictures;
    std::string message;
  };
  // The first offender in list order decides the message. In the first case "bad id" stands third,
  // before the repeated "b"; in the second the repeated "a" stands third, before ".x".
  const Case cases[] = {
      {{{"a", "1"}, {"b", "2"}, {"bad id", "3"}, {"b", "4"}},
       "\"bad id\" cannot be used as an image file name in a project"},
      {{{"a", "1"}, {"b", "2"}, {"a", "3"}, {".x", "4"}},
       "two images in the project are both named \"a\""},
  };
  for (const Case& c : cases) {
    zip::StringOutput out;
    auto s = write_project_zip(project_with(c.pictures), out, "t");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message(), c.message);
    EXPECT_TRUE(out.bytes.empty());
  }
}

// A stream that takes `room` bytes and then fails as a full disk would.
class FullDisk : public zip::Output {
 public:
  explicit FullDisk(std::size_t room) : room_(room) {}
  Status<base::IoError> write(std::string_view bytes) override {
    // A block that does not fit is refused whole and takes no room, so the subtraction below
    // cannot wrap around.
    if (bytes.size() > room_) return err(base::IoError::from_errno(ENOSPC));
    room_ -= bytes.size();
    return ok_unit();
  }

 private:
  std::size_t room_;
};

TEST(ProjectZip, StreamFailureIsAnIoError) {
  const auto p = project_with({{"x.png", "\x89PNG data"}});
  // The failure strikes at different points of the archive and must give the same error. The
  // archive has to stay longer than 400 bytes, or the last round would succeed.
  for (std::size_t room : {0, 40, 400}) {
    FullDisk out(room);
    auto s = write_project_zip(p, out, "t");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message(), "No space left on device (os error 28)");
  }
}

TEST(ProjectZip, SameProjectSameBytes) {
  const auto p = project_with({{"x.png", "\x89PNG data"}, {"y.svg", "<svg/>"}});
  const auto first = write(p, "2026-10-21T08:00:00Z");
  EXPECT_EQ(write(p, "2026-10-21T08:00:00Z"), first);
  // One second more in the given time must show in the bytes, so the equality above is not met by
  // a writer that ignores it.
  EXPECT_NE(write(p, "2026-10-21T08:00:01Z"), first);
}

}  // namespace
}  // namespace marrowleaf::model
