#pragma once
// The one escaper of double-quoted strings. Every format escapes '"' and '\' with a backslash and
// every character below U+0020, and writes bytes that are not UTF-8 as U+FFFD, so its output is
// always valid UTF-8; the formats differ in the rest, which the rules name.

#include <string>
#include <string_view>

namespace velquor::text {

struct EscapeRules {
  bool short_forms = true;       // \b \t \n \f \r; otherwise those too as \u00XX
  bool upper_case_hex = false;   // \u001F rather than \u001f
  bool delete_character = false; // U+007F escaped
  // C1 controls (U+0080-U+009F), U+2028, U+2029, U+FEFF, U+FFFE and U+FFFF escaped: a YAML reader
  // would not give them back the same inside double quotes.
  bool unicode_controls = false;
};

inline constexpr EscapeRules json_escapes{.short_forms = true, .upper_case_hex = false, .delete_character = false,
                                          .unicode_controls = false};
inline constexpr EscapeRules toml_escapes{.short_forms = true, .upper_case_hex = true, .delete_character = true,
                                          .unicode_controls = false};
inline constexpr EscapeRules yaml_escapes{.short_forms = true, .upper_case_hex = false, .delete_character = true,
                                          .unicode_controls = true};
// Texts quoted inside a message: one line whatever they hold.
inline constexpr EscapeRules message_escapes{.short_forms = false, .upper_case_hex = false, .delete_character = true,
                                             .unicode_controls = false};

// Appends the escaped text without quotes.
void append_escaped(std::string& out, std::string_view text, const EscapeRules& rules);
// Appends the text escaped between double quotes.
void append_quoted(std::string& out, std::string_view text, const EscapeRules& rules);

}  // namespace velquor::text
