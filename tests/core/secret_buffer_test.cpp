#include "core/secret_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <type_traits>
#include <vector>

namespace velquor {
namespace {

// Records, at the moment storage is handed back, whether every byte of it was zero. Reading the
// storage there is defined: it is still allocated until the allocator frees it.
struct ReturnLog {
  struct Entry {
    std::size_t size;
    bool all_zero;
  };
  static inline std::vector<Entry> entries;
  static inline std::size_t live = 0;
};

template <typename T>
struct WatchingAllocator {
  using value_type = T;
  WatchingAllocator() = default;
  template <typename U>
  WatchingAllocator(const WatchingAllocator<U>&) {}

  T* allocate(std::size_t n) {
    ++ReturnLog::live;
    T* p = std::allocator<T>().allocate(n);
    std::fill_n(reinterpret_cast<unsigned char*>(p), n * sizeof(T), 0xAA);  // garbage, not zero
    return p;
  }
  void deallocate(T* p, std::size_t n) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    ReturnLog::entries.push_back({n * sizeof(T), std::all_of(bytes, bytes + n * sizeof(T), [](unsigned char b) { return b == 0; })});
    --ReturnLog::live;
    std::allocator<T>().deallocate(p, n);
  }
  bool operator==(const WatchingAllocator&) const = default;
};

using WatchedBuffer = BasicSecretBuffer<WatchingAllocator<char>>;
using WatchedString = std::basic_string<char, std::char_traits<char>, WatchingAllocator<char>>;

class SecretBufferTest : public testing::Test {
 protected:
  void SetUp() override { ReturnLog::entries.clear(); }
  void TearDown() override { EXPECT_EQ(ReturnLog::live, 0u); }

  static void expect_every_return_wiped() {
    for (const auto& entry : ReturnLog::entries) EXPECT_TRUE(entry.all_zero) << "storage of " << entry.size << " bytes";
  }
};

TEST_F(SecretBufferTest, DestructionWipesTheWholeCapacity) {
  {
    WatchedBuffer buffer;
    buffer.reserve(64);
    buffer.append("sk-secret");  // 9 bytes used; the other 55 hold 0xAA from the allocator
    EXPECT_EQ(buffer.view(), "sk-secret");
    EXPECT_EQ(buffer.capacity(), 64u);
  }
  ASSERT_EQ(ReturnLog::entries.size(), 1u);
  EXPECT_EQ(ReturnLog::entries[0].size, 64u);
  expect_every_return_wiped();
}

TEST_F(SecretBufferTest, GrowthWipesEveryOldStorage) {
  {
    WatchedBuffer buffer;
    std::string expected;
    for (int i = 0; i < 200; ++i) {
      buffer.append("0123456789");
      expected += "0123456789";
    }
    EXPECT_EQ(buffer.view(), expected);
    EXPECT_EQ(buffer.size(), 2000u);
    EXPECT_GT(ReturnLog::entries.size(), 3u);  // several reallocations happened
  }
  expect_every_return_wiped();
}

TEST_F(SecretBufferTest, ClearZeroesTheStorageItKeeps) {
  WatchedBuffer buffer(std::string_view("sk-0123456789"));
  const char* storage = buffer.data();
  const std::size_t capacity = buffer.capacity();
  buffer.clear();
  EXPECT_TRUE(buffer.empty());
  // clear() keeps the allocation, so the bytes behind the captured pointer are still ours.
  ASSERT_EQ(buffer.data(), storage);
  ASSERT_EQ(buffer.capacity(), capacity);
  EXPECT_TRUE(std::all_of(storage, storage + capacity, [](char c) { return c == 0; }));
  buffer.append("next");
  EXPECT_EQ(buffer.view(), "next");
  EXPECT_TRUE(ReturnLog::entries.empty());
}

TEST_F(SecretBufferTest, MoveTransfersOwnershipAndAssignmentWipesTheOld) {
  {
    WatchedBuffer first(std::string_view("first-secret"));
    const char* storage = first.data();
    WatchedBuffer second(std::move(first));
    EXPECT_EQ(second.data(), storage);
    EXPECT_EQ(second.view(), "first-secret");
    EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): moved-from state is specified
    EXPECT_EQ(first.data(), nullptr);

    WatchedBuffer third(std::string_view("third-secret"));
    third = std::move(second);
    EXPECT_EQ(third.view(), "first-secret");
    ASSERT_EQ(ReturnLog::entries.size(), 1u);  // the storage "third-secret" lived in
  }
  EXPECT_EQ(ReturnLog::entries.size(), 2u);
  expect_every_return_wiped();
}

TEST_F(SecretBufferTest, TakeWipesTheSourceString) {
  {
    WatchedString source(100, 'k');  // beyond the small-string buffer, so it is heap storage
    source.resize(40);                 // 60 spare bytes still hold key bytes
    WatchedBuffer buffer = WatchedBuffer::take(source);
    EXPECT_EQ(buffer.view(), std::string(40, 'k'));
    EXPECT_TRUE(source.empty());
  }
  expect_every_return_wiped();  // the string's storage and the buffer's
  EXPECT_EQ(ReturnLog::entries.size(), 2u);
}

TEST_F(SecretBufferTest, CleanseZeroesAStringsSpareCapacityToo) {
  {
    WatchedString text(300, 'x');
    text.resize(3);
    const std::size_t capacity = text.capacity();
    cleanse(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.capacity(), capacity);  // nothing was reallocated (and so freed un-wiped)
  }
  ASSERT_EQ(ReturnLog::entries.size(), 1u);
  expect_every_return_wiped();
}

template <typename T>
concept Streamable = requires(std::ostream& out, const T& value) { out << value; };

TEST(SecretBufferType, IsMoveOnly) {
  static_assert(!std::is_copy_constructible_v<SecretBuffer>);
  static_assert(!std::is_copy_assignable_v<SecretBuffer>);
  static_assert(std::is_nothrow_move_constructible_v<SecretBuffer>);
  static_assert(std::is_nothrow_move_assignable_v<SecretBuffer>);
  static_assert(!Streamable<SecretBuffer>);
  SecretBuffer buffer = SecretBuffer::take(std::string("abc"));
  EXPECT_EQ(buffer.view(), "abc");
}

}  // namespace
}  // namespace velquor
