// Received bytes in one block of memory that grows by doubling.
#include "updater/body.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace marrowleaf::desktop::updater {

// Keeps received bytes in one malloc-family block that a Body alone owns: append grows it, moves
// hand it over and leave the source empty, and the destructor frees it.
Body::Body(std::string_view bytes) {
  if (!append(bytes.data(), bytes.size())) std::abort();
}

Body::~Body() { std::free(data_); }

Body::Body(Body&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Body& Body::operator=(Body&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool Body::append(const char* data, std::size_t size) {
  if (size == 0) return true;
  if (size > capacity_ - size_) {
    // With 60000 bytes held in 65536, appending 10000 finds 5536 free, so the capacity doubles
    // once to 131072.
    std::size_t capacity = capacity_ == 0 ? 65536 : capacity_;
    while (capacity - size_ < size) {
      if (capacity > SIZE_MAX / 2) return false;
      capacity *= 2;
    }
    void* grown = std::realloc(data_, capacity);
    // A failed realloc leaves the old block valid, so data_ and capacity_ change only after this
    // check.
    if (grown == nullptr) return false;
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, data, size);
  size_ += size;
  return true;
}

}  // namespace marrowleaf::desktop::updater
