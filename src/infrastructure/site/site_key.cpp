/*
 * Checks a key text for length and characters; validate_site_key applies the same check to an
 * owned SecretBuffer and hands it back unchanged on success.
 */
#include "infrastructure/site/site_key.hpp"

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "infrastructure/site/site_errors.hpp"

namespace velquor::site {

bool follows_site_key_rules(std::string_view key) {
  if (key.empty() || key.size() > max_site_key_bytes) return false;
  return text::for_each_scalar(key, [](const text::DecodedScalar& decoded, std::size_t) {
    if (!decoded.valid) return false;
    const char32_t c = decoded.scalar;
    // Space and everything below it are refused outright, in addition to the Unicode control and
    // white-space tests.
    return c > 0x20 && !text::is_control_character(c) && !text::is_unicode_white_space(c);
  });
}

Result<SecretBuffer> validate_site_key(SecretBuffer key) {
  if (!follows_site_key_rules(key.view())) return fail(key_rule_broken());  // `key` is wiped as it goes
  return key;
}

}  // namespace velquor::site
