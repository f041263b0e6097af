// mlf-dev autosave: runs a script of posts, flushes, cancels and pauses against a real autosave
// thread and prints each step's answer and each status callback as it happens. recovery-list and
// recovery-resolve: the Recovery folder as the recovery services see it.
#include <charconv>
#include <iostream>
#include <thread>

#include "app_api/autosave.h"
#include "app_api/recovery.h"
#include "bridge/codecs/responses_write.h"
#include "command.h"
#include "json_line.h"
#include "model/book_json.h"
#include "model/json_text.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;
namespace json = model::json;

namespace {


// An absent option gives the fallback. A given one must be a plain decimal number from end to end:
// "250" gives 250 ms, while "", "-1", "250ms" and a number too large for the integer give nullopt,
// which autosave() answers with its usage error.
std::optional<std::chrono::milliseconds> read_ms(const std::optional<std::string>& text,
                                                 std::chrono::milliseconds fallback) {
  if (!text) return fallback;
  unsigned long long n = 0;
  const auto r = std::from_chars(text->data(), text->data() + text->size(), n);
  if (r.ec != std::errc() || r.ptr != text->data() + text->size()) return std::nullopt;
  return std::chrono::milliseconds(n);
}

// Takes the result of find() directly, so a null v (no "target" in the step) ends in the same
// message as a target whose members are missing or are not strings. On failure the reason goes
// into problem and nothing is printed; autosave() adds the step number to it.
std::optional<app::AutosaveTarget> read_target(const json::Value* v, std::string& problem) {
  const json::Value* kind = v ? v->find("kind") : nullptr;
  const json::Value* path = v ? v->find("path") : nullptr;
  if (!kind || !kind->is_string() || !path || !path->is_string()) {
    problem = "a target wants \"kind\" and \"path\"";
    return std::nullopt;
  }
  if (kind->as_string() == "saved-copy") return app::AutosaveTarget{app::AutosaveTargetKind::SavedCopy, path->as_string()};
  if (kind->as_string() == "recovery-file") return app::AutosaveTarget{app::AutosaveTargetKind::RecoveryFile, path->as_string()};
  problem = "unknown target kind " + kind->as_string();
  return std::nullopt;
}

// The caller must have checked that "post" is a string, because it is dereferenced here without a
// test. The target is read first, so a step with a bad target and an unknown post reports the
// target. A remove needs nothing more than the target; a write also needs a book.
std::optional<app::AutosaveRequest> read_post(const json::Value& step, std::string& problem) {
  auto target = read_target(step.find("target"), problem);
  if (!target) return std::nullopt;
  const std::string& what = step.find("post")->as_string();
  if (what == "remove") return app::AutosaveRequest{app::AutosaveRequest::Remove{std::move(*target)}};
  if (what != "write") {
    problem = "unknown post " + what;
    return std::nullopt;
  }
  const json::Value* book_path = step.find("book");
  if (!book_path || !book_path->is_string()) {
    problem = "a write wants \"book\": BOOK.json";
    return std::nullopt;
  }
  auto text = read_file(book_path->as_string());
  // problem stays empty here on purpose: read_file has printed its own reason, and the caller
  // takes an empty problem as the sign to return kFailed without a second message.
  if (!text) return std::nullopt;
  auto book = model::book_from_json(*text);
  if (!book.ok()) {
    problem = book.error().message();
    return std::nullopt;
  }
  // The book is moved into a shared pointer to const, so the snapshot can be handed on without
  // copying the book again. The pictures are an empty list, not a null pointer: a script names a
  // book.json and no picture files.
  app::AutosaveSnapshot snapshot;
  snapshot.meta.created_with = "Marrowleaf 0.2.0";
  snapshot.book = std::make_shared<const model::Book>(std::move(book).value());
  snapshot.pictures = std::make_shared<const std::vector<model::Asset>>();
  return app::AutosaveRequest{app::AutosaveRequest::Write{std::move(*target), std::move(snapshot)}};
}

// Adds its two members to an object the caller has already begun and will end. The status callback
// and a failed flush both use it, so the two print action and code in the same form.
void failure_members(json::Writer& w, app::AutosaveAction action, app::ErrorCode code) {
  w.key("action");
  w.string(app::autosave_action_name(action));
  w.key("code");
  w.string(app::error_code_name(code));
}

// A finished or timed-out flush prints its outcome alone, such as {"outcome":"finished"}. The
// failure is dereferenced in the Failed case only, where action and code follow the outcome in the
// same object.
void write_flush(json::Writer& w, const app::FlushOutcome& outcome) {
  w.begin_object();
  w.key("outcome");
  switch (outcome.kind) {
    case app::FlushOutcome::Kind::Finished: w.string("finished"); break;
    case app::FlushOutcome::Kind::TimedOut: w.string("timed-out"); break;
    case app::FlushOutcome::Kind::Failed:
      w.string("failed");
      failure_members(w, outcome.failure->action, outcome.failure->code);
      break;
  }
  w.end_object();
}

int autosave(const Args& args) {
  ArgReader reader(args);
  const auto quiet = read_ms(reader.option("quiet-ms"), std::chrono::milliseconds(1000));
  const auto longest = read_ms(reader.option("longest-ms"), std::chrono::milliseconds(5000));
  const auto rest = reader.positional();
  // Both delays are checked here together with the argument count, so a malformed number ends in
  // the usage message before the script is opened.
  if (!rest || rest->size() != 1 || reader.bad() || !quiet || !longest) return usage_error("autosave");
  auto text = read_file((*rest)[0]);
  if (!text) return kFailed;
  auto script = json::parse(*text);
  if (!script) return fail(script.error().text());
  if (!script->is_array()) return fail("the script must be a JSON array of steps");

  // The thread starts after the script has been parsed and found to be an array, so a broken
  // script ends the command with no thread running. The callback captures nothing from this
  // function and so does not depend on its locals. Its lines carry the key "callback" where step
  // lines carry "step", which tells the two apart when they come interleaved.
  auto handle = app::start_autosave(std::nullopt, *quiet, *longest,
                                    [](app::AutosaveAction action, app::ErrorCode code) {
                                      print_json_line([&](json::Writer& w) {
                                        w.begin_object();
                                        w.key("callback");
                                        w.begin_object();
                                        failure_members(w, action, code);
                                        w.end_object();
                                        w.end_object();
                                      });
                                    });
  if (!handle.ok()) return fail_app(handle.error());
  // A reference into script, which lives until the function returns; the loop reads the steps in
  // place.
  const json::Array& steps = script->as_array();
  // Steps run strictly in script order, and the first matching key decides: a step with both
  // "post" and "flush" is a post. Step numbers count from 0, in the answers as in the error
  // messages.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const json::Value& step = steps[i];
    // Filled by a flush step alone. It is declared inside the loop so that an earlier flush cannot
    // show up in the answer of a later step.
    std::optional<app::FlushOutcome> flushed;
    std::string problem;
    if (const json::Value* post = step.find("post"); post && post->is_string()) {
      auto request = read_post(step, problem);
      // A bad step ends the run at once: the answers of earlier steps are already printed, later
      // steps do not run, and the handle is dropped on return just as at the end of the script.
      if (!request) return problem.empty() ? kFailed : fail("step " + std::to_string(i) + ": " + problem);
      app::post_autosave_request(*handle, std::move(*request));
    } else if (step.find("flush")) {
      // The presence of the key is what counts here and for "cancel"; its value is not looked at.
      flushed = app::flush_autosave(*handle);
    } else if (step.find("cancel")) {
      app::cancel_autosave(*handle);
    } else if (const json::Value* ms = step.find("sleep_ms"); ms && ms->is_unsigned()) {
      // Blocks the thread that runs the script, not the autosave thread, so callbacks may print
      // during the pause, before this step's own answer.
      std::this_thread::sleep_for(std::chrono::milliseconds(ms->as_unsigned()));
    } else {
      return fail("step " + std::to_string(i) + ": unknown step " + json::to_compact(step));
    }
    // Printed once the step's call has returned. Posts, cancels and pauses have no result and
    // print null, as in {"step":0,"answer":null}; for a post this says that the request was handed
    // over, not that it was written.
    print_json_line([&](json::Writer& w) {
      w.begin_object();
      w.key("step");
      w.number(static_cast<std::uint64_t>(i));
      w.key("answer");
      if (flushed) write_flush(w, *flushed); else w.null();
      w.end_object();
    });
  }
  return kOk;  // dropping the handle stops the thread without writing what waits
}

