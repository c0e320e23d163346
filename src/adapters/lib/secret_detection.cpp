/*
 * Decides what in a parsed configuration document counts as secret, under two separate rules.
 * collect_secret_values walks the whole value and gathers secret texts: strings under any broadly
 * secret key, words of those strings, URL credentials, and command-line flag values in arrays.
 * looks_like_secret_value then judges a text against those gathered values and fixed heuristics.
 * find_secret_paths walks the same tree but returns key paths, using the narrower exact-name rule
 * on ASCII names plus the "refs" and "records" subtrees. Both walks share command_line_secrets, so
 * array elements are judged the same way by each.
 */
#include "adapters/lib/secret_detection.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/text/case_mapping.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "core/url/form_urlencoded.hpp"
#include "core/url/percent_encoding.hpp"
#include "core/url/url.hpp"

namespace velquor::adapters {
namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only ASCII capitals change, so the byte length is kept and UTF-8 multibyte sequences pass
// through untouched.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// minimum counts the token bytes (letters, digits, '_' or '-') that must follow the prefix for a
// match.
struct TokenPrefix {
  std::string_view prefix;
  std::size_t minimum;
};

// Public prefixes of well-known credentials, matched in lower case.
constexpr std::array<TokenPrefix, 6> token_prefixes{{
    {"sk-", 8},           // AI model services' secret keys
    {"sk_", 8},
    {"ghp_", 12},         // code-hosting personal access token
    {"gho_", 12},         // the same service's OAuth token
    {"github_pat_", 12},  // its fine-grained token
    {"akia", 12},         // cloud access-key id
}};

bool is_token_byte(char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; }

// Expects already lower-cased text. Every occurrence of every prefix is tried, e.g. "key
// ghp_abcdefghijkl" matches because 12 token bytes follow "ghp_".
bool has_token_prefix(std::string_view text) {
  for (const TokenPrefix& token : token_prefixes) {
    for (std::size_t at = text.find(token.prefix); at != std::string_view::npos; at = text.find(token.prefix, at + 1)) {
      // The prefix must begin a word: "xsk-..." or "_sk-..." is skipped, while "-sk-..." or "
      // sk-..." is still tried.
      if (at > 0 && (is_ascii_alnum(text[at - 1]) || text[at - 1] == '_')) continue;
      std::size_t run = 0;
      for (std::size_t i = at + token.prefix.size(); i < text.size() && is_token_byte(text[i]); ++i) ++run;
      if (run >= token.minimum) return true;
    }
  }
  return false;
}

// Counts consecutive ASCII letters and digits; any other byte resets the count, so only an
// unbroken run of 40 counts.
bool has_long_alphanumeric_run(std::string_view text) {
  std::size_t run = 0;
  for (char c : text) {
    run = is_ascii_alnum(c) ? run + 1 : 0;
    if (run >= 40) return true;
  }
  return false;
}

// Expects a name already passed through ascii_key_name. Example: "OPENAI_API_KEY" becomes
// "openaiapikey", which ends in "apikey", so it is secret; "tokens" is neither exact nor a suffix
// match, so it is not.
bool secret_by_name(const std::string& n) {
  static constexpr std::array<std::string_view, 11> exact{
      "token",       "secret",       "idtoken",      "password",      "secretkey",              "accesstoken",
      "bearertoken", "refreshtoken", "clientsecret", "authorization", "experimentalbearertoken"};
  for (std::string_view name : exact) {
    if (n == name) return true;
  }
  auto ends_with = [&](std::string_view suffix) {
    return n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return (n.size() >= 6 && ends_with("apikey")) || (n.size() >= 9 && ends_with("authtoken"));
}

// Query parameters that carry a credential in signed or keyed links, whatever the name rule says.
bool is_secret_query_name(std::string_view name) {
  // The broad field-name rule runs first; the four short names are added because that rule would
  // not catch them.
  if (is_secret_field_name(name)) return true;
  const std::string lowered = ascii_lower(name);
  return lowered == "signature" || lowered == "auth" || lowered == "key" || lowered == "sig";
}

// Any string that reads as an absolute URL gives up its credentials, whatever field holds it.
void add_url_secrets(std::string_view text, std::vector<std::string>& values) {
  // A text that does not parse as an absolute URL adds nothing.
  const auto parsed = url::parse_absolute(text);
  if (!parsed) return;
  // An absent user name or password arrives empty and add_secret_value drops it.
  add_secret_value(parsed->username, values);
  add_secret_value(parsed->password, values);
  if (parsed->query) {
    for (const url::FormPair& pair : url::parse_form_urlencoded(*parsed->query)) {
      // Only the values of credential-like parameters are added, never the parameter names.
      if (is_secret_query_name(pair.name)) add_secret_value(pair.value, values);
    }
  }
  if (parsed->fragment) add_secret_value(*parsed->fragment, values);
}

// A secret written with a scheme or label ("Bearer <token>", "Basic <credentials>") must not show
// when only its credential part turns up elsewhere: each longer word of it is a secret too.
void add_secret_words(std::string_view text, std::vector<std::string>& values) {
  constexpr std::size_t shortest_word = 8;
  constexpr std::string_view separators = " \t\n\r\f\v";
  // A text with no whitespace has no separate words; when it is secret, the caller has already
  // added it whole.
  if (text.find_first_of(separators) == std::string_view::npos) return;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t stop = std::min(text.find_first_of(separators, start), text.size());
    if (stop - start >= shortest_word) add_secret_value(text.substr(start, stop - start), values);
    // Consecutive separators produce zero-length words that fail the length check. After the last
    // word start passes the end and the loop stops.
    start = stop + 1;
  }
}

// Command lines in arrays of strings (an MCP server's `args`, OpenCode's `command`): the value
// after "--api-key", "--token", "--key", "--password", "--secret" and the like, or after the
// equals sign of "--token=...". Names are compared as field names are, case-insensitively.
bool is_secret_flag_name(std::string_view name) {
  return is_secret_field_name(name) || ascii_lower(name) == "key";
}

// Examples: "--token=abc" gives "token", "-k" gives "k", "--" and "-" give an empty name, and
// "token" gives none.
std::string_view flag_name(std::string_view element) {
  if (element.size() < 2 || element[0] != '-') return {};
  element.remove_prefix(element[1] == '-' ? 2 : 1);
  return element.substr(0, element.find('='));
}

// The element is a secret flag whose value is the next element.
bool takes_secret_value(std::string_view element) {
  // Only the "--flag value" form applies; an element holding '=' carries its own value.
  return element.find('=') == std::string_view::npos && !flag_name(element).empty() &&
         is_secret_flag_name(flag_name(element));
}

// The value of a "--flag=value" element whose flag names a secret.
std::optional<std::string_view> inline_secret_value(std::string_view element) {
  const std::size_t equals = element.find('=');
  if (equals == std::string_view::npos || flag_name(element).empty() || !is_secret_flag_name(flag_name(element))) {
    return std::nullopt;
  }
  // "--api-key=xyz" gives "xyz"; "--token=" gives an empty but present value.
  return element.substr(equals + 1);
}

// For each element of an array, whether it holds a command-line secret.
std::vector<bool> command_line_secrets(const json::Array& array) {
  // Non-string elements stay false.
  std::vector<bool> secret(array.size(), false);
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (!array[i].is_string()) continue;
    const std::string& element = array[i].as_string();
    if (inline_secret_value(element)) secret[i] = true;
    // Example: ["--token", "abc"] marks element 1. A following element starting with "--" is taken
    // as another flag, but a single-dash element is still marked.
    if (takes_secret_value(element) && i + 1 < array.size() && array[i + 1].is_string() &&
        !array[i + 1].as_string().starts_with("--")) {
      secret[i + 1] = true;
    }
  }
  return secret;
}

