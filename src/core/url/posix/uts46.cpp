/*
 * Runs UTS #46 conversion through ICU's UTF-8 IDNA functions, with one converter shared by both
 * directions. Each conversion writes into a buffer sized from the input and retries once with the
 * size ICU reports on overflow. A result is rejected when ICU fails or flags any error outside the
 * hyphen and length errors that are tolerated here.
 */
#include <unicode/uidna.h>

#include <cstdint>

#include "core/url/uts46.hpp"

namespace velquor::url {
namespace {

const UIDNA* uts46() {
  // Nontransitional, with the bidi and joiner checks; hyphen placement and DNS lengths are not
  // checked, as the URL Standard asks (beStrict false).
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    // If ICU cannot open the converter, null is cached, and every later conversion returns none.
    return U_FAILURE(status) ? nullptr : made;
  }();
  return instance;
}

// These flags are reported but not fatal: empty labels, the DNS length limits, and hyphens at the
// ends or in positions 3 and 4.
constexpr std::uint32_t ignored_idna_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                              UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                              UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

using IdnaConversion = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*);

std::optional<std::string> convert_with_icu(IdnaConversion convert, std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  // Four bytes per input byte plus 64 of slack; a 10-byte domain starts with a 104-byte buffer.
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = convert(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                   static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU returns the length it needs, and the buffer is resized to exactly that for
    // the second try; a second overflow ends the loop and gives none.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    // A call can succeed by its status and still set label errors in info.errors; any flag outside
    // the tolerated set rejects the domain.
    if ((info.errors & ~ignored_idna_errors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  return convert_with_icu(uidna_nameToASCII_UTF8, domain);
}

std::optional<std::string> uts46_to_unicode(std::string_view domain) {
  return convert_with_icu(uidna_nameToUnicodeUTF8, domain);
}

}  // namespace velquor::url
