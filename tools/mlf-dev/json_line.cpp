// JSON lines of the service-layer commands.
#include "json_line.h"

#include <iostream>
#include <mutex>

#include "command.h"

namespace marrowleaf::dev {

namespace {

std::string line_of(const std::function<void(model::json::Writer&)>& write) {
  model::json::StringSink sink;
  {
    model::json::Writer w(sink, false);
    write(w);
  }
  return sink.take();
}

}  // namespace

void print_json_line(const std::function<void(model::json::Writer&)>& write) { print_text_line(line_of(write)); }

void print_text_line(const std::string& text) {
  static std::mutex lock;  // background threads print their reports too
  std::lock_guard guard(lock);
  std::cout << text << std::endl;  // flushed: a killed run still shows what it did
}

void write_error_object(model::json::Writer& w, std::string_view code, std::string_view message) {
  w.begin_object();
  w.key("code");
  w.string(code);
  w.key("message");
  w.string(message);
  w.end_object();
}

int fail_app(const app::AppError& error) {
  std::cerr << line_of([&](model::json::Writer& w) {
    write_error_object(w, app::error_code_wire(error.code()), error.message());
  }) << "\n";
  return kFailed;
}

}  // namespace marrowleaf::dev
