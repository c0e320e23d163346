/*
 * Implements Punycode's bootstring coding of one label. The encoder copies the ASCII code points
 * first and then emits a variable-length delta for each remaining code point in ascending order.
 * The decoder reverses this, inserting each decoded code point at the position carried in its
 * delta. Both re-tune the bias through adapt() after every code point, so the two sides must
 * update it in the same way.
 */
#include "core/url/punycode.hpp"

#include <cstdint>

namespace velquor::url {
namespace {

constexpr std::uint32_t base = 36;
constexpr std::uint32_t t_min = 1;
constexpr std::uint32_t t_max = 26;
constexpr std::uint32_t skew = 38;
constexpr std::uint32_t damp = 700;
constexpr std::uint32_t initial_bias = 72;
constexpr std::uint32_t initial_n = 0x80;

std::optional<std::uint32_t> digit_value(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
  return std::nullopt;
}

// Maps 0–25 to 'a'–'z' and 26–35 to '0'–'9'; callers keep d below 36.
char digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// Example: delta 1400, one point, first: 1400/700 = 2, plus 2/1 gives 4, which is not above 455,
// so k stays 0 and the result is 36*4/(4+38) = 3.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / damp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((base - t_min) * t_max) / 2) {
    delta /= base - t_min;
    k += base;
  }
  return k + (base - t_min + 1) * delta / (delta + skew);
}

}  // namespace

std::string punycode_encode(std::u32string_view label) {
  std::string out;
  for (const char32_t c : label) {
    if (c < 0x80) out.push_back(static_cast<char>(c));
  }
  const std::size_t basic = out.size();
  std::size_t handled = basic;
  // The delimiter is written only after at least one ASCII code point, so a label with no ASCII
  // has no '-'.
  if (basic > 0) out.push_back('-');
  std::uint32_t n = initial_n;
  std::uint32_t bias = initial_bias;
  std::uint64_t delta = 0;
  while (handled < label.size()) {
    std::uint32_t next = UINT32_MAX;
    for (const char32_t c : label) {
      if (c >= n && c < next) next = c;
    }
    // Moving n up to the next code point costs (next - n) steps at each of handled+1 insertion
    // positions; the 64-bit delta holds this product.
    delta += static_cast<std::uint64_t>(next - n) * (handled + 1);
    n = next;
    for (const char32_t c : label) {
      // Each smaller code point already placed moves the insertion position one step further.
      if (c < n) ++delta;
      if (c != n) continue;
      std::uint64_t q = delta;
      for (std::uint32_t k = base;; k += base) {
        // The digit threshold depends on the bias and is clamped to the range 1 to 26.
        const std::uint32_t t = k <= bias ? t_min : k >= bias + t_max ? t_max : k - bias;
        if (q < t) break;
        out.push_back(digit(static_cast<std::uint32_t>(t + (q - t) % (base - t))));
        q = (q - t) / (base - t);
      }
      out.push_back(digit(static_cast<std::uint32_t>(q)));
      // handled == basic holds only for the first non-ASCII code point, so the damping by 700
      // applies just once.
      bias = adapt(static_cast<std::uint32_t>(delta), static_cast<std::uint32_t>(handled + 1), handled == basic);
      delta = 0;
      ++handled;
    }
    // After a pass, n moves past the value just emitted, and delta counts that step.
    ++delta;
    ++n;
  }
  return out;
}

std::optional<std::u32string> punycode_decode(std::string_view encoded) {
  std::u32string out;
  // The last '-' separates the ASCII code points from the deltas; with no '-', all of the input is
  // deltas. Example: "bcher-kva" gives the ASCII "bcher" and the deltas "kva".
  const std::size_t delimiter = encoded.rfind('-');
  std::size_t at = 0;
  if (delimiter != std::string_view::npos) {
    for (const char c : encoded.substr(0, delimiter)) {
      if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
      out.push_back(static_cast<char32_t>(c));
    }
    at = delimiter + 1;
  }
  std::uint64_t n = initial_n;
  std::uint64_t i = 0;
  std::uint32_t bias = initial_bias;
  // Capping i and weight here keeps every product and sum in 64 bits: d is at most 35 and base - t
  // is at most 35.
  constexpr std::uint64_t too_big = 0x10FFFFull * 0x10000ull;
  while (at < encoded.size()) {
    const std::uint64_t old_i = i;
    std::uint64_t weight = 1;
    for (std::uint32_t k = base;; k += base) {
      // Input that ends in the middle of a number is invalid.
      if (at >= encoded.size()) return std::nullopt;
      const auto d = digit_value(encoded[at++]);
      if (!d) return std::nullopt;
      i += *d * weight;
      if (i > too_big) return std::nullopt;
      const std::uint32_t t = k <= bias ? t_min : k >= bias + t_max ? t_max : k - bias;
      if (*d < t) break;
      weight *= base - t;
      if (weight > too_big) return std::nullopt;
    }
    const std::uint64_t length = out.size() + 1;
    // i - old_i is this code point's delta; old_i is 0 only before the first insertion, because i
    // is at least 1 after each one.
    bias = adapt(static_cast<std::uint32_t>(i - old_i), static_cast<std::uint32_t>(length), old_i == 0);
    // i carries both values: i / length is how far n moves, and i % length is the insertion index
    // among length positions.
    n += i / length;
    i %= length;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

}  // namespace velquor::url
