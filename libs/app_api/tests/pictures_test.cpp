// Picture, cover and design picture services: reading files (limits exactly and one byte over
// on sparse files, folders, missing files, FIFOs, refused formats), picture ids, positions
// checked before the file is read, covers and their removal, and picture lists.
#include "app_api/pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app_api/cover.h"
#include "app_api/design_pictures.h"
#include "app_api/edit.h"
#include "support/books.h"
#include "support/scratch.h"

namespace marrowleaf::app {
namespace {

using namespace testing;

// Builds just the start of a PNG: the signature and a header chunk with the given size, with four
// letters in the checksum's place and no image data. That is enough for code that goes by the
// header, but not for a real decoder.
std::string png_bytes(std::uint32_t w = 4, std::uint32_t h = 3) {
  std::string ihdr = "IHDR";
  // PNG stores numbers with the highest byte first, so a width of 4 becomes 00 00 00 04.
  for (std::uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<char>((v >> shift) & 0xff));
  // The length is passed because the string would otherwise end at the first zero byte.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  // The chunk length 0x0d is 13: four bytes of width, four of height and the five above. The name
  // IHDR and the checksum are not counted in it.
  return std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\x00\x00\x00\x0d", 4) + ihdr + "crc!";
}
const std::string kGif = "GIF89a\x04\x00\x03\x00";
const std::string kBmp = "BM\x00\x00\x00\x00";
const std::string kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>";
// Only the opening of a JPEG. The cover test accepts a file that has nothing but zeros after it.
const std::string kJpeg = std::string("\xff\xd8\xff\xe0", 4) + "JFIF";

// A file of the given size that starts with the bytes (the rest a hole).
void sparse(const std::string& path, const std::string& head, off_t size) {
  write_file(path, head);
  // Growing a file this way makes the added part read as zeros without writing it, so sizes over
  // 100 MB cost little. The assertion leaves only this helper, not the test that called it.
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

// Gives the wire name of an error's code, so that the tables can compare plain strings.
std::string code(const AppError& e) { return std::string(error_code_wire(error_code(e))); }

TEST(Pictures, ReadingFiles) {
  ScratchDir dir;
  // The limit is 100 * 1024 * 1024 bytes, and a file of exactly that size is still accepted.
  sparse(dir / "exact.png", png_bytes(), 104'857'600);
  // One byte more is refused. The message rounds this size to 105 MB but gives the limit of
  // 104.8576 MB as 104, so the two figures differ although the sizes are a byte apart.
  sparse(dir / "over.png", png_bytes(), 104'857'601);
  sparse(dir / "huge.png", png_bytes(), 150'000'000);
  write_file(dir / "x.bmp", kBmp);
  write_file(dir / "x.bin", "hello");
  write_file(dir / "x.svg", kSvg);
  // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a reader that
  // simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  ::mkdir((dir / "folder.png").c_str(), 0700);

  auto exact = read_picture_file(dir / "exact.png", {});
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->id, "exact.png");
  // The width comes from the header; the rest of the file is zeros.
  EXPECT_EQ(exact->width_px, 4u);
  // An empty message means that only the code is checked, as for the FIFO.
  struct Case {
    std::string file;
    std::string code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"over.png", "image-too-large", "the image is 105 MB, and a picture may be at most 104 MB"},
      {"huge.png", "image-too-large", "the image is 150 MB, and a picture may be at most 104 MB"},
      {"folder.png", "read-failed", "could not read the image: Is a directory (os error 21)"},
      {"missing.png", "not-found", "could not read the image: No such file or directory (os error 2)"},
      {"fifo.png", "read-failed", ""},
      {"x.bmp", "image-format",
       "a picture must be a JPEG, PNG, GIF, WebP or SVG image; this one is in BMP format"},
      {"x.bin", "image-format",
       "a picture must be a JPEG, PNG, GIF, WebP or SVG image; this one is in an unknown format"},
  };
  for (const auto& c : cases) {
    auto r = read_picture_file(dir / c.file, {});
    ASSERT_FALSE(r.ok()) << c.file;
    EXPECT_EQ(code(r.error()), c.code) << c.file;
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().message(), c.message) << c.file;
    }
  }
  auto over = read_picture_file(dir / "huge.png", {});
  // The error keeps the exact byte count, while its message shows rounded megabytes.
  EXPECT_EQ(over.error().as<AppError::ImageTooLarge>().bytes, 150'000'000u);
  auto svg = read_picture_file(dir / "x.svg", {});
  ASSERT_TRUE(svg.ok());
  // This SVG states no width or height, so it has neither a pixel size nor a resolution, and that
  // is no error.
  EXPECT_FALSE(svg->width_px);
  EXPECT_FALSE(svg->dpi);
}

