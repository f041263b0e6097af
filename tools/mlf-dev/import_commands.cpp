// Developer commands of the manuscript import: `import FILE` prints the outcome as JSON.
#include <iostream>

#include "command.h"
#include "import/manuscript.h"
#include "import/outcome_json.h"

namespace marrowleaf::dev {

namespace {

int import_command(const Args& args) {
  ArgReader reader(args);
  auto positional = reader.positional();
  if (!positional || positional->size() != 1) return usage_error("import");
  auto outcome = import::import_file((*positional)[0]);
  if (!outcome) return fail(import::manuscript_error_message(outcome.error()));
  auto text = import::outcome_to_json(outcome.value());
  if (!text) return fail(text.error());
  std::cout << text.value() << "\n";
  return kOk;
}

MLF_DEV_COMMAND("import", "FILE", "import a manuscript (.docx, .md, .markdown) and print the outcome as JSON",
                import_command);

}  // namespace

}  // namespace marrowleaf::dev
