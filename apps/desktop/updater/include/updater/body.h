// The bytes of a received body, grown in place (realloc moves large blocks by remapping, not
// copying), so that a package of hundreds of megabytes is written to memory once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marrowleaf::desktop::updater {

class Body {
 public:
  Body() = default;
  explicit Body(std::string_view bytes);
  ~Body();
  Body(Body&& other) noexcept;
  Body& operator=(Body&& other) noexcept;
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;

  // False when the memory ran out (the body is then unchanged).
  bool append(const char* data, std::size_t size);
  std::string_view view() const { return {data_ == nullptr ? "" : data_, size_}; }
  std::size_t size() const { return size_; }
  bool operator==(std::string_view bytes) const { return view() == bytes; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace marrowleaf::desktop::updater
