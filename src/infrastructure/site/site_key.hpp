#pragma once
// The rule for a Velquor key text, checked before a key is stored, sent, or handed out of the
// credential store.

#include "core/result.hpp"
#include "core/secret_buffer.hpp"

namespace velquor::site {

inline constexpr std::size_t max_site_key_bytes = 4096;

// The key unchanged when it is 1 to 4096 bytes of UTF-8 without white space or control
// characters; otherwise INPUT_INVALID, the refused buffer wiped as it is released.
Result<SecretBuffer> validate_site_key(SecretBuffer key);

// The same rule on a text that stays with the caller.
bool follows_site_key_rules(std::string_view key);

}  // namespace velquor::site
