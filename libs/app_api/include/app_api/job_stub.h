// A stand-in typesetting engine for the job tests and the developer tool: sections make one page
// per block (at least one), pages are the book's trim size painted one premultiplied colour,
// and a few titles provoke failures ("stub:render", "stub:panic") or hold the run at a gate
// ("stub:gate:NAME") until it is opened. A window followed by another section ends with that
// section's first page, as the real window document does; every run keeps the book's title
// whole at a page end beside the endings it was given, and the assumptions given are kept.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app_api/job_engine.h"

namespace marrowleaf::app {

class StubJobEngine : public JobEngine {
 public:
  StubJobEngine();
  ~StubJobEngine() override;

  // Lets every run waiting at the gate go on, and every later one pass it.
  void open_gate(const std::string& name);
  // Opens every gate, now and for later runs.
  void open_all_gates();
  // The assumptions the runs were given, in order, and for each whether an earlier output was
  // handed over with it.
  std::vector<typeset::TypesetAssumption> assumptions() const;
  std::vector<bool> previous_given() const;
  // How often the job thread found the queue idle after a job.
  std::size_t idle_calls() const;
  // How often the engine rested, and how long the job thread waits for it (a minute unless set).
  std::size_t rest_calls() const;
  void set_rest_after(std::chrono::milliseconds after);
  // When the engine rested, in order.
  std::vector<std::chrono::steady_clock::time_point> rest_times() const;

  Result<std::shared_ptr<const TypesetOutput>, TypesetError> typeset(
      const model::Book& book, const std::vector<model::Asset>& pictures,
      const model::PrintTarget& target, const typeset::TypesetAssumption& assumed,
      const typeset::TypesetOptions& options, std::shared_ptr<const TypesetOutput> previous = nullptr) override;
  void idle() override;
  void rest() override;
  std::chrono::milliseconds rest_after() const override;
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

 private:
  struct Gates;
  std::unique_ptr<Gates> gates_;
};

}  // namespace marrowleaf::app
