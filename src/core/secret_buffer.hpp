#pragma once
// SecretBuffer owns the bytes of a secret (an API key). It is move-only, has no stream output, and
// overwrites every byte it ever allocated with zeros before it gives the memory back: on
// destruction, on clear(), and on growth (new storage is allocated, the bytes copied, the old
// storage wiped, then freed). A std::string that held a secret is wiped with cleanse().
//
// The allocator parameter exists so that tests can watch the storage being returned; the
// application uses SecretBuffer (std::allocator).

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace velquor {

// Overwrites the bytes with zeros in a way the compiler may not elide (OPENSSL_cleanse;
// SecureZeroMemory on Windows).
void cleanse_bytes(void* data, std::size_t size);

// Zeroes a string's whole capacity (its spare bytes too) and leaves it empty. The allocation is
// kept, so nothing is freed un-wiped; the string may be reused or destroyed afterwards.
template <typename Allocator>
void cleanse(std::basic_string<char, std::char_traits<char>, Allocator>& text) {
  // Growing to the capacity never reallocates and makes every byte part of the string, so the
  // whole buffer can be written without touching storage the string does not own.
  text.resize(text.capacity());
  cleanse_bytes(text.data(), text.size());
  text.clear();
}

template <typename Allocator = std::allocator<char>>
class BasicSecretBuffer {
 public:
  BasicSecretBuffer() = default;
  explicit BasicSecretBuffer(std::string_view bytes) { append(bytes); }

  // Copies the text into a new buffer and wipes the source.
  template <typename StringAllocator>
  static BasicSecretBuffer take(std::basic_string<char, std::char_traits<char>, StringAllocator>& source) {
    BasicSecretBuffer buffer(source);
    cleanse(source);
    return buffer;
  }
  template <typename StringAllocator>
  static BasicSecretBuffer take(std::basic_string<char, std::char_traits<char>, StringAllocator>&& source) {
    return take(source);
  }

  BasicSecretBuffer(const BasicSecretBuffer&) = delete;
  BasicSecretBuffer& operator=(const BasicSecretBuffer&) = delete;

  BasicSecretBuffer(BasicSecretBuffer&& other) noexcept
      : allocator_(std::move(other.allocator_)),
        data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}

  BasicSecretBuffer& operator=(BasicSecretBuffer&& other) noexcept {
    if (this != &other) {
      release();
      allocator_ = std::move(other.allocator_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }

  ~BasicSecretBuffer() { release(); }

  std::string_view view() const { return {data_, size_}; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }

  void append(std::string_view bytes) {
    if (bytes.empty()) return;
    reserve(size_ + bytes.size());
    std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }

  void reserve(std::size_t wanted) {
    if (wanted <= capacity_) return;
    std::size_t grown = capacity_ < 16 ? 16 : capacity_ * 2;
    if (grown < wanted) grown = wanted;
    char* fresh = std::allocator_traits<Allocator>::allocate(allocator_, grown);
    if (size_ != 0) std::memcpy(fresh, data_, size_);
    release();  // wipes and frees the old storage; size_ is restored below
    data_ = fresh;
    capacity_ = grown;
  }

  // Wipes the whole capacity and empties the buffer; the storage is kept for reuse.
  void clear() {
    if (data_ != nullptr) cleanse_bytes(data_, capacity_);
    size_ = 0;
  }

 private:
  // Wipes and frees the storage. Keeps size_ so that reserve() can carry it over.
  void release() {
    if (data_ == nullptr) return;
    cleanse_bytes(data_, capacity_);
    std::allocator_traits<Allocator>::deallocate(allocator_, data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
  }

  [[no_unique_address]] Allocator allocator_{};
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

using SecretBuffer = BasicSecretBuffer<>;
extern template class BasicSecretBuffer<std::allocator<char>>;

}  // namespace velquor
