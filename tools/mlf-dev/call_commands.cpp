// `mlf-dev call NAME ARGS-JSON [--state DIR] [--out FILE]`: one command through the bridge's
// dispatcher, with the states set up as the application sets them up (DIR: the application
// data directory; its log is DIR/Logs/marrowleaf.log).
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

#include "app_api/autosave.h"
#include "bridge/dispatch.h"
#include "call_host.h"
#include "command.h"
#include "model/json_text.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;
namespace json = model::json;

namespace {

int call_command(const Args& args) {
  ArgReader reader(args);
  const auto state = reader.option("state");
  const auto out = reader.option("out");
  const auto rest = reader.positional();
  if (reader.bad() || !rest || rest->size() != 2) return usage_error("call");
  auto parsed = json::parse((*rest)[1]);
  if (!parsed) return usage_error("call");

  BridgeHost host(state);
  if (!host.ready()) return fail(host.failure());
  auto answer = host.call((*rest)[0], std::move(parsed).value(), std::chrono::seconds(120));
  if (!answer) return fail(answer.error());
  switch (answer->kind) {
    case desktop::Answer::Kind::Json: std::cout << answer->text << "\n"; return kOk;
    case desktop::Answer::Kind::Bytes:
      if (!out) return fail("the answer is raw bytes: give --out FILE");
      if (!write_file(*out, answer->text)) return kFailed;
      std::cout << "{\"bytes\":" << answer->text.size() << "}\n";
      return kOk;
    case desktop::Answer::Kind::Error: std::cerr << json::to_compact(answer->error) << "\n"; return kFailed;
  }
  return kFailed;
}

}  // namespace

MLF_DEV_COMMAND("call", "NAME ARGS-JSON [--state DIR] [--out FILE]",
                "make one command call through the bridge; the answer on stdout, an error on stderr", call_command);
