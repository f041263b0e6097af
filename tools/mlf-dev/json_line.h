// Output of the service-layer commands: one compact JSON line per answer on stdout (safe to call
// from several threads), and the service error as {"code", "message"} on one line of stderr.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app_api/error.h"
#include "model/json_text.h"

namespace marrowleaf::dev {

// Writes what `write` produces as one line, flushed at once.
void print_json_line(const std::function<void(model::json::Writer&)>& write);
// The same for text written already.
void print_text_line(const std::string& text);

// The error object {"code", "message"}.
void write_error_object(model::json::Writer& w, std::string_view code, std::string_view message);

// Prints the error object on stderr and returns kFailed.
int fail_app(const app::AppError& error);

}  // namespace marrowleaf::dev
