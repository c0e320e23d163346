/*
 * Fingerprints a stored record together with its agent's target files as one SHA-256 hex string.
 * It then compares a caller's expected fingerprint with one freshly computed.
 */
#include "infrastructure/profile_store/profile_revision.hpp"

#include <array>

#include "core/text/utf8.hpp"
#include "core/sha256_hex.hpp"

namespace velquor::profile_store {

std::string compute_revision(const Stored& record, const std::vector<RawFile>& files) {
  Sha256 digest;
  std::array<char, 8> generation{};
  for (std::size_t i = 0; i < generation.size(); ++i) {
    // The generation is written little-endian at a fixed width. For example, 0x0102 gives the
    // bytes 02 01 00 00 00 00 00 00.
    generation[i] = static_cast<char>((record.generation >> (8 * i)) & 0xFF);
  }
  digest.update(std::string_view(generation.data(), generation.size()));
  digest.update(sha256_hex(record.key));
  digest.update(record.model);
  for (const RawFile& file : files) {
    digest.update(text::make_valid_utf8(file.path));
    if (file.text) {
      // The marker byte tells a file that exists but is empty from a file that does not exist.
      digest.update(std::string_view("\x01", 1));
      digest.update(sha256_hex(*file.text));
    } else {
      digest.update(std::string_view("\x00", 1));
    }
  }
  return digest.finish_hex();
}

Status check_revision(const Stored& record, const std::vector<RawFile>& files, std::string_view expected) {
  if (compute_revision(record, files) == expected) return {};
  return fail("PROFILE_CONFLICT", "本地配置或卡片已变化，请刷新后重新操作。未覆盖新的改动。", true);
}

}  // namespace velquor::profile_store
