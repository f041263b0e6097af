// The jobs' engine over this program's own typesetting, PDF writer, print preflight, page
// rasteriser, picture check and e-book builder.
#pragma once

#include "app_api/job_engine.h"

namespace marrowleaf::app {

class SystemJobEngine : public JobEngine {
 public:
  Result<std::shared_ptr<const TypesetOutput>, TypesetError> typeset(
      const model::Book& book, const std::vector<model::Asset>& pictures,
      const model::PrintTarget& target, const typeset::TypesetAssumption& assumed,
      const typeset::TypesetOptions& options, std::shared_ptr<const TypesetOutput> previous = nullptr) override;
  // Trims the engine's memoised work when a compile left it owed, and hands the memory freed
  // back to the system.
  void idle() override;
  void rest() override;
  Result<std::string, TypesetError> write_pdf(const TypesetOutput& output) override;
  std::vector<model::json::Value> preflight_print(const model::Book& book,
                                                  const std::vector<model::Asset>& pictures,
                                                  const TypesetOutput& output,
                                                  const std::string& pdf) override;
  Result<Pixmap, TypesetError> rasterise(const TypesetOutput& output, std::uint64_t page,
                                         float scale) override;
  bool picture_unreadable(const model::Asset& picture) override;
  Result<std::string, EpubError> build_epub(const model::Book& book,
                                            const epub::EbookPictures& pictures,
                                            const EpubJobOptions& options) override;
  std::vector<model::json::Value> epub_preflight(const model::Book& book,
                                                 const epub::EbookPictures& pictures) override;
};

}  // namespace marrowleaf::app
