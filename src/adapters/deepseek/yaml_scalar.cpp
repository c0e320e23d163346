/*
 * Turns the text of a YAML scalar into a json::Value under the core schema. plain_scalar_value
 * tries null, then boolean, then integer, then float, and falls back to the text itself.
 * resolved_scalar_value does the same for a scalar with an explicit tag, where the tag picks the
 * one test that applies. Integers are kept as decimal text rather than as binary numbers, so their
 * size has no limit except the digit cap on hexadecimal and octal. Floats go through a double and
 * are written back as their shortest text.
 */
#include "adapters/deepseek/yaml_scalar.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "adapters/toml/toml_reader.hpp"

namespace velquor::adapters::yaml {
namespace {

// Hexadecimal and octal integers longer than this are refused rather than converted (the
// conversion is quadratic); no configuration holds one.
constexpr std::size_t max_radix_digits = 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An empty text is refused, so "0x" with no digits, or a lone "-", is not read as a number.
bool all_of(std::string_view text, bool (*accept)(char)) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!accept(c)) return false;
  }
  return true;
}

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Clearing the case bit maps 'A'..'F' onto 'a'..'f'. Octal digits are also decimal digits, so this
// serves radix 8 too.
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// "007" gives "7", and "000" gives "0" rather than an empty string.
std::string without_leading_zeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

// Digits of another radix as decimal text: little-endian base 10^9 limbs.
std::optional<std::string> radix_to_decimal(std::string_view digits, int radix) {
  if (digits.size() > max_radix_digits) return std::nullopt;
  // Each digit multiplies the whole number by the radix and adds the digit, carrying through the
  // limbs from the least significant one. For "ff" in radix 16, the limbs go {15} and then
  // {15*16+15} = {255}, which prints as "255".
  std::vector<std::uint32_t> limbs{0};
  for (char c : digits) {
    std::uint64_t carry = static_cast<std::uint64_t>(hex_value(c));
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t next = static_cast<std::uint64_t>(limb) * static_cast<std::uint64_t>(radix) + carry;
      limb = static_cast<std::uint32_t>(next % 1000000000u);
      carry = next / 1000000000u;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  // A limb is pushed only for a nonzero carry, so the last limb is never a leading zero unless it
  // is the only one. Every lower limb is padded to nine digits: limbs {5, 1} print as
  // "1000000005".
  std::string out = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

// The 0o and 0x prefixes are lowercase only and take no sign, so "-0x10" falls through to the
// decimal test, fails it, and is not an integer. A decimal "-0" comes out as "0", and "+007" as
// "7".
std::optional<json::Value> core_int(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && text[1] == 'o' && all_of(text.substr(2), is_octal_digit)) {
    auto decimal = radix_to_decimal(text.substr(2), 8);
    if (!decimal) return std::nullopt;
    return json::Value::number(std::move(*decimal));
  }
  if (text.size() > 2 && text[0] == '0' && text[1] == 'x' && all_of(text.substr(2), is_hex_digit)) {
    auto decimal = radix_to_decimal(text.substr(2), 16);
    if (!decimal) return std::nullopt;
    return json::Value::number(std::move(*decimal));
  }
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (!all_of(digits, is_digit)) return std::nullopt;
  std::string decimal = without_leading_zeros(digits);
  if (negative && decimal != "0") decimal.insert(0, "-");
  return json::Value::number(std::move(decimal));
}

// Accepts "1.", ".5" and "1e5". Refuses ".", "1e", "e5" and anything with text left over after the
// exponent.
bool matches_core_float(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  std::size_t integer_digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++integer_digits;
  std::size_t fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++fraction_digits;
    if (integer_digits == 0 && fraction_digits == 0) return false;
  } else if (integer_digits == 0) {
    return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

// A text of the core float form as a double; one too large for a double is infinite, one too small
// rounds to zero.
double core_float_value(std::string_view text) {
  // The sign is handled here and the digits are converted without it, because from_chars does not
  // accept a leading '+'.
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Decimal position of the first significant digit decides which way it went.
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view digits = text.substr(e + 1);
      const bool negative_exponent = !digits.empty() && digits[0] == '-';
      if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
      // The cap keeps exponent*10 within a long long. An exponent that large already decides the
      // direction on its own.
      for (char c : digits) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1000000000LL);
      if (negative_exponent) exponent = -exponent;
    }
    const std::size_t point = mantissa.find('.');
    const std::size_t integer_length = point == std::string_view::npos ? mantissa.size() : point;
    const std::size_t first = mantissa.find_first_of("123456789");
    long long magnitude = exponent;
    if (first != std::string_view::npos) {
      // For "0.001e-400" the mantissa "0.001" has integer_length 1 and its first significant digit
      // at 4, so magnitude = -400 - (4-1-1) = -402, which gives zero. For "12e400" it is 400 + 2 =
      // 402, which gives an infinity.
      magnitude += first < integer_length ? static_cast<long long>(integer_length - first)
                                          : -static_cast<long long>(first - integer_length - 1);
    }
    value = magnitude > 0 ? HUGE_VAL : 0.0;
  } else if (error != std::errc() || end != text.data() + text.size()) {
    value = 0.0;  // cannot happen for a text of the checked form
  }
  return negative ? -value : value;
}