// secret is true once any enclosing object key matched the broad name rule.
void collect_from(const json::Value& value, bool secret, std::vector<std::string>& values) {
  switch (value.kind()) {
    case json::Kind::string:
      if (secret) {
        add_secret_value(value.as_string(), values);
        add_secret_words(value.as_string(), values);
      }
      // URL credentials are gathered from every string, secret field or not.
      add_url_secrets(value.as_string(), values);
      return;
    case json::Kind::array: {
      const json::Array& array = value.as_array();
      const std::vector<bool> on_command_line = command_line_secrets(array);
      for (std::size_t i = 0; i < array.size(); ++i) {
        if (on_command_line[i]) {
          const std::string& element = array[i].as_string();
          // For an inline flag only the part after '=' is added; for the element after a flag, the
          // whole element is.
          add_secret_value(inline_secret_value(element).value_or(element), values);
        }
        // Marked elements are still recursed into, so their URL credentials and secret-field words
        // are gathered as well.
        collect_from(array[i], secret, values);
      }
      return;
    }
    case json::Kind::object:
      // Everything below a secret field is secret.
      for (const auto& [key, member] : value.as_object()) collect_from(member, secret || is_secret_field_name(key), values);
      return;
    default:
      return;
  }
}

// path is one shared stack: each child pushes its segment and pops it on return, so every recorded
// path is a copy taken at the moment of the match.
void walk_secret_paths(const json::Value& value, KeyPath& path, std::vector<KeyPath>& out) {
  if (value.is_array()) {
    const auto& array = value.as_array();
    const std::vector<bool> on_command_line = command_line_secrets(array);
    for (std::size_t i = 0; i < array.size(); ++i) {
      path.push_back(std::to_string(i));
      if (on_command_line[i]) {
        // The whole element's path is recorded, including a "--token=abc" element with its flag,
        // and nothing below it is walked.
        out.push_back(path);
      } else {
        walk_secret_paths(array[i], path, out);
      }
      path.pop_back();
    }
    return;
  }
  if (!value.is_object()) return;
  for (const auto& [key, member] : value.as_object()) {
    path.push_back(key);
    // path.front() is the top-level key, so every string anywhere under "refs" is secret, as is
    // any "key" member anywhere under "records".
    const bool secret = secret_by_name(ascii_key_name(key)) || path.front() == "refs" ||
                        (key == "key" && path.front() == "records");
    // A secret name holding a non-string is walked into, and its members are judged by their own
    // names. This differs from collect_from, where everything below a secret key is secret.
    if (secret && member.is_string()) {
      out.push_back(path);
    } else {
      walk_secret_paths(member, path, out);
    }
    path.pop_back();
  }
}

}  // namespace

