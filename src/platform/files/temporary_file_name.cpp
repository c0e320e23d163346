#include "platform/files/temporary_file_name.hpp"

#include <cstdint>

namespace velquor::files {

namespace {

constexpr std::string_view prefix = ".tmp";
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t random_length = 3;
constexpr std::size_t check_length = 3;

// FNV-1a over the target's name and the random part: not a secret, only a mark that another
// program's temporary name matches by chance once in 62^3.
std::string check_of(std::string_view target_name, std::string_view random_part) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&](unsigned char byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  };
  for (char c : target_name) mix(static_cast<unsigned char>(c));
  mix(0);
  for (char c : random_part) mix(static_cast<unsigned char>(c));
  std::string check;
  for (std::size_t i = 0; i < check_length; ++i) {
    check.push_back(alphabet[hash % alphabet.size()]);
    hash /= alphabet.size();
  }
  return check;
}

}  // namespace

bool temporary_file_name(const platform::RandomSource& random, std::string_view target_name, std::string& name) {
  std::string random_part;
  while (random_part.size() < random_length) {
    unsigned char byte = 0;
    if (!random.fill(&byte, 1)) return false;
    // 248 = 4 * 62: dropping the bytes above keeps every character equally likely.
    if (byte >= 248) continue;
    random_part.push_back(alphabet[byte % alphabet.size()]);
  }
  name = std::string(prefix) + random_part + check_of(target_name, random_part);
  return true;
}

bool is_temporary_file_name_of(std::string_view name, std::string_view target_name) {
  if (name.size() != prefix.size() + random_length + check_length || !name.starts_with(prefix)) return false;
  const std::string_view random_part = name.substr(prefix.size(), random_length);
  for (char c : random_part) {
    if (alphabet.find(c) == std::string_view::npos) return false;
  }
  return name.substr(prefix.size() + random_length) == check_of(target_name, random_part);
}

}  // namespace velquor::files
