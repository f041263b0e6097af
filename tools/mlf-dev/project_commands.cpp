// mlf-dev commands of the project file: picture recognition, writing, opening and saving
// project archives, the document identity and the measured JSON size.
#include <fmt/format.h>

#include <iostream>

#include "base/number_format.h"
#include "base/zip.h"
#include "book_args.h"
#include "command.h"
#include "model/book_json.h"
#include "model/identity.h"
#include "model/json_text.h"
#include "model/picture.h"
#include "model/print_target.h"
#include "model/project.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;

namespace {

// Exercises the project file code from the command line: recognising pictures, writing, opening
// and saving archives, and computing a document's identity or JSON size. Commands that start from
// a book load it together with its --asset pictures into one ProjectFile. project_save and
// identity share book_args for this, which also reads the print target and hands back an exit
// status when it fails. Results go to standard output, and model errors are turned into a message
// and an exit status by fail.
int picture(const Args& args) {
  if (args.size() != 1) return usage_error("picture");
  auto bytes = read_file(args[0]);
  if (!bytes) return kFailed;
  const model::PictureKind kind = model::picture_kind(*bytes);
  const auto size = model::picture_size(*bytes);
  // The line shows the media type of an accepted picture and the format name of a refused one; a
  // refused picture still makes the command succeed.
  std::cout << "kind: " << (kind.accepted ? kind.media_type : kind.refused_format) << "\n";
  std::cout << "width: " << (size ? std::to_string(size->width_px) : "none") << "\n";
  std::cout << "height: " << (size ? std::to_string(size->height_px) : "none") << "\n";
  // A picture can have a size but no resolution, so both are tested before the value is read.
  std::cout << "dpi: " << (size && size->dpi ? base::format_f32(*size->dpi) : "none") << "\n";
  return kOk;
}

int project_write(const Args& args) {
  ArgReader reader(args);
  const auto assets = reader.options("asset");
  const auto modified = reader.option("modified");
  const auto rest = reader.positional();
  if (!rest || rest->size() != 2) return usage_error("project-write");
  auto project = load_project((*rest)[0], assets);
  if (!project) return kFailed;
  // The archive is built in memory and reaches the disk only after write_project_zip has
  // succeeded, so an error there leaves the output path untouched.
  base::zip::StringOutput out;
  auto written =
      model::write_project_zip(*project, out, modified ? *modified : model::utc_timestamp());
  if (!written.ok()) return fail(written.error().message());
  return write_file((*rest)[1], out.bytes) ? kOk : kFailed;
}

int project_open(const Args& args) {
  if (args.size() != 1) return usage_error("project-open");
  auto project = model::open_project(args[0]);
  if (!project.ok()) return fail(project.error().message());
  const model::ProjectFile& p = *project;
  model::json::StringSink sink;
  {
    // The inner block ends the writer's life before the sink is read below, so nothing is still to
    // be written when the text is printed.
    model::json::Writer w(sink, /*pretty=*/true);
    w.begin_object();
    w.key("title");
    w.string(p.book.metadata.title);
    w.key("sections");
    w.number(std::uint64_t{p.book.sections.size()});
    w.key("assets");
    w.begin_array();
    for (const model::Asset& a : p.assets) {
      w.begin_object();
      w.key("id");
      w.string(a.id);
      w.key("media_type");
      w.string(a.media_type);
      w.key("bytes");
      w.number(std::uint64_t{a.bytes.size()});
      // The test on the width stands for both dimensions, so the two must be set together, as
      // read_asset_options does.
      if (a.width_px) {
        w.key("width_px");
        w.number(*a.width_px);
        w.key("height_px");
        w.number(*a.height_px);
      }
      if (a.dpi) {
        w.key("dpi");
        w.number_f32(*a.dpi);
      }
      w.end_object();
    }
    w.end_array();
    w.key("meta");
    w.begin_object();
    w.key("format_version");
    w.number(p.meta.format_version);
    w.key("created_with");
    w.string(p.meta.created_with);
    w.key("modified");
    if (p.meta.modified) w.string(*p.meta.modified);
    else w.null();
    w.key("extra");
    w.value(model::json::Value(p.meta.extra));
    w.end_object();
    w.key("print_target");
    // Prints the target worked out from the metadata and the book together, not the raw stored
    // entry, which would be seen under extra or not at all.
    w.value(model::json::Value(
        model::print_target_to_json(model::installed_print_target(p.meta, p.book))));
    w.end_object();
  }
  std::cout << sink.str() << "\n";
  return kOk;
}

// The arguments of project-save and identity: BOOK.json, `positional - 1` more paths, the
// pictures and the print target. Sets `status` when it returns nothing.
struct BookArgs {
  model::ProjectFile project;
  model::PrintTarget target;
  // Holds all positional arguments, with BOOK.json at index 0, so the output path of project-save
  // is paths[1].
  std::vector<std::string> paths;
};

std::optional<BookArgs> book_args(const char* name, const Args& args, std::size_t positional,
                                  int& status) {
  ArgReader reader(args);
  const auto assets = reader.options("asset");
  auto target = target_option(reader);
  // Set ahead of the first return, so a bad target or a project that cannot be loaded gives
  // kFailed; only a wrong number of arguments changes it to the usage status. On success the value
  // means nothing and must not be returned.
  status = kFailed;
  if (!target) return std::nullopt;
  const auto rest = reader.positional();
  if (!rest || rest->size() != positional) {
    status = usage_error(name);
    return std::nullopt;
  }
  auto project = load_project((*rest)[0], assets);
  if (!project) return std::nullopt;
  return BookArgs{std::move(*project), *target, *rest};
}

int project_save(const Args& args) {
  int status;
  auto a = book_args("project-save", args, 2, status);
  if (!a) return status;
  model::ProjectFile& project = a->project;
  // The target has to be put into the metadata before save_project runs, or the archive would not
  // carry it. The book's default target is passed along for store_print_target to compare or
  // combine with the chosen one.
  project.meta =
      model::store_print_target(project.meta, a->target, model::default_print_target(project.book));
  auto saved = model::save_project(project, a->paths[1]);
  if (!saved.ok()) return fail(saved.error().message());
  // Warnings go to the error stream and leave the exit status at kOk, because the project has been
  // saved.
  for (const auto& warning : saved->warnings) std::cerr << "warning: " << warning.message() << "\n";
  std::cout << "saved " << a->paths[1] << " at " << *project.meta.modified << "\n";
  return kOk;
}

int identity(const Args& args) {
  int status;
  auto a = book_args("identity", args, 1, status);
  if (!a) return status;
  // The cache is new for each run, so the identity is computed from the loaded data and never
  // taken from an earlier call.
  model::IdentityCache cache;
  // The book and then the pictures are moved into shared constant objects, the form
  // document_identity takes. After this a->project must not be used for either; a->target is still
  // intact.
  const auto book = std::make_shared<const model::Book>(std::move(a->project.book));
  const auto pictures =
      std::make_shared<const std::vector<model::Asset>>(std::move(a->project.assets));
  // The width of 16 keeps leading zeros, so 255 prints as 00000000000000ff and all identities have
  // equal length.
  std::cout << fmt::format("{:016x}", model::document_identity(cache, book, pictures, a->target))
            << "\n";
  return kOk;
}

// FILE holds a JSON list of blocks or of inline runs.
int json_size(const Args& args) {
  if (args.size() != 1) return usage_error("json-size");
  auto text = read_file(args[0]);
  if (!text) return kFailed;
  auto value = model::json::parse(*text);
  if (!value.ok()) return fail(value.error().text());
  std::uint64_t count = 0;
  // Blocks are tried first and runs only if that fails, so a list that reads as both is measured
  // as blocks.
  if (auto blocks = model::read_blocks(*value); blocks.ok()) {
    model::block_json_size(count, *blocks);
  } else if (auto runs = model::read_inlines(*value); runs.ok()) {
    model::inline_json_size(count, *runs);
  } else {
    // When neither reading works, the error shown is the one from the blocks; the error from the
    // runs is dropped.
    return fail(blocks.error());
  }
  std::cout << count << "\n";
  return kOk;
}

MLF_DEV_COMMAND("picture", "FILE", "recognise a picture: kind, width, height, dpi", picture);
MLF_DEV_COMMAND("project-write", "BOOK.json OUT [--asset ID=PATH]... [--modified TIME]",
                "write a project archive with write_project_zip", project_write);
MLF_DEV_COMMAND("project-open", "FILE", "open a project and summarise it (or print the error)",
                project_open);
MLF_DEV_COMMAND("project-save",
                "BOOK.json OUT [--asset ID=PATH]... [--retailer R] [--bleed]",
                "save a project with save_project", project_save);
MLF_DEV_COMMAND("identity", "BOOK.json [--asset ID=PATH]... [--retailer R] [--bleed]",
                "the document identity (16 hex digits)", identity);
MLF_DEV_COMMAND("json-size", "FILE", "measured compact size of a JSON list of blocks or runs",
                json_size);

}  // namespace