// Infinities of either sign become null, but NaN only without a sign. "-.nan" fails the float
// form, so a plain scalar keeps it as text.
std::optional<json::Value> core_float(std::string_view text) {
  std::string_view unsigned_text = text;
  if (!unsigned_text.empty() && (unsigned_text[0] == '-' || unsigned_text[0] == '+')) unsigned_text.remove_prefix(1);
  if (unsigned_text == ".inf" || unsigned_text == ".Inf" || unsigned_text == ".INF") return json::Value(nullptr);
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return json::Value(nullptr);
  if (!matches_core_float(text)) return std::nullopt;
  // When shortest_float_text gives no text for the double, the value is null.
  auto shortest = shortest_float_text(core_float_value(text));
  return shortest ? json::Value::number(std::move(*shortest)) : json::Value(nullptr);
}

// The empty scalar counts as null.
bool is_core_null(std::string_view text) { return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL"; }

std::optional<json::Value> core_bool(std::string_view text) {
  if (text == "true" || text == "True" || text == "TRUE") return json::Value(true);
  if (text == "false" || text == "False" || text == "FALSE") return json::Value(false);
  return std::nullopt;
}

}  // namespace

// Null and boolean are tested first, so "true" never reaches the number tests. Integer comes
// before float, so "10" stays the integer text "10" and is not read through a double.
json::Value plain_scalar_value(std::string_view text) {
  if (is_core_null(text)) return json::Value(nullptr);
  if (auto boolean = core_bool(text)) return *boolean;
  // Only texts that start like a number can be one.
  const char first = text[0];
  if (is_digit(first) || first == '-' || first == '+' || first == '.') {
    if (auto integer = core_int(text)) return *integer;
    if (auto number = core_float(text)) return *number;
  }
  return json::Value(text);
}

bool is_plain_text(std::string_view text) {
  // The first character decides. Any text starting like "~", "null", "true", "false" or a number
  // is refused, even one such as "nope" that would still end up as text.
  return !text.empty() && std::string_view("~nNtTfF0123456789-+.").find(text[0]) == std::string_view::npos;
}

bool is_resolving_tag(std::string_view tag) {
  if (tag == "!") return true;
  if (tag.substr(0, core_tag_prefix.size()) != core_tag_prefix) return false;
  const std::string_view name = tag.substr(core_tag_prefix.size());
  return name == "str" || name == "int" || name == "float" || name == "bool" || name == "null" || name == "seq" ||
         name == "map";
}

// A scalar under "!" is its own text unchanged. !!seq and !!map count as resolving tags, but a
// scalar under them gets nothing here.
std::optional<json::Value> resolved_scalar_value(std::string_view text, std::string_view tag) {
  if (tag == "!") return json::Value(text);
  if (tag.substr(0, core_tag_prefix.size()) != core_tag_prefix) return std::nullopt;
  const std::string_view name = tag.substr(core_tag_prefix.size());
  if (name == "str") return json::Value(text);
  if (name == "null") return is_core_null(text) ? std::optional<json::Value>(json::Value(nullptr)) : std::nullopt;
  if (name == "bool") return core_bool(text);
  if (name == "int") return core_int(text);
  if (name == "float") {
    // A decimal integer under !!float is converted through a double, so "!!float 007" is the
    // number 7. Hexadecimal and octal texts skip this branch, and core_float then refuses them.
    if (auto integer = core_int(text); integer && text.substr(0, 2) != "0o" && text.substr(0, 2) != "0x") {
      auto shortest = shortest_float_text(core_float_value(text));
      return shortest ? json::Value::number(std::move(*shortest)) : json::Value(nullptr);
    }
    return core_float(text);
  }
  return std::nullopt;
}

// "!foo" is kept as it is, and "tag:example" becomes "!tag:example".
std::string tag_text(std::string_view tag) {
  if (!tag.empty() && tag[0] == '!') return std::string(tag);
  return "!" + std::string(tag);
}

}  // namespace velquor::adapters::yaml
