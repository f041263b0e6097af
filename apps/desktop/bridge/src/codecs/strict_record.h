// Records of command arguments that refuse keys they do not know (edit operations, settings
// changes, preferences): the key first in byte order decides, then missing fields in order.
#pragma once

#include <bitset>
#include <span>
#include <string>
#include <string_view>

#include "model/read.h"

namespace marrowleaf::desktop {

// "unknown field `k`, expected `a`", "… `a` or `b`", "… one of `a`, `b`, `c`"
template <typename T>
std::string unknown_field(std::string_view key, std::span<const model::FieldSpec<T>> fields) {
  std::string out = "unknown field `";
  out += key;
  out += "`, expected ";
  if (fields.size() > 2) out += "one of ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += fields.size() == 2 ? " or " : ", ";
    out += '`';
    out += fields[i].key;
    out += '`';
  }
  return out;
}

template <typename T>
model::ReadStatus read_strict_object(const model::json::Object& object, T& out,
                                     std::span<const model::FieldSpec<T>> fields, model::ReadMode mode,
                                     std::string_view skip = {}) {
  std::bitset<32> seen;
  for (const auto& [key, value] : object) {
    if (!skip.empty() && key == skip) continue;
    std::size_t i = 0;
    while (i < fields.size() && fields[i].key != key) ++i;
    if (i == fields.size()) return model::read_failure(unknown_field(key, fields));
    seen.set(i);
    if (auto status = fields[i].read(value, out, mode); !status) return status;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen.test(i)) return model::read_failure(model::missing_field(fields[i].key));
  }
  return ok_unit();
}

}  // namespace marrowleaf::desktop
