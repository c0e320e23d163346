#include "core/mask_secret.hpp"

#include "core/text/utf8.hpp"

namespace velquor {

namespace {
constexpr std::string_view four_bullets = "\u2022\u2022\u2022\u2022";
constexpr std::string_view six_bullets = "\u2022\u2022\u2022\u2022\u2022\u2022";
}  // namespace

std::string mask_secret(std::string_view secret) {
  const std::size_t n = text::scalar_count(secret);
  if (n <= 7) return std::string(four_bullets);
  const std::size_t head = n >= 12 ? 6 : 2;
  const std::size_t tail = n >= 12 ? 4 : 2;
  // Work on views of the secret: the only bytes copied are the ones that are shown anyway.
  std::string out;
  text::append_valid_utf8(out, text::prefix_scalars(secret, head));
  out += six_bullets;
  text::append_valid_utf8(out, text::suffix_scalars(secret, tail));
  return out;
}

}  // namespace velquor
