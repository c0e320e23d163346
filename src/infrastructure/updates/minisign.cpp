/*
 * Parses minisign key and signature files and checks them with libsodium. Input may be plain text
 * or Base64 of that text. Key and signature lines decode to a two-byte algorithm tag, an
 * eight-byte key id and then the key or signature. verify_minisign first matches the key ids. It
 * then checks the Ed25519 signature over the message or its BLAKE2b digest, and last the global
 * signature over the signature plus the trusted comment.
 */
#include "infrastructure/updates/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace velquor::updates {
namespace {

// The longest text taken as a key or a signature; real ones are a few hundred bytes.
constexpr std::size_t text_limit = 4096;

bool sodium_ready() {
  // A function-local static is initialized once, even with several threads, so sodium_init runs on
  // the first call only and its outcome is reused.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.empty() || text.size() > text_limit) return std::nullopt;
  // Decoded Base64 is never longer than its text, so text.size() bytes are enough; the buffer is
  // shrunk to the real length below.
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  // For "  ab " first is 2 and last is 3, giving "ab".
  return text.substr(first, last - first + 1);
}

// The lines of a key or signature file, each without its line end.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A trailing newline leaves text empty, so no empty last line is added; a "\r" before each
  // newline is dropped.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A file's text, either as given or decoded from Base64 when that is what it is.
std::string file_text(std::string_view text) {
  text = trim(text);
  if (starts_with(text, "untrusted comment:")) return std::string(text);
  // Base64 is accepted only when it decodes to a file with the comment header. Otherwise the
  // trimmed text is used as it is, so a bare key line passes through unchanged.
  if (auto decoded = base64_decode(text); decoded && starts_with(*decoded, "untrusted comment:")) return *decoded;
  return std::string(text);
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& into, std::string_view from) {
  std::copy_n(reinterpret_cast<const std::uint8_t*>(from.data()), N, into.begin());
}

bool verify_detached(const std::array<std::uint8_t, 64>& signature, std::string_view message,
                     const std::array<std::uint8_t, 32>& key) {
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.data()) == 0;
}

}  // namespace

UpdateResult<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  if (!sodium_ready()) return update_failure("libsodium could not start");
  const std::string whole = file_text(text);
  std::string_view line = whole;
  if (starts_with(line, "untrusted comment:")) {
    const auto lines = lines_of(line);
    if (lines.size() < 2) return update_failure("public key file without a key line");
    line = trim(lines[1]);
  }
  const auto bytes = base64_decode(line);
  // 42 bytes is the two-byte "Ed" tag, the eight-byte key id at offset 2 and the 32-byte key at
  // offset 10.
  if (!bytes || bytes->size() != 42 || bytes->substr(0, 2) != "Ed") return update_failure("not a minisign public key");
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

UpdateResult<MinisignSignature> parse_minisign_signature(std::string_view text) {
  if (!sodium_ready()) return update_failure("libsodium could not start");
  const std::string whole = file_text(text);
  const auto lines = lines_of(whole);
  // The four lines are, in order, the untrusted comment, the signature line, the trusted comment
  // and the global signature.
  if (lines.size() < 4 || !starts_with(lines[0], "untrusted comment:")) return update_failure("not a signature file");
  constexpr std::string_view trusted_prefix = "trusted comment: ";
  if (!starts_with(lines[2], trusted_prefix)) return update_failure("signature without a trusted comment");

  const auto signature_bytes = base64_decode(trim(lines[1]));
  // 74 bytes is the two-byte algorithm tag, the eight-byte key id and the 64-byte signature.
  if (!signature_bytes || signature_bytes->size() != 74) return update_failure("signature line of the wrong size");
  MinisignSignature signature;
  const std::string_view algorithm = std::string_view(*signature_bytes).substr(0, 2);
  if (algorithm == "Ed") {
    signature.algorithm = SignatureAlgorithm::ed25519;
  } else if (algorithm == "ED") {
    signature.algorithm = SignatureAlgorithm::prehashed;
  } else {
    return update_failure("unknown signature algorithm");
  }
  copy_bytes(signature.key_id, std::string_view(*signature_bytes).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(*signature_bytes).substr(10, 64));
  // Only the text after the prefix is kept, and that text is what the global signature covers.
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));

  const auto global = base64_decode(trim(lines[3]));
  if (!global || global->size() != 64) return update_failure("global signature of the wrong size");
  copy_bytes(signature.global_signature, *global);
  return signature;
}

UpdateResult<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                   std::string_view message) {
  if (!sodium_ready()) return update_failure("libsodium could not start");
  if (signature.key_id != key.key_id) return update_failure("signed with another key");

  bool valid = false;
  if (signature.algorithm == SignatureAlgorithm::prehashed) {
    // The pre-hashed form signs the unkeyed BLAKE2b digest of the message at its largest output
    // size, 64 bytes.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), nullptr, 0);
    valid = verify_detached(signature.signature,
                            std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), key.key);
  } else {
    valid = verify_detached(signature.signature, message, key.key);
  }
  if (!valid) return update_failure("signature does not match the file");

  // The 64 signature bytes are followed directly by the trusted comment, with nothing between
  // them.
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global_message += signature.trusted_comment;
  if (!verify_detached(signature.global_signature, global_message, key.key)) {
    return update_failure("trusted comment does not match its signature");
  }
  return {};
}

}  // namespace velquor::updates
