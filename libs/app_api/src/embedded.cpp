// Look-up in the table of files the build embedded from data/.
#include "embedded.h"

#include "base/embed.h"

namespace marrowleaf::embed {
extern const EmbeddedFile mlf_app_api_files[];
extern const std::size_t mlf_app_api_file_count;
}  // namespace marrowleaf::embed

namespace marrowleaf::app {

std::string_view app_data_file(std::string_view path) {
  for (std::size_t i = 0; i < embed::mlf_app_api_file_count; ++i)
    if (embed::mlf_app_api_files[i].path == path) return embed::mlf_app_api_files[i].text();
  return {};
}

}  // namespace marrowleaf::app
