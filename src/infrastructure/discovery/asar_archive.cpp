/*
 * Reads the version from an Electron asar archive's package.json without unpacking it. It reads a
 * 16-byte head, then the JSON header that the head sizes, then the size and offset of the
 * package.json entry, then exactly those bytes. Each size and offset is checked against its limit,
 * against 64-bit overflow and against the archive's length before anything is read. Any failure
 * gives nothing.
 */
#include "infrastructure/discovery/asar_archive.hpp"

#include "core/json/reader.hpp"
#include "core/semver.hpp"

namespace velquor::discovery {

namespace {

std::uint32_t u32_at(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  // Little-endian, whatever the byte order of the host.
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  return value;
}

std::optional<std::uint64_t> parse_u64(std::string_view text, bool allow_plus) {
  if (allow_plus && !text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Stops before value * 10 + digit would pass UINT64_MAX. Example: with value
    // 1844674407370955161 and digit 6, (UINT64_MAX - 6) / 10 is 1844674407370955160, so the text
    // is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::string> read_exact(files::File& file, std::uint64_t offset, std::uint64_t count) {
  std::string bytes(static_cast<std::size_t>(count), '\0');
  auto got = file.read_at(offset, bytes.data(), bytes.size());
  // A short read, such as one that runs past the end of the file, counts as failure.
  if (!got || *got != count) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::string> asar_package_version(const files::FileSystem& fs, std::string_view archive,
                                                std::string_view expected_name) {
  auto opened = fs.open(files::path_from_utf8(archive), files::Access::read);
  if (!opened) return std::nullopt;
  files::File& file = **opened;

  const auto head = read_exact(file, 0, 16);
  if (!head) return std::nullopt;
  const std::uint64_t header_size = u32_at(*head, 4);
  const std::uint64_t text_length = u32_at(*head, 12);
  // The JSON text must stay below asar_header_limit before anything that large is allocated, and
  // must fit within the header size less 8 bytes.
  if (text_length > asar_header_limit || text_length + 8 > header_size) return std::nullopt;

  const auto header_text = read_exact(file, 16, text_length);
  if (!header_text) return std::nullopt;
  const auto header = json::read(*header_text);
  if (!header) return std::nullopt;
  const json::Value* files = header->find("files");
  const json::Value* entry = files ? files->find("package.json") : nullptr;
  // An entry marked unpacked is refused, since its bytes are not stored inside this archive.
  if (entry == nullptr || !entry->is_object() || entry->find("unpacked") != nullptr) return std::nullopt;
  const json::Value* size_value = entry->find("size");
  const json::Value* offset_value = entry->find("offset");
  if (size_value == nullptr || !size_value->is_number() || offset_value == nullptr || !offset_value->is_string()) {
    return std::nullopt;
  }
  const auto size = parse_u64(size_value->number_text(), false);
  // size must be a JSON number, while offset is a string of digits; a leading + is allowed only in
  // offset.
  const auto offset = parse_u64(offset_value->as_string(), true);
  if (!size || !offset || *size > asar_package_json_limit) return std::nullopt;

  // The entry lies at 8 + S + offset; both sums must stay within 64 bits and inside the archive.
  const std::uint64_t base = 8 + header_size;
  if (*offset > UINT64_MAX - base) return std::nullopt;
  const std::uint64_t start = base + *offset;
  if (*size > UINT64_MAX - start) return std::nullopt;
  const auto archive_info = file.info();
  if (!archive_info || archive_info->size < start + *size) return std::nullopt;

  const auto package_text = read_exact(file, start, *size);
  if (!package_text) return std::nullopt;
  const auto package = json::read(*package_text);
  if (!package) return std::nullopt;
  const json::Value* name = package->find("name");
  const json::Value* version = package->find("version");
  // The package's name must equal expected_name and its version must be a semantic version;
  // otherwise the result is nothing.
  if (name == nullptr || !name->is_string() || name->as_string() != expected_name) return std::nullopt;
  if (version == nullptr || !version->is_string() || !is_semantic_version(version->as_string())) return std::nullopt;
  return version->as_string();
}

}  // namespace velquor::discovery
