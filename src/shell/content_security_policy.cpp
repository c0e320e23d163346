/*
 * Builds the served policy by splicing extra script sources in right after "script-src 'self'" in
 * the base policy, and makes the random nonce that may be one of them.
 */
#include "shell/content_security_policy.hpp"

#include <openssl/evp.h>

#include <array>

namespace velquor::shell {

std::string served_content_security_policy(std::string_view script_hash_source, std::string_view nonce) {
  constexpr std::string_view directive = "script-src 'self'";
  std::string policy(base_content_security_policy);
  const auto at = policy.find(directive);
  std::string sources;
  if (!script_hash_source.empty()) {
    sources += ' ';
    sources += script_hash_source;
  }
  if (!nonce.empty()) {
    sources += " 'nonce-";
    sources += nonce;
    sources += '\'';
  }
  // With hash source H and nonce N, "script-src 'self';" becomes "script-src 'self' H 'nonce-N';";
  // with both empty the policy is the base one unchanged.
  policy.insert(at + directive.size(), sources);
  return policy;
}

std::string new_policy_nonce(const platform::RandomSource& random) {
  std::array<unsigned char, 16> bytes{};
  // An empty nonce on failure is what makes served_content_security_policy leave the nonce source
  // out.
  if (!random.fill(bytes.data(), bytes.size())) return {};
  std::array<unsigned char, 25> text{};  // 4 * ceil(16 / 3) + the terminating zero
  const int length = EVP_EncodeBlock(text.data(), bytes.data(), static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(length));
}

}  // namespace velquor::shell
