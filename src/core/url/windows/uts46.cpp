#include <windows.h>

#include <string>

#include "core/text/utf8.hpp"
#include "core/url/punycode.hpp"
#include "core/url/uts46.hpp"

namespace velquor::url {
namespace {

// UTS #46 maps these full stops to ".".
bool is_label_separator(char16_t c) { return c == u'.' || c == u'\u3002' || c == u'\uFF0E' || c == u'\uFF61'; }

bool is_ascii(std::u16string_view label) {
  for (const char16_t c : label) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::string ascii_lower(std::u16string_view label) {
  std::string out;
  out.reserve(label.size());
  for (const char16_t c : label) out.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c));
  return out;
}

bool has_ace_prefix(std::string_view label) { return label.substr(0, 4) == "xn--"; }

// The deviation characters ß and ς are kept by nontransitional processing, while IDN functions
// that follow IDNA2003 (Wine's) turn them into "ss" and "σ". Two letters that every version maps
// to themselves stand in for them, and the label is encoded here once they are back.
constexpr char32_t sharp_s = U'\u00DF';
constexpr char32_t final_sigma = U'\u03C2';
constexpr char16_t sharp_s_stand_in = u'\u1401';
constexpr char16_t final_sigma_stand_in = u'\u1402';

// A label with a non-ASCII character: mapped and checked by IdnToAscii.
std::optional<std::string> unicode_label_to_ascii(std::u16string_view label) {
  // The joiners (U+200C, U+200D) are refused: their context rules are not checked here, and
  // IDNA2003 functions would drop them silently.
  if (label.find_first_of(u"\u200C\u200D") != std::u16string_view::npos) return std::nullopt;
  std::u16string standing_in(label);
  bool deviates = false;
  for (char16_t& c : standing_in) {
    if (c == sharp_s_stand_in || c == final_sigma_stand_in) return std::nullopt;
    if (c == sharp_s || c == final_sigma) {
      c = c == sharp_s ? sharp_s_stand_in : final_sigma_stand_in;
      deviates = true;
    }
  }
  std::u16string out(standing_in.size() * 4 + 64, u'\0');
  const int length = IdnToAscii(0, reinterpret_cast<LPCWSTR>(standing_in.data()), static_cast<int>(standing_in.size()),
                                reinterpret_cast<LPWSTR>(out.data()), static_cast<int>(out.size()));
  if (length <= 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  if (!is_ascii(out)) return std::nullopt;
  std::string ascii = ascii_lower(out);
  if (!deviates) return ascii;
  if (!has_ace_prefix(ascii)) return std::nullopt;
  auto mapped = punycode_decode(std::string_view(ascii).substr(4));
  if (!mapped) return std::nullopt;
  for (char32_t& c : *mapped) {
    if (c == sharp_s_stand_in) c = sharp_s;
    if (c == final_sigma_stand_in) c = final_sigma;
  }
  return "xn--" + punycode_encode(*mapped);
}

struct Label {
  std::string ascii;
  std::string unicode;
};

// One label in both forms. Windows' IDN functions refuse empty and over-long labels, which the URL
// Standard lets through, so an ASCII label is only lower-cased; an "xn--" label must decode to a
// label that is not all ASCII and that encodes back to itself.
std::optional<Label> convert_label(std::u16string_view label) {
  if (is_ascii(label)) {
    std::string lowered = ascii_lower(label);
    if (!has_ace_prefix(lowered)) return Label{lowered, lowered};
    const auto decoded = punycode_decode(std::string_view(lowered).substr(4));
    if (!decoded) return std::nullopt;
    const std::string unicode = text::encode_scalars(*decoded);
    const std::u16string wide = text::to_utf16(unicode);
    if (is_ascii(wide) || unicode_label_to_ascii(wide) != lowered) return std::nullopt;
    return Label{lowered, unicode};
  }
  auto ascii = unicode_label_to_ascii(label);
  if (!ascii) return std::nullopt;
  if (!has_ace_prefix(*ascii)) return Label{*ascii, *ascii};
  const auto decoded = punycode_decode(std::string_view(*ascii).substr(4));
  if (!decoded) return std::nullopt;
  return Label{*ascii, text::encode_scalars(*decoded)};
}

std::optional<std::string> convert(std::string_view domain, bool to_unicode) {
  const std::u16string wide = text::to_utf16(domain);
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= wide.size(); ++i) {
    if (i < wide.size() && !is_label_separator(wide[i])) continue;
    const auto label = convert_label(std::u16string_view(wide).substr(start, i - start));
    if (!label) return std::nullopt;
    out += to_unicode ? label->unicode : label->ascii;
    if (i < wide.size()) out.push_back('.');
    start = i + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) { return convert(domain, false); }

std::optional<std::string> uts46_to_unicode(std::string_view domain) { return convert(domain, true); }

}  // namespace velquor::url
