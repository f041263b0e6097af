// Covers and pictures: set, replace, add to design lists, rename, describe and read back. The
// picture bytes answered are the copy the service made under the lock.
#include "bodies.h"

#include "app_api/cover.h"
#include "app_api/design_pictures.h"
#include "app_api/pictures.h"

namespace marrowleaf::desktop {

// Runs one cover or picture service for each command while with_workspace holds the lock, and
// turns the returned result into an answer once the lock is released. Commands that give a picture
// back go through bytes_answer, the others through result_answer with the writer that fits their
// result. Arguments are fetched before locking, so a key that was not declared throws before the
// workspace is touched.
Answer cover_get(Context& c) {
  return result_answer(with_workspace(c, [](app::Workspace& ws) { return app::cover_info(ws); }), write_cover);
}

Answer cover_image(Context& c) {
  // The result is a temporary that bytes_answer takes over and moves from, so the picture is not
  // copied again after unlocking.
  return bytes_answer(with_workspace(c, [](app::Workspace& ws) { return app::cover_image_bytes(ws); }));
}

Answer cover_set(Context& c) {
  const auto& path = c.arg<std::string>("path");
  return result_answer(with_workspace(c, [&](app::Workspace& ws) { return app::set_cover(ws, path); }), write_edit);
}

Answer cover_remove(Context& c) {
  return result_answer(with_workspace(c, [](app::Workspace& ws) { return app::remove_cover(ws); }), write_edit);
}

Answer image_insert(Context& c) {
  const auto& at = c.arg<app::BlockRef>("at");
  const auto& path = c.arg<std::string>("path");
  // The captured references point into the context's argument list and need only last until
  // with_workspace returns, since it calls the lambda at once.
  return result_answer(with_workspace(c, [&](app::Workspace& ws) { return app::insert_image(ws, at, path); }),
                       write_image);
}

Answer image_replace(Context& c) {
  const auto& at = c.arg<app::BlockRef>("at");
  const auto& path = c.arg<std::string>("path");
  return result_answer(with_workspace(c, [&](app::Workspace& ws) { return app::replace_image(ws, at, path); }),
                       write_image);
}

Answer param_image_set(Context& c) {
  const auto& name = c.arg<std::string>("name");
  const auto& path = c.arg<std::string>("path");
  return result_answer(with_workspace(c, [&](app::Workspace& ws) { return app::set_param_image(ws, name, path); }),
                       write_image);
}

Answer list_picture_add(Context& c) {
  const auto& param = c.arg<std::string>("param");
  const auto& path = c.arg<std::string>("path");
  // arg() casts to the exact stored type, so the optional must be named here even when a name was
  // sent. A missing or null name arrives as an empty optional.
  const auto& name = c.arg<std::optional<std::string>>("name");
  return result_answer(
      with_workspace(c, [&](app::Workspace& ws) { return app::add_list_picture(ws, param, path, name); }),
      write_image);
}

Answer list_entry_rename(Context& c) {
  const auto& param = c.arg<std::string>("param");
  const auto& from = c.arg<std::string>("from");
  const auto& to = c.arg<std::string>("to");
  // Answered with write_edit, whereas adding an entry with its picture answers with write_image.
  return result_answer(
      with_workspace(c, [&](app::Workspace& ws) { return app::rename_list_entry(ws, param, from, to); }),
      write_edit);
}

Answer asset_info(Context& c) {
  const auto& id = c.arg<std::string>("id");
  return result_answer(with_workspace(c, [&](app::Workspace& ws) { return app::get_asset_info(ws, id); }),
                       write_asset_info);
}

Answer asset_image(Context& c) {
  const auto& id = c.arg<std::string>("id");
  return bytes_answer(with_workspace(c, [&](app::Workspace& ws) { return app::get_asset_image(ws, id); }));
}

}  // namespace marrowleaf::desktop
