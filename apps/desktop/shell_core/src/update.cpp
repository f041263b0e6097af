// The update commands. The `Updates` mutex is held only to read and write the state, never
// while the component works; `busy` is taken by an exchange before it; the installation holds
// the workspace lock only while the autosave is flushed, and never with the `Updates` mutex.
#include "shell_core/update.h"

#include "app_api/autosave.h"
#include "app_api/prefs.h"
#include "base/unicode.h"
#include "bridge/codecs/answers_write.h"
#include "model/json_text.h"

namespace marrowleaf::shell {

namespace {

using desktop::Answer;
using desktop::LogLevel;
using Type = UpdateAnswer::Type;
using updater::FailureKind;

// These words are the "type" values of the JSON answer, so the receiver depends on their spelling;
// the wording in update_answer_label goes to the log instead. The return after the switch covers a
// value outside the enumeration.
std::string_view type_word(Type type) {
  switch (type) {
    case Type::Unavailable: return "unavailable";
    case Type::Disabled: return "disabled";
    case Type::UpToDate: return "up-to-date";
    case Type::NotForThisInstall: return "not-for-this-install";
    case Type::Unreadable: return "unreadable";
    case Type::Available: return "available";
  }
  return "unavailable";
}

Answer json_answer(std::string text) { return Answer{Answer::Kind::Json, std::move(text), {}}; }
Answer failure(const app::AppError& error) { return Answer{Answer::Kind::Error, {}, desktop::api_error_to_json(error)}; }
Answer answer_of(const UpdateAnswer& a) { return json_answer(update_answer_json(a)); }

UpdateAnswer from_check(const app::UpdateCheck& check) {
  UpdateAnswer out;
  if (std::holds_alternative<app::UpdateCheck::UpToDate>(check.variant)) {
    out.type = Type::UpToDate;
  } else if (std::holds_alternative<app::UpdateCheck::Unreadable>(check.variant)) {
    out.type = Type::Unreadable;
  } else {
    out.type = Type::Available;
    // Whatever is not one of the two cases above must be Available: std::get throws on any other
    // alternative.
    out.available = std::get<app::UpdateCheck::Available>(check.variant);
  }
  return out;
}

std::string check_text(const app::AppError& error) {
  // The bare text is preferred because check() wraps it in an UpdateCheck error of its own.
  return error.is<app::AppError::UpdateCheck>() ? error.as<app::AppError::UpdateCheck>().text : error.message();
}

// The answer of a release that reached us, or the check's failure text.
Result<UpdateAnswer, std::string> classify(const updater::Release& release) {
  std::optional<app::ReleaseDate> date;
  if (release.pub_date) {
    const auto utc = updater::utc_date(*release.pub_date);
    date = app::ReleaseDate{utc.year, utc.month, utc.day};
  }
  auto info = app::read_update_info(release.version, release.notes, date);
  if (!info) return err(check_text(info.error()));
  auto check = app::classify_update(kRunningVersion, *info);
  if (!check) return err(check_text(check.error()));
  return from_check(*check);
}

// `what` must bring its own separator, as in "update check failed: ". The code name of the error
// is logged, not its message.
void log_failure(desktop::Log& log, std::string_view what, const app::AppError& error) {
  log.write(LogLevel::Warn, std::string(what) + std::string(app::error_code_name(error.code())));
}

// Clears `busy` when the call ends, unless it restarts.
class BusyMark {
 public:
  // Build this only after the exchange on `busy` has returned false; otherwise its destructor
  // would clear the mark of the call that is still running.
  explicit BusyMark(std::atomic<bool>& busy) : busy_(busy) {}
  ~BusyMark() {
    if (!kept_) busy_.store(false);
  }
  void keep() { kept_ = true; }

