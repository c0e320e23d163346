/*
 * Parses a URL host the way the URL Standard does. parse_host chooses by form. A bracketed text is
 * read as IPv6 and written back in canonical form. An opaque host is only checked for forbidden
 * code points and percent-encoded. Any other host is percent-decoded, mapped to ASCII through UTS
 * #46 and, when its last label is numeric, read as IPv4. The helpers share no state.
 */
#include "core/url/host.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "core/text/ascii_case.hpp"
#include "core/text/utf8.hpp"
#include "core/url/percent_encoding.hpp"
#include "core/url/uts46.hpp"

namespace velquor::url {
namespace {

// The explicit length of 17 keeps the leading NUL, where a plain string literal would end.
constexpr std::string_view forbidden_host_code_points{"\0\t\n\r #/:<>?@[\\]^|", 17};

bool is_forbidden_host(char32_t c) {
  return c < 0x80 && forbidden_host_code_points.find(static_cast<char>(c)) != std::string_view::npos;
}

// Domains forbid more than hosts: the C0 controls, '%' and DEL as well.
bool is_forbidden_domain(char32_t c) { return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// ---- IPv6 ----

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::u32string_view input) {
  // Pieces are filled from the left, and compress records the piece index where '::' stood; at the
  // end, the pieces after it move to the right end. Pieces are 32-bit so that two numbers of a
  // dotted IPv4 tail can build up in one piece before it is narrowed.
  std::array<std::uint32_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t pointer = 0;
  // A position past the end reads as 0, which matches no digit, ':' or '.'.
  const auto at = [&](std::size_t i) -> char32_t { return i < input.size() ? input[i] : 0; };
  const auto eof = [&] { return pointer >= input.size(); };

  // A leading ':' is allowed only as part of '::'.
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    compress = ++piece;
  }
  while (!eof()) {
    if (piece == 8) return std::nullopt;
    if (at(pointer) == ':') {
      // A second '::' fails.
      if (compress != -1) return std::nullopt;
      ++pointer;
      // This ':' comes right after one that already ended a piece, so together they stand for
      // '::'.
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    // A piece takes at most four hex digits. A fifth digit stays in place and fails below as an
    // unexpected character.
    while (length < 4 && !eof() && hex_digit(at(pointer)) >= 0) {
      value = value * 0x10 + static_cast<std::uint32_t>(hex_digit(at(pointer)));
      ++pointer;
      ++length;
    }
    if (!eof() && at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      // Goes back over the digits just read, since they begin the IPv4 part, and requires room for
      // two pieces.
      pointer -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!eof()) {
        std::optional<std::uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (eof() || !is_digit(at(pointer))) return std::nullopt;
        while (!eof() && is_digit(at(pointer))) {
          const std::uint32_t number = at(pointer) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece] = address[piece] * 0x100 + *ipv4_piece;
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!eof() && at(pointer) == ':') {
      ++pointer;
      // A single trailing ':' fails.
      if (eof()) return std::nullopt;
    } else if (!eof()) {
      return std::nullopt;
    }
    address[piece] = value;
    ++piece;
  }
  if (compress != -1) {
    // Example: '1::2' leaves the pieces [1, 2] with compress 1 and swaps 1. The 2 moves from index
    // 1 to index 7, which gives 1:0:0:0:0:0:0:2.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  std::array<std::uint16_t, 8> pieces{};
  for (int i = 0; i < 8; ++i) pieces[i] = static_cast<std::uint16_t>(address[i]);
  return pieces;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  int compress = -1;
  int best = 1;
  for (int i = 0; i < 8;) {
    int run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > best) {
      best = run;
      compress = i;
    }
    i += run == 0 ? 1 : run;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    // Zero pieces after '::' are skipped; the first non-zero piece ends the skip.
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // At index 0 both colons are written here; later on, the piece before has already written
      // one. Example: 0:0:0:0:0:0:0:1 gives [::1], and 1:0:0:0:0:0:0:0 gives [1::].
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string hex;
    std::uint16_t value = address[i];
    do {
      hex.insert(hex.begin(), digits[value & 0xF]);
      value >>= 4;
    } while (value != 0);
    out += hex;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- IPv4 ----

// A part in decimal, octal ("0" prefix) or hexadecimal ("0x"); values saturate, since anything
// past 2^32 fails later anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part fails.
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // A bare '0' stays decimal, and '0x' with nothing after it reads as zero.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : input) {
    const int digit = hex_digit(static_cast<unsigned char>(c));
    if (digit < 0 || digit >= radix) return std::nullopt;
    // Once the value is past 2^40 it stops growing, so long digit strings cannot overflow. The
    // value is still large enough to fail the range checks in parse_ipv4.
    value = value > (std::uint64_t{1} << 40) ? value : value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
  }
  return value;
}

// Empty parts are kept. 'a..b' gives three parts, and a trailing dot gives an empty last part.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  // One trailing dot is ignored. An empty domain does not end in a number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // The all-digit test catches labels such as '09', which fail as octal. Such a host still goes to
  // parse_ipv4 and is rejected there, instead of being kept as a domain.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  // One trailing dot is dropped, as in ends_in_number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  // Every number but the last must fit in one byte; the last fills the remaining bytes.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::size_t n = numbers.size();
  std::uint64_t limit = 1;
  // The last number may span 5 - n bytes. Example: '1.65536' has n = 2 and limit 2^24, and gives
  // 1.1.0.0.
  for (std::size_t i = 0; i < 5 - n; ++i) limit *= 256;
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    std::uint64_t weight = 1;
    // Number i becomes the i-th byte from the left, weighted 256^(3 - i).
    for (std::size_t k = 0; k < 3 - i; ++k) weight *= 256;
    address += numbers[i] * weight;
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

// ---- domains ----

// The label separators UTS #46 maps to ".".
std::vector<std::string_view> split_labels(std::string_view domain) {
  // The separators are tested at each byte offset and compared as byte sequences. A byte that
  // starts no separator moves the scan on by one byte.
  static constexpr std::array<std::string_view, 4> separators = {".", "\u3002", "\uFF0E", "\uFF61"};
  std::vector<std::string_view> labels;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < domain.size()) {
    std::size_t width = 0;
    for (const auto separator : separators) {
      if (domain.substr(at).starts_with(separator)) width = separator.size();
    }
    if (width == 0) {
      ++at;
      continue;
    }
    labels.push_back(domain.substr(start, at - start));
    at += width;
    start = at;
  }
  labels.push_back(domain.substr(start));
  return labels;
}

// "xn--" followed by ASCII and a final "-" is Punycode with no encoded part: it decodes to the
// ASCII text between. ICU refuses such labels (its IDNA2008 round trip), while the URL Standard
// and browsers keep them as written (lower-cased); the label they decode to is the one validated.
std::optional<std::string> ascii_punycode_label(std::string_view label) {
  // The label needs more than five bytes so that at least one character lies between 'xn--' and
  // the final '-'.
  if (label.size() <= 5 || !text::equal_ignoring_ascii_case(label.substr(0, 4), "xn--") || label.back() != '-') {
    return std::nullopt;
  }
  for (const char c : label) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  // Example: 'XN--abc-' gives 'abc'.
  return std::string(label.substr(4, label.size() - 5));
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = text::ascii_lower(c);
  return out;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  const auto labels = split_labels(domain);
  std::string validated;
  bool kept_label = false;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i != 0) validated += '.';
    auto decoded = ascii_punycode_label(labels[i]);
    if (!decoded) {
      validated += labels[i];
      continue;
    }
    kept_label = true;
    // A decoded "xn--..." would be read as Punycode again; "xo--" has the same bidi classes.
    if (text::equal_ignoring_ascii_case(std::string_view(*decoded).substr(0, 4), "xn--")) (*decoded)[1] = 'o';
    validated += *decoded;
  }
  // Without such labels, the whole domain goes through UTS #46 directly.
  if (!kept_label) return uts46_to_ascii(domain);
  // The whole domain is checked once (the bidi rule looks at every label); the kept labels are
  // then written as they came, the others as UTS #46 writes them.
  if (!uts46_to_ascii(validated)) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i != 0) out += '.';
    if (ascii_punycode_label(labels[i])) {
      // Kept labels are only ASCII-lower-cased, so 'XN--abc-' is written as 'xn--abc-'.
      out += lower_ascii(labels[i]);
    } else {
      // Each other label is converted on its own. The whole-domain check above has already covered
      // the rules that span labels.
      auto ascii = uts46_to_ascii(labels[i]);
      if (!ascii) return std::nullopt;
      out += *ascii;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  // A host that starts with '[' must end with ']'. The bytes between are decoded to scalars for
  // the IPv6 parser.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    const auto address = parse_ipv6(text::decode_scalars(input.substr(1, input.size() - 2)));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  if (is_opaque) {
    std::string out;
    bool ok = true;
    // An opaque host fails at its first forbidden code point. Each other scalar is appended
    // through append_percent_encoded with the C0 control set.
    text::for_each_scalar(input, [&](const text::DecodedScalar& d, std::size_t) {
      if (is_forbidden_host(d.scalar)) {
        ok = false;
        return false;
      }
      append_percent_encoded(out, d.scalar, EncodeSet::c0_control);
      return true;
    });
    if (!ok) return std::nullopt;
    return out;
  }
  // Percent-decoding comes before UTS #46, so '%41' and 'A' name the same host. Bytes that decode
  // to invalid UTF-8 become U+FFFD.
  const std::string domain = text::make_valid_utf8(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  // An empty ASCII form fails.
  if (!ascii || ascii->empty()) return std::nullopt;
  for (const char c : *ascii) {
    // The check runs after UTS #46, on the ASCII form it produced.
    if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // A host that ends in a number is an IPv4 address or nothing. Example: 'a.1' fails instead of
  // becoming a domain.
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

std::optional<std::string> domain_to_unicode(std::string_view ascii_domain) {
  return uts46_to_unicode(ascii_domain);
}

}  // namespace velquor::url
