// Domains whose ASCII form depends on the UTS #46 details (mapping, deviation characters, the
// bidi and joiner rules): ICU gives it on Linux and Windows' IDN functions on Windows, and both
// must agree with these answers (the reference parser's).

#include "core/url/uts46.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velquor::url {
namespace {

struct DomainCase {
  std::string domain;
  std::optional<std::string> ascii;  // nullopt: not a valid domain
};

TEST(Uts46, AgreesWithTheReferenceOnMappingAndValidity) {
  const DomainCase cases[] = {
      {"example.com", "example.com"},
      {"EXAMPLE.Com", "example.com"},
      {"m\xC3\xBC" "nchen.de", "xn--mnchen-3ya.de"},
      {"M\xC3\x9C" "NCHEN.DE", "xn--mnchen-3ya.de"},                     // upper case maps first
      {"fa\xC3\x9F.de", "xn--fa-hia.de"},                                 // ß kept (nontransitional)
      {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3.com", "abc.com"},            // full-width letters
      {"a\xE3\x80\x82" "b", "a.b"},                                       // ideographic full stop
      {"a\xC2\xAD" "b.com", "ab.com"},                                    // soft hyphen is ignored
      {"\xF0\x9F\x92\xA9.la", "xn--ls8h.la"},                             // emoji
      {"xn--mnchen-3ya.de", "xn--mnchen-3ya.de"},
      {"XN--MNCHEN-3YA.de", "xn--mnchen-3ya.de"},
      {"a..b", "a..b"},                                                   // empty labels pass
      {"example.com.", "example.com."},
      {std::string(64, 'a') + ".com", std::string(64, 'a') + ".com"},   // DNS lengths unchecked
      {"-a-.com", "-a-.com"},                                             // hyphens unchecked
      {"xn--a.com", std::nullopt},                                        // Punycode of nothing valid
      {"a\xE2\x80\x8D" "b.com", std::nullopt},                            // joiner outside its context
      {"\xEF\xBF\xBD.com", std::nullopt},                                 // U+FFFD is disallowed
  };
  for (const DomainCase& c : cases) {
    EXPECT_EQ(uts46_to_ascii(c.domain), c.ascii) << c.domain;
  }
}

TEST(Uts46, DecodesPunycodeLabelsForReading) {
  EXPECT_EQ(uts46_to_unicode("xn--mnchen-3ya.de"), "m\xC3\xBC" "nchen.de");
  EXPECT_EQ(uts46_to_unicode("XN--MNCHEN-3YA.Example"), "m\xC3\xBC" "nchen.example");
  EXPECT_EQ(uts46_to_unicode("xn--zca.de"), "\xC3\x9F.de");
  EXPECT_EQ(uts46_to_unicode("xn--ls8h.la"), "\xF0\x9F\x92\xA9.la");
  EXPECT_EQ(uts46_to_unicode("api.example.com"), "api.example.com");
  EXPECT_EQ(uts46_to_unicode("xn--a.com"), std::nullopt);
}

}  // namespace
}  // namespace velquor::url