// Decodes by scalar, so non-ASCII letters and digits survive: "Clé_Token" becomes "CléToken".
std::string normalise_key_name(std::string_view text) {
  std::string out;
  for (char32_t c : text::decode_scalars(text)) {
    if (text::is_unicode_alphanumeric(c)) text::encode_scalar(out, c);
  }
  return out;
}

bool is_secret_field_name(std::string_view name) {
  // Lower-casing happens before normalising. "X-Api-Key" becomes "xapikey", which holds "apikey";
  // any name merely containing "token", such as "tokens", also matches.
  const std::string normalised = normalise_key_name(text::to_lower_unicode(name));
  for (std::string_view fragment : {"apikey", "token", "password", "secret", "authorization", "credential", "bearer"}) {
    if (normalised.find(fragment) != std::string::npos) return true;
  }
  return false;
}

// Invalid bytes produced by decoding become U+FFFD, so the result is always valid UTF-8.
std::string percent_decode(std::string_view text) { return text::make_valid_utf8(url::percent_decode(text)); }

void add_secret_value(std::string_view text, std::vector<std::string>& values) {
  // Duplicates are not removed; the same secret found twice is added twice.
  if (text.empty()) return;
  values.emplace_back(text);
  std::string decoded = percent_decode(text);
  if (decoded != text) values.push_back(std::move(decoded));
}

std::vector<std::string> collect_secret_values(const json::Value& document) {
  std::vector<std::string> values;
  // The root starts as not secret; only key names make values secret.
  collect_from(document, false, values);
  return values;
}

bool looks_like_secret_value(std::string_view text, const std::vector<std::string>& secret_values) {
  // Markers and token prefixes are checked on the decoded, lower-cased text, so "%54oken=" still
  // matches "token=".
  const std::string decoded = percent_decode(text);
  const std::string lowered = ascii_lower(decoded);
  for (std::string_view marker : {"test_only", "bearer ", "-----begin", "authorization:", "apikey=", "api_key=", "token=",
                                  "password=", "secret="}) {
    if (lowered.find(marker) != std::string::npos) return true;
  }
  // The 40-character run is measured on the raw text, not the decoded one.
  if (has_token_prefix(lowered) || has_long_alphanumeric_run(text)) return true;
  // "://" and any of '?', '#' or '@' may appear anywhere in the text, in either order.
  if (text.find("://") != std::string_view::npos && text.find_first_of("?#@") != std::string_view::npos) return true;
  if (text.size() > 240 || text::contains_control_character(text)) return true;
  for (const std::string& secret : secret_values) {
    // Each known secret is searched for in both the raw and the decoded text.
    if (text.find(secret) != std::string_view::npos || decoded.find(secret) != std::string::npos) return true;
  }
  return false;
}

// Unlike normalise_key_name, every non-ASCII byte is dropped: "Clé_Token" becomes "cltoken".
std::string ascii_key_name(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (is_ascii_alnum(c)) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

std::vector<KeyPath> find_secret_paths(const json::Value& document) {
  std::vector<KeyPath> out;
  KeyPath path;
  walk_secret_paths(document, path, out);
  return out;
}

}  // namespace velquor::adapters