TEST(Pictures, IdsAreFreeInAnyLetterCase) {
  const std::vector<model::Asset> pictures = {png_asset("Photo.png"), png_asset("photo-2.PNG")};
  // Photo.png takes the plain name and photo-2.PNG the second one, since letter case is ignored,
  // so the first free number is 3.
  EXPECT_EQ(free_picture_id("photo.png", "png", pictures), "photo-3.png");
  // The extension comes from the second argument, not from the file name, and the space becomes an
  // underscore.
  EXPECT_EQ(free_picture_id("sea view.jpeg", "jpg", pictures), "sea_view.jpg");
  // Without a file name the id falls back to "image".
  EXPECT_EQ(free_picture_id("", "png", pictures), "image.png");
}

TEST(Pictures, InsertAndReplace) {
  ScratchDir dir;
  write_file(dir / "pic.png", png_bytes());
  Workspace ws = open_three();
  const std::string before = book_text(ws);
  auto first = insert_image(ws, {0, 3}, dir / "pic.png");  // the end of the section
  ASSERT_TRUE(first.ok()) << first.error().message();
  EXPECT_EQ(first->image.asset, "pic.png");
  EXPECT_EQ(first->changes.sections, (std::vector<std::uint64_t>{1}));
  // The same file a second time becomes a picture of its own under the next free id; the first one
  // is not shared.
  auto second = insert_image(ws, {0, 0}, dir / "pic.png");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->image.asset, "pic-2.png");
  EXPECT_EQ(picture_ids(ws), "pic.png;pic-2.png;");

  // Positions and kinds are checked before the file is read.
  auto at_end = replace_image(ws, {0, 5}, dir / "missing.png");
  // Section 0 now has five blocks, 0 to 4. Position 5 would do for an insert, but there is no
  // block there to replace. The file does not exist, so reading it first would have given a
  // different error.
  ASSERT_FALSE(at_end.ok());
  EXPECT_EQ(at_end.error().as<AppError::InvalidOp>().source, OpError(OpError::NoBlock{{0, 5}}));
  auto paragraph = replace_image(ws, {0, 1}, dir / "missing.png");
  EXPECT_EQ(paragraph.error().as<AppError::InvalidOp>().source, OpError(OpError::NotImage{{0, 1}}));
  auto no_section = insert_image(ws, {9, 0}, dir / "missing.png");
  EXPECT_EQ(no_section.error().as<AppError::InvalidOp>().source, OpError(OpError::NoSection{9}));

  // The first picture went in at block 3 and was pushed to 4 by the insert at the front.
  auto replaced = replace_image(ws, {0, 4}, dir / "pic.png");
  ASSERT_TRUE(replaced.ok());
  EXPECT_EQ(replaced->image.asset, "pic-3.png");
  EXPECT_TRUE(get_asset_info(ws, "pic.png").ok());  // the old picture stays
  // Looking up a picture is exact about letter case, although choosing a free id is not.
  EXPECT_EQ(get_asset_info(ws, "PIC.png").error().message(), "the project has no image `PIC.png`");

  // Two inserts and one replacement make three steps. The refused calls in between added none, so
  // three undos reach the starting book and its empty picture list.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(undo_redo(ws, true).ok());
  EXPECT_EQ(book_text(ws), before);
  EXPECT_EQ(picture_ids(ws), "");
}

