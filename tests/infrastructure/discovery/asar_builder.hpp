#pragma once
// Electron application archives made byte by byte, as the asar tool lays them out: a 16-byte
// prefix (4, header size S, payload size, header text length N), the header JSON padded to 4
// bytes, then the file data from 8 + S.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquor::testing {

inline void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct AsarLayout {
  std::string header;                  // the header JSON text
  std::string data;                    // everything after the header block
  std::optional<std::uint32_t> header_size;  // S, when not the natural one
};

inline std::string make_asar(const AsarLayout& layout) {
  const auto n = static_cast<std::uint32_t>(layout.header.size());
  const std::uint32_t padded = (n + 3) / 4 * 4;
  const std::uint32_t s = layout.header_size.value_or(padded + 8);
  std::string out;
  put_u32(out, 4);
  put_u32(out, s);
  put_u32(out, s - 4);
  put_u32(out, n);
  out += layout.header;
  out.resize(8 + s, '\0');
  out += layout.data;
  return out;
}

// An archive whose top-level package.json holds `package_json` (at `prefix_bytes` into the data).
inline std::string asar_with_package(std::string_view package_json, std::string_view extra_entry_members = "",
                                     std::size_t prefix_bytes = 0) {
  std::string header = R"({"files":{"main.js":{"size":2,"offset":"0"},"package.json":{"size":)" +
                       std::to_string(package_json.size()) + R"(,"offset":")" + std::to_string(prefix_bytes) + "\"" +
                       std::string(extra_entry_members) + "}}}";
  return make_asar({header, std::string(prefix_bytes, 'x') + std::string(package_json), std::nullopt});
}

}  // namespace velquor::testing
