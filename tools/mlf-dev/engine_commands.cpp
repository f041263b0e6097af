// Developer commands of the engine binding: the engine's version, and (with the engine world)
// compiling a folder of Typst sources.
#include <iostream>

#include "command.h"
#include "vellar_engine.h"

namespace marrowleaf::dev {
namespace {

int engine_version(const Args& args) {
  if (!args.empty()) return usage_error("engine-version");
  std::cout << vellar_version() << "\n";
  return kOk;
}

MLF_DEV_COMMAND("engine-version", "", "print the Typst engine's version", engine_version);

}  // namespace
}  // namespace marrowleaf::dev
