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

void print_json_line(const std::function<void(model::json::Writer&)>& write) {
  static std::mutex lock;  // background threads print their reports too
  const std::string text = line_of(write);
  std::lock_guard guard(lock);
  std::cout << text << std::endl;  // flushed: a killed run still shows what it did
}

int fail_app(const app::AppError& error) {
  std::cerr << line_of([&](model::json::Writer& w) {
    w.begin_object();
    w.key("code");
    w.string(app::error_code_wire(error.code()));
    w.key("message");
    w.string(error.message());
    w.end_object();
  }) << "\n";
  return kFailed;
}

}  // namespace marrowleaf::dev