TEST(Cover, SetAndRemove) {
  ScratchDir dir;
  // The cover limit is a decimal 4 MB, counted differently from the limit for other pictures. This
  // file meets it exactly.
  sparse(dir / "exact.jpg", kJpeg, 4'000'000);
  sparse(dir / "over.jpg", kJpeg, 4'000'001);
  write_file(dir / "c.gif", kGif);
  write_file(dir / "c.svg", kSvg);
  write_file(dir / "c.bmp", kBmp);
  // The explicit length of 16 keeps the zero bytes of the size field, and with them the WEBP mark
  // that follows.
  write_file(dir / "c.webp", std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16));
  write_file(dir / "c.png", png_bytes());
  Workspace ws;
  // The two pictures take the names cover.jpg and, ignoring case, cover-2.jpg, so the first JPEG
  // cover below has to become cover-3.jpg.
  install_project(ws, std::nullopt, project_of(three_chapters(), {png_asset("cover.jpg"), png_asset("Cover-2.JPG")}),
                  true);
  const std::pair<std::string, std::string> refusals[] = {
      {"over.jpg", "the image is 4.0 MB, and an e-book cover may be at most 4 MB; save it as a JPEG of quality 80\u201390"},
      {"c.gif", "an e-book cover must be a JPEG or PNG image; this one is in GIF format"},
      {"c.svg", "an e-book cover must be a JPEG or PNG image; this one is in SVG format"},
      {"c.webp", "an e-book cover must be a JPEG or PNG image; this one is in WebP format"},
      {"c.bmp", "an e-book cover must be a JPEG or PNG image; this one is in BMP format"},
  };
  for (const auto& [file, message] : refusals) {
    auto r = set_cover(ws, dir / file);
    ASSERT_FALSE(r.ok()) << file;
    EXPECT_EQ(r.error().message(), message) << file;
  }
  // None of the refused files may count as a change.
  EXPECT_EQ(ws.project->revision, 1u);
  EXPECT_EQ(cover_image_bytes(ws).error().message(), "the book has no cover image");

  auto first = set_cover(ws, dir / "exact.jpg");
  ASSERT_TRUE(first.ok()) << first.error().message();
  // The id is built from "cover" and the format, not from the file's own name.
  EXPECT_EQ(ws.project->book->metadata.cover, "cover-3.jpg");
  EXPECT_TRUE(first->changes.metadata);
  auto info = cover_info(ws);
  ASSERT_TRUE(info.ok() && info->cover);
  EXPECT_EQ(info->cover->bytes, 4'000'000u);

  // The first cover goes with the second, as only the cover named it.
  ASSERT_TRUE(set_cover(ws, dir / "c.png").ok());
  EXPECT_EQ(ws.project->book->metadata.cover, "cover.png");
  // cover-3.jpg is gone, while the two pictures that were there from the start stay although
  // nothing in the book uses them.
  EXPECT_EQ(picture_ids(ws), "cover.jpg;Cover-2.JPG;cover.png;");
  // A cover that a picture block shows too stays when the cover changes.
  Block::Image shown;
  shown.asset = "cover.png";
  ASSERT_TRUE(apply_ops(ws, {Op::InsertBlock{{0, 0}, Block{shown}}}).ok());
  ASSERT_TRUE(remove_cover(ws).ok());
  EXPECT_FALSE(ws.project->book->metadata.cover);
  EXPECT_EQ(picture_ids(ws), "cover.jpg;Cover-2.JPG;cover.png;");
  const auto revision = ws.project->revision;
  auto nothing = remove_cover(ws);
  ASSERT_TRUE(nothing.ok());
  // Removing a cover that is not there succeeds without a new revision, so it can be repeated
  // freely.
  EXPECT_EQ(nothing->status.revision, revision);
  EXPECT_EQ(nothing->changes, Changes{});

  // A cover naming a picture the project lacks.
  auto book = three_chapters();
  book.metadata.cover = "gone.png";
  install_project(ws, std::nullopt, project_of(book), true);
  auto missing = cover_info(ws);
  // Asking about a cover whose picture is absent succeeds and reports no cover, whereas asking for
  // its bytes is an error.
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->cover);
  EXPECT_FALSE(cover_image_bytes(ws).ok());
}

TEST(Cover, RemovalListIsATextSearch) {
  auto book = three_chapters();
  book.metadata.cover = "c.png";
  const std::vector<model::Asset> pictures = {png_asset("c.png")};
  // Here the only mention of the picture is the cover itself, so it may go along with the cover.
  EXPECT_EQ(cover_removal_list(book, pictures, std::string("c.png")), (std::vector<std::string>{"c.png"}));
  book.sections[0].blocks[0] = para("c.png");
  // A paragraph whose whole text is the id counts as a use.
  EXPECT_TRUE(cover_removal_list(book, pictures, std::string("c.png")).empty());
  // An id that is not among the project's pictures gives nothing to remove.
  EXPECT_TRUE(cover_removal_list(book, pictures, std::string("other.png")).empty());
}