 private:
  std::atomic<bool>& busy_;
  bool kept_ = false;
};

}  // namespace

// An answer without a release is just {"type":"up-to-date"} or the like. For an available one,
// absent notes or date are written as null, so the keys are present either way.
std::string update_answer_json(const UpdateAnswer& answer) {
  model::json::StringSink sink(128);
  {
    // The inner block ends the writer's life before the text is taken from the sink.
    model::json::Writer w(sink, false);
    w.begin_object();
    w.key("type");
    w.string(type_word(answer.type));
    if (answer.type == Type::Available) {
      w.key("version");
      w.string(answer.available.version);
      w.key("notes");
      if (answer.available.notes) w.string(*answer.available.notes); else w.null();
      w.key("released");
      if (answer.available.released) w.string(*answer.available.released); else w.null();
    }
    w.end_object();
  }
  return sink.take();
}

std::string_view update_answer_label(Type type) {
  switch (type) {
    case Type::UpToDate: return "up to date";
    case Type::NotForThisInstall: return "none for this install";
    case Type::Unreadable: return "unreadable information";
    case Type::Available: return "newer build available";
    case Type::Unavailable: return "unavailable";
    case Type::Disabled: return "disabled";
  }
  return "unavailable";
}

// With 10 bytes received and no known size this gives {"received":10,"total":null}.
std::string download_progress_json(std::uint64_t received, std::optional<std::uint64_t> total) {
  model::json::StringSink sink(64);
  {
    model::json::Writer w(sink, false);
    w.begin_object();
    w.key("received");
    w.number(received);
    w.key("total");
    if (total) w.number(*total); else w.null();
    w.end_object();
  }
  return sink.take();
}

// A store without a folder counts as disabled. The preferences are loaded on each call, under the
// store's lock.
bool update_check_enabled(desktop::Store& store) {
  std::lock_guard lock(store.mutex);
  if (!store.folder) return false;
  return app::load_prefs(*store.folder).update_check;
}

bool updater_configured(const model::json::Value& section) {
  if (!section.is_object()) return false;
  const auto* key = section.find("pubkey");
  // A missing key or one that is not a string becomes empty text, which the blank test below then
  // rejects.
  const std::string_view text = key != nullptr && key->is_string() ? std::string_view(key->as_string()) : "";
  if (base::unicode::trim_white_space(text).empty()) return false;
  if (text.find("PLACEHOLDER") != std::string_view::npos) return false;
  const auto* endpoints = section.find("endpoints");
  return endpoints != nullptr && endpoints->is_array() && !endpoints->as_array().empty();
}

// No text means that the failure is really an answer: NoPackage is reported by check() as
// NotForThisInstall, not as an error.
std::optional<std::string> check_failure_text(const updater::Failure& failure) {
  switch (failure.kind) {
    case FailureKind::NoPackage: return std::nullopt;
    case FailureKind::NoEndpoint:
    case FailureKind::Http:
    case FailureKind::Status: return "the connection to the update server";
    default: return "the update information";
  }
}

// The grouping differs from check_failure_text: TooLarge is a download error here but falls under
// the update information there. Kinds not listed, NoEndpoint among them, become an installation
// error.
app::AppError map_updater_failure(const updater::Failure& failure) {
  switch (failure.kind) {
    case FailureKind::Http:
    case FailureKind::Status:
    case FailureKind::TooLarge: return app::AppError::UpdateDownload{};
    case FailureKind::KeyDecode:
    case FailureKind::SignatureDecode:
    case FailureKind::SignatureInvalid:
    case FailureKind::VersionMismatch: return app::AppError::UpdateSignature{};
    default: return app::AppError::UpdateInstall{};
  }
}

UpdateState::UpdateState(UpdateOptions options) : options_(std::move(options)) {}

// Each check, download and installation builds its own Updater, so what passes between them lives
// in UpdateState. The options are applied after the section is parsed and so override what it gave
// for these fields. Bad settings come back as the same Failure type as a failed request, which
// lets callers treat both alike.
Result<updater::Updater, updater::Failure> UpdateState::component() const {
  auto settings = updater::settings_from_json(options_.section);
  if (!settings) return err(std::move(settings).error());
  settings->loopback_http = options_.loopback_http;
  settings->install_root = options_.install_root;
  settings->limits = options_.limits;
  return updater::Updater::create(std::move(*settings));
}

Answer UpdateState::check(desktop::Store& prefs, desktop::Log& log, bool automatic) {
  const bool enabled = update_check_enabled(prefs);
  const bool configured = updater_configured(options_.section);
  // Returning here or on the next line leaves the stored state alone and does not use up the one
  // automatic check.
  if (!enabled) return answer_of(UpdateAnswer{Type::Disabled, {}});
  if (!configured) return answer_of(UpdateAnswer{Type::Unavailable, {}});
  if (automatic) {
    std::unique_lock lock(mutex_);
    // One automatic check is made per UpdateState. Later automatic calls repeat the last
    // successful answer, which may come from a manual check, or report a failure if there is none.
    if (auto_check_made_) {
      const auto last = last_check_;
      lock.unlock();
      if (last) return answer_of(*last);
      return failure(app::AppError::UpdateCheck{"the check made at start did not succeed"});
    }
    // Set before the request starts, so that a second automatic call arriving meanwhile does not
    // send another.
    auto_check_made_ = true;
  }

  std::optional<updater::Release> release;
  Result<UpdateAnswer, std::string> outcome = err(std::string());
  auto checker = component();
  // A component that cannot be built is turned into a failed check, so the branches below handle
  // both.
  auto offered = checker ? checker->check() : Result<updater::Release, updater::Failure>(err(checker.error()));
  if (offered) {
    // classify reads the release, so the move has to come after it.
    outcome = classify(*offered);
    release = std::move(*offered);
  } else if (auto text = check_failure_text(offered.error())) {
    outcome = err(std::move(*text));
  } else {
    outcome = UpdateAnswer{Type::NotForThisInstall, {}};
  }

  if (!outcome) {
    const app::AppError error = app::AppError::UpdateCheck{outcome.error()};
    log_failure(log, "update check failed: ", error);
    // A failed check leaves the earlier answer, pending update and package in place.
    return failure(error);
  }
  log.write(LogLevel::Info, "update check: " + std::string(update_answer_label(outcome->type)));
  {
    std::lock_guard lock(mutex_);
    last_check_ = *outcome;
    // The three fields change under one lock, so that no other call sees a new answer beside an
    // old release. An answer other than Available clears the pending update, which makes download
    // and install refuse.
    if (outcome->type == Type::Available) pending_update_ = std::move(release); else pending_update_.reset();
    // The package goes even if the same release was found again, so it must be downloaded anew
    // after each successful check.
    package_.reset();
  }
  return answer_of(*outcome);
}

void UpdateState::send_progress(std::uint64_t received, std::optional<std::uint64_t> total) {
  if (!options_.emit_update) return;
  try {
    options_.emit_update(download_progress_json(received, total));
  } catch (...) {
    // A progress event that cannot be sent is dropped.
  }
}

Answer UpdateState::download(desktop::Log& log) {
  // The exchange returns the old value: true means a download or installation is under way. This
  // return comes before the BusyMark exists, so the other call keeps its mark.
  if (busy_.exchange(true)) return failure(app::AppError::UpdateInstall{});
  BusyMark mark(busy_);
  updater::Release release;
  {
    std::lock_guard lock(mutex_);
    // A package stays only while it belongs to the pending update.
    if (package_ && pending_update_ && package_->release == *pending_update_) return json_answer("null");
    package_.reset();
    if (!pending_update_) return failure(app::AppError::UpdateInstall{});
    // Copied, because the lock is released during the download and a check may replace the pending
    // update in that time.
    release = *pending_update_;
  }

  received_.store(0);
  {
    std::lock_guard lock(progress_mutex_);
    const auto now = std::chrono::steady_clock::now();
    // Dating the last event one interval back lets the first chunk be reported at once. If the
    // clock has not yet run for a whole interval, the current time is used and the first event
    // waits.
    last_event_ = now.time_since_epoch() >= kProgressInterval ? now - kProgressInterval : now;
  }
  const auto on_chunk = [this](std::size_t n, std::optional<std::uint64_t> total) {
    // fetch_add returns the value before the addition, so n is added again: 1000 bytes held and a
    // chunk of 500 give 1500.
    const std::uint64_t sum = received_.fetch_add(n) + n;
    std::lock_guard lock(progress_mutex_);
    const auto now = std::chrono::steady_clock::now();
    // A chunk that comes too early sends nothing but is already counted, so the next event carries
    // the full sum.
    if (now < last_event_ || now - last_event_ < kProgressInterval) return;
    last_event_ = std::chrono::steady_clock::now();
    send_progress(sum, total);
  };

  auto checker = component();
  auto bytes = checker ? checker->download(release, on_chunk) : Result<updater::Body, updater::Failure>(err(checker.error()));
  if (!bytes) {
    const app::AppError error = map_updater_failure(bytes.error());
    log_failure(log, "update download failed: ", error);
    return failure(error);
  }
  const std::uint64_t size = bytes->size();
  // Sent without regard to the interval, since the last chunk's event may have been held back;
  // equal numbers show the download as complete.
  send_progress(size, size);
  {
    std::lock_guard lock(mutex_);
    // Stored with the release it was fetched for. If a check has replaced the pending update
    // meanwhile, install finds that the two differ and refuses.
    package_ = Package{std::move(release), std::move(*bytes)};
  }
  log.write(LogLevel::Info, "update downloaded");
  return json_answer("null");
}

Answer UpdateState::install(desktop::Backend& backend, desktop::Log& log) {
  if (busy_.exchange(true)) return failure(app::AppError::UpdateInstall{});
  BusyMark mark(busy_);
  std::optional<updater::Release> release;
  std::optional<Package> package;
  {
    std::lock_guard lock(mutex_);
    // The release is copied but the package is taken out, so after a failed installation the
    // update is still pending and has to be downloaded again.
    release = pending_update_;
    package.swap(package_);
  }
  // A package downloaded for an update that is no longer the pending one is never installed.
  if (!release || !package || !(package->release == *release)) return failure(app::AppError::UpdateInstall{});

  {
    std::lock_guard lock(backend.mutex);
    // Pending edits are written before the installation, because a successful restart replaces
    // this process and what it holds in memory.
    if (backend.workspace.autosave) app::flush_autosave(*backend.workspace.autosave);
  }

  auto checker = component();
  // The view points into the local `package`, which keeps the bytes alive for the whole call
  // without holding the mutex.
  auto program = checker ? checker->install(*release, package->bytes.view())
                         : Result<std::string, updater::Failure>(err(checker.error()));
  if (!program) {
    const app::AppError error = map_updater_failure(program.error());
    log_failure(log, "update install failed: ", error);
    return failure(error);
  }
  log.write(LogLevel::Info, "update installed; restarting");
  bool restarted = false;
  try {
    // An unset restart function, a false result and an exception all count as a failed restart. By
    // then the installation itself has succeeded.
    restarted = options_.restart && options_.restart({*program});
  } catch (...) {
    restarted = false;
  }
  if (!restarted) {
    const app::AppError error = app::AppError::UpdateInstall{};
    log_failure(log, "update install failed: ", error);
    return failure(error);
  }
  // Leaves `busy` set, so no further download or installation can start once the restart has been
  // accepted.
  mark.keep();
  return json_answer("null");
}

// Produces the JSON that component() parses. updater_configured looks up "pubkey" and "endpoints"
// by name, so these spellings must agree with it.
model::json::Value updater_section(const UpdaterSettings& settings) {
  model::json::Array endpoints;
  for (const auto& e : settings.endpoints) endpoints.emplace_back(e);
  return model::json::Object{{"endpoints", std::move(endpoints)},
                             {"pubkey", settings.pubkey},
                             {"requireSignedVersion", settings.require_signed_version}};
}

std::unique_ptr<UpdateState> make_update_state(const AppContext& context, ShellHost& host) {
  UpdateOptions options;
  options.section = updater_section(context.updater);
  // The host is held by reference and must outlive the UpdateState.
  options.emit_update = [&host](const std::string& payload) { host.emit("update", payload); };
  // Returns only when the new program could not be started.
  options.restart = [](const std::vector<std::string>& argv) {
    (void)updater::exec_program(argv);
    return false;
  };
  return std::make_unique<UpdateState>(std::move(options));
}

}  // namespace marrowleaf::shell
