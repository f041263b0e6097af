// mlf-dev commands of the JSON layer: check, pretty and compact rewriting of a JSON file, and
// the SipHash-1-3 of a file's bytes.
#include <cstdio>
#include <iostream>

#include "base/siphash.h"
#include "command.h"
#include "json_args.h"
#include "model/json_text.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;

namespace {

// Only success of the parse counts; the value is dropped. `status` needs no start value because
// read_json_arg sets it on every path.
int json_check(const Args& args) {
  int status;
  if (!read_json_arg("json-check", args, status)) return status;
  std::cout << "ok\n";
  return kOk;
}

int json_pretty(const Args& args) {
  int status;
  auto value = read_json_arg("json-pretty", args, status);
  if (!value) return status;
  // Nothing is added after the text, so the output ends where the JSON does.
  std::cout << model::json::to_pretty(*value);
  return kOk;
}

int json_compact(const Args& args) {
  int status;
  auto value = read_json_arg("json-compact", args, status);
  if (!value) return status;
  std::cout << model::json::to_compact(*value);
  return kOk;
}

// Reads the file directly instead of through read_json_arg, since the bytes need not be JSON.
int siphash(const Args& args) {
  if (args.size() != 1) return usage_error("siphash");
  auto bytes = read_file(args[0]);
  if (!bytes) return kFailed;
  // Sixteen digits and the closing zero byte. The format pads on the left, so a hash of 0x1f
  // prints as 000000000000001f.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(base::siphash13(*bytes)));
  std::cout << hex << "\n";
  return kOk;
}

MLF_DEV_COMMAND("json-check", "FILE", "parse a JSON file: ok, or the error with its position",
                json_check);
MLF_DEV_COMMAND("json-pretty", "FILE", "write a JSON file as pretty text (no final line feed)",
                json_pretty);
MLF_DEV_COMMAND("json-compact", "FILE", "write a JSON file as compact text", json_compact);
MLF_DEV_COMMAND("siphash", "FILE", "SipHash-1-3 (zero key) of a file's bytes, as 16 hex digits",
                siphash);

}  // namespace
