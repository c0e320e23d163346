#pragma once
// The display form of a secret (an API key): a few characters of each end around bullets, never
// enough to use. Shown on profile cards and stored beside the site key instead of the key.

#include <string>
#include <string_view>

namespace velquor {

// Counts Unicode scalar values, not bytes: up to 7 give "••••"; 8 to 11 give the first 2, six
// bullets and the last 2; 12 or more the first 6, six bullets and the last 4. The result is
// always valid UTF-8 (an invalid byte sequence shows as U+FFFD and counts as one character).
std::string mask_secret(std::string_view secret);

}  // namespace velquor
