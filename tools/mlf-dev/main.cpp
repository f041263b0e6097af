// mlf-dev: the developer tool. Exposes the libraries' services to the command line for checks
// and debugging; one subcommand per service.
#include <iostream>

#include "command.h"

using namespace marrowleaf::dev;

namespace {

// The first pass finds the widest name, which keeps the padding from going below two spaces: with
// a widest name of 13, "help" gets 13 - 4 + 2 = 11.
int help(const Args&) {
  std::cout << "usage: mlf-dev COMMAND [ARGS]\n\ncommands:\n";
  std::size_t width = 0;
  for (const auto& c : commands()) width = std::max(width, c.name.size());
  for (const auto& c : commands()) {
    std::cout << "  " << c.name << std::string(width - c.name.size() + 2, ' ') << c.summary << "\n";
    if (!c.usage.empty()) std::cout << "  " << std::string(width + 2, ' ') << "  mlf-dev " << c.name << " " << c.usage << "\n";
  }
  return kOk;
}

int version(const Args& args) {
  if (!args.empty()) return usage_error("version");
  std::cout << "marrowleaf 0.2.0\n";
  return kOk;
}

MLF_DEV_COMMAND("help", "", "list the commands", help);
MLF_DEV_COMMAND("version", "", "print the version", version);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    // Running without a command shows the list but still returns the usage status, so a script
    // notices the mistake.
    help({});
    return kUsage;
  }
  std::string name = argv[1];
  // Skips the program and command names; the argc check above keeps this range valid.
  Args args(argv + 2, argv + argc);
  for (const auto& c : commands()) {
    if (c.name == name) {
      // Exceptions from a command end here as a message and kFailed instead of terminating the
      // process.
      try {
        return c.run(args);
      } catch (const std::exception& e) {
        std::cerr << "internal error: " << e.what() << "\n";
        return kFailed;
      } catch (...) {
        std::cerr << "internal error\n";
        return kFailed;
      }
    }
  }
  std::cerr << "mlf-dev: unknown command '" << name << "' (see mlf-dev help)\n";
  return kUsage;
}