TEST(DesignPictures, ListsAndNames) {
  ScratchDir dir;
  ::mkdir((dir / "x").c_str(), 0700);
  write_file(dir / "x/Harbour at dawn.png", png_bytes());
  write_file(dir / "x/.png", png_bytes());
  write_file(dir / "x/   .png", png_bytes());
  Workspace ws = open_three();
  // Without a name argument, the entry's name is taken from the file.
  auto add = [&](const std::string& file, std::optional<std::string> name = std::nullopt) {
    return add_list_picture(ws, "opener-images", dir / ("x/" + file), name);
  };
  ASSERT_TRUE(add("Harbour at dawn.png").ok());
  // A blank name counts as none, so the file name is used again; as that is taken by now, the
  // entry gets a 2 after it.
  ASSERT_TRUE(add("Harbour at dawn.png", std::string("   ")).ok());
  ASSERT_TRUE(add(".png").ok());
  ASSERT_TRUE(add("   .png").ok());
  ASSERT_TRUE(add(".png", std::string(70, 'n')).ok());
  // The reference points into the current book, so it is taken after the last add and must not be
  // used beyond the next change.
  const auto& list = ws.project->book->style.params.at("opener-images").as_array();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].find("name")->as_string(), "Harbour at dawn");
  // The first entry of a list becomes its default; the second has no such key at all, rather than
  // a false one.
  EXPECT_EQ(*list[0].find("default"), model::json::Value(true));
  EXPECT_EQ(list[1].find("name")->as_string(), "Harbour at dawn 2");
  EXPECT_EQ(list[1].find("default"), nullptr);
  // A name that is only a leading dot and letters has no extension to cut off, so it is kept
  // whole. The file with spaces before the dot leaves a blank name and becomes "Picture".
  EXPECT_EQ(list[2].find("name")->as_string(), ".png");
  EXPECT_EQ(list[3].find("name")->as_string(), "Picture");
  // A name of 70 characters is cut to 56 instead of being refused, four below the 60 that renaming
  // allows.
  EXPECT_EQ(list[4].find("name")->as_string(), std::string(56, 'n'));

  EXPECT_EQ(add_list_picture(ws, "chapter-opener", dir / "x/.png", {}).error().message(),
            "invalid settings: `chapter-opener` is not a list of pictures");
  // The single space is trimmed to nothing, which falls below the minimum of one character.
  EXPECT_EQ(rename_list_entry(ws, "opener-images", "Picture", " ").error().message(),
            "invalid settings: an entry's name is 1\u201360 characters");
  EXPECT_EQ(rename_list_entry(ws, "opener-images", "Nope", "x").error().message(),
            "invalid settings: the list has no entry `Nope`");
  EXPECT_EQ(rename_list_entry(ws, "opener-images", "Picture", ".png").error().message(),
            "invalid settings: the list already has an entry `.png`");
  const auto revision = ws.project->revision;
  // Trimmed, the new name equals the old one, so the call succeeds without a new revision.
  ASSERT_TRUE(rename_list_entry(ws, "opener-images", "Picture", " Picture ").ok());
  EXPECT_EQ(ws.project->revision, revision);

  // Renaming an entry two sections name changes the list and both sections in one step.
  ASSERT_TRUE(apply_ops(ws, {Op::SetSectionDesign{0, "opener-image", model::json::Value("Picture")},
                             Op::SetSectionDesign{2, "opener-image", model::json::Value("Picture")}})
                  .ok());
  // Taken after the two sections have been pointed at the entry, so that the undo below must
  // restore their settings as well as the list.
  const std::string before = book_text(ws);
  auto renamed = rename_list_entry(ws, "opener-images", "Picture", " New ");
  ASSERT_TRUE(renamed.ok()) << renamed.error().message();
  // Indexes 0 and 2 are the sections with ids 1 and 3.
  EXPECT_EQ(renamed->changes.sections, (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(ws.project->book->sections[2].style.at("opener-image"), model::json::Value("New"));
  ASSERT_TRUE(undo_redo(ws, true).ok());
  EXPECT_EQ(book_text(ws), before);
}

TEST(DesignPictures, ListLimitAfterTheRead) {
  ScratchDir dir;
  write_file(dir / "p.png", png_bytes());
  auto book = three_chapters();
  // Fills the list to its limit of 64 entries, so that one more must be refused.
  model::json::Array full(64, model::json::Value(model::json::Object{{"name", "e"}}));
  book.style.params["edge-strip-items"] = model::json::Value(full);
  Workspace ws;
  install_project(ws, std::nullopt, project_of(book), true);
  // The list is already full, yet the missing file is what gets reported: the file is read before
  // the limit is checked.
  EXPECT_EQ(add_list_picture(ws, "edge-strip-items", dir / "missing.png", {}).error().message(),
            "could not read the image: No such file or directory (os error 2)");
  EXPECT_EQ(add_list_picture(ws, "edge-strip-items", dir / "p.png", {}).error().message(),
            "invalid settings: the list `edge-strip-items` holds at most 64 entries");
}

TEST(DesignPictures, PictureParameter) {
  ScratchDir dir;
  write_file(dir / "a.png", png_bytes());
  write_file(dir / "b.png", png_bytes());
  Workspace none;
  // The setting's name is checked before the project. With a valid name, the same empty workspace
  // reports that no project is open.
  EXPECT_EQ(set_param_image(none, "initial", dir / "a.png").error().message(),
            "invalid settings: `initial` is not a picture setting of any theme");
  EXPECT_EQ(set_param_image(none, "scene-break-image", dir / "a.png").error().message(), "no project is open");
  Workspace ws = open_three();
  ASSERT_TRUE(set_param_image(ws, "scene-break-image", dir / "a.png").ok());
  ASSERT_TRUE(set_param_image(ws, "scene-break-image", dir / "b.png").ok());
  // Setting a second picture drops the first, as the setting was its only use.
  EXPECT_EQ(picture_ids(ws), "b.png;");  // nothing else named a.png
  EXPECT_EQ(ws.project->book->style.params.at("scene-break-image"), model::json::Value("b.png"));
}

}  // namespace
}  // namespace marrowleaf::app