// DIR [--own NAME]: the folder and the open book's own file in it.
std::optional<std::pair<std::string, std::optional<std::string>>> recovery_args(const Args& args,
                                                                                std::size_t count,
                                                                                std::vector<std::string>& rest) {
  // count must be at least 1, since rest[0] is read as the folder; the callers pass 1 and 2. rest
  // is filled only when the arguments are well formed, and recovery_resolve() then finds its id in
  // rest[1].
  ArgReader reader(args);
  const auto own = reader.option("own");
  auto positional = reader.positional();
  if (!positional || positional->size() != count || reader.bad()) return std::nullopt;
  rest = std::move(*positional);
  std::optional<std::string> own_path;
  // The name is taken relative to the folder: DIR "rec" with --own "a" gives "rec/a". Without
  // --own the path stays nullopt.
  if (own) own_path = rest[0] + "/" + *own;
  return std::make_pair(rest[0], own_path);
}

int recovery_list(const Args& args) {
  std::vector<std::string> rest;
  const auto where = recovery_args(args, 1, rest);
  if (!where) return usage_error("recovery-list");
  const auto items = app::list_recovery_folder(where->first, where->second);
  print_json_line([&](json::Writer& w) {
    desktop::write_recovery_items(w, items);
  });
  return kOk;
}

// Takes the folder and the own file in the same way as recovery_list(), but prints the bare path
// on a line instead of JSON. An id that does not resolve prints the service's error and no path.
int recovery_resolve(const Args& args) {
  std::vector<std::string> rest;
  const auto where = recovery_args(args, 2, rest);
  if (!where) return usage_error("recovery-resolve");
  auto path = app::resolve_recovery_in(where->first, where->second, rest[1]);
  if (!path.ok()) return fail_app(path.error());
  std::cout << *path << "\n";
  return kOk;
}

}  // namespace

MLF_DEV_COMMAND("recovery-list", "DIR [--own NAME]", "the Recovery list of folder DIR", recovery_list);
MLF_DEV_COMMAND("recovery-resolve", "DIR ID [--own NAME]", "the path a Recovery id names", recovery_resolve);
MLF_DEV_COMMAND("autosave", "SCRIPT.json [--quiet-ms N] [--longest-ms N]",
                "runs post/flush/cancel/sleep steps against the autosave thread", autosave);
