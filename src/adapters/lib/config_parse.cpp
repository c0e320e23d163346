/*
 * Turns a configuration text into the value model by its format name: YAML, TOML, JSON with
 * comments, or else strict JSON. Text in UTF-16 or UTF-32 is refused before any leading byte order
 * marks are dropped. JSON with comments is read twice: first with comments and trailing commas
 * blanked through a strict reader that refuses repeated keys, then through the comment-keeping
 * syntax tree, which a caller can get back through ConfigSyntax along with the TOML statements.
 * Every failure is a config parse error carrying a fixed message.
 */
#include "adapters/lib/config_parse.hpp"

#include <algorithm>
#include <vector>

#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/jsonc/jsonc_tokens.hpp"
#include "adapters/jsonc/jsonc_tree.hpp"
#include "adapters/toml/toml_reader.hpp"
#include "core/text/utf8.hpp"
#include "core/text/wide_encoding.hpp"

namespace velquor::adapters {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

constexpr std::string_view invalid_toml_message = "TOML 格式无效，请检查文件。";

AppError parse_error(std::string_view message) { return make_app_error(config_parse_error, message, false); }

Status check_not_wide(std::string_view text) {
  // The message names the encoding that was detected.
  if (auto encoding = text::wide_unicode_encoding(text)) return fail(parse_error(not_utf8_message(*encoding)));
  return {};
}

Result<json::Value> parse_jsonc(std::string_view text, std::optional<jsonc::Tree>* kept_tree) {
  // The blanked copy is read strictly first, so a repeated key is refused even though the
  // comment-tolerant reader would quietly keep the last one.
  TRY(strict_json_parse(blank_jsonc_comments(text)));
  // An empty text and a malformed one get separate messages.
  auto tree = jsonc::parse_tree(text);
  if (!tree) {
    if (tree.error() == jsonc::TreeError::empty) return fail(parse_error("配置为空。"));
    return fail(parse_error("JSONC 格式无效，请检查文件。"));
  }
  json::Value value = jsonc::node_value(*tree, tree->root);
  // The tree is handed over only after node_value has finished reading it.
  if (kept_tree != nullptr) *kept_tree = std::move(*tree);
  return value;
}

}  // namespace

std::string_view skip_byte_order_marks(std::string_view text) {
  while (text.substr(0, byte_order_mark.size()) == byte_order_mark) text.remove_prefix(byte_order_mark.size());
  return text;
}

tl::expected<json::Value, json::ReadError> strict_json_value(std::string_view text) {
  return json::read(text, json::ReadOptions{json::DuplicateKeys::refuse, 127});
}

Result<json::Value> strict_json_parse(std::string_view text) {
  auto value = strict_json_value(text);
  if (value) return std::move(*value);
  // Either the error's kind or its description can mark a repeated key.
  if (value.error().description.find("duplicate object key") != std::string::npos ||
      value.error().kind == json::ReadErrorKind::duplicate_key) {
    return fail(parse_error("JSON 包含重复字段，存在歧义；已拒绝读取摘要。"));
  }
  return fail(parse_error("JSON 配置格式无效；为保护敏感信息，未返回原始行。"));
}

std::string blank_jsonc_comments(std::string_view text) {
  // The copy keeps the original length: comment bytes turn into spaces and line breaks stay, so
  // offsets and line numbers in the blanked text match the original.
  std::string out(text);
  const auto blank = [&](std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) {
      if (out[j] != '\n' && out[j] != '\r') out[j] = ' ';
    }
  };
  const std::vector<jsonc::Token> tokens = jsonc::tokenize(text);
  for (const jsonc::Token& token : tokens) {
    if (token.kind == jsonc::TokenKind::line_comment || token.kind == jsonc::TokenKind::block_comment) {
      blank(token.begin, token.end);
    } else if (token.kind == jsonc::TokenKind::invalid && text.substr(token.begin, 2) == "/*") {
      // Unclosed: blanked up to the second-to-last byte, which stays, but the "/*" always goes.
      blank(token.begin, std::max(token.begin + 2, token.end - 1));
    }
  }
  // A comma before a closing bracket, with only white space (comments now among it) between.
  for (const jsonc::Token& token : tokens) {
    if (token.kind != jsonc::TokenKind::comma) continue;
    std::size_t j = token.end;
    while (j < out.size() && (out[j] == ' ' || out[j] == '\t' || out[j] == '\n' || out[j] == '\f' || out[j] == '\r')) ++j;
    // Only the comma byte is blanked, so "[1, ]" reads as "[1  ]".
    if (j < out.size() && (out[j] == ']' || out[j] == '}')) out[token.begin] = ' ';
  }
  // A result that is not valid UTF-8 is given back as an empty string instead of the blanked text.
  if (!text::is_valid_utf8(out)) return std::string();
  return out;
}

Result<json::Value> parse_config_text(std::string_view text, std::string_view format, ConfigSyntax* syntax) {
  json::Value value;
  if (format == "yml" || format == "yaml") {
    value = TRY(parse_harness_yaml(text));
  } else if (format == "toml") {
    std::vector<toml_edit::Statement> statements;
    // TOML statements are collected only when the caller asks for the syntax.
    auto parsed = read_toml_value(text, syntax != nullptr ? &statements : nullptr);
    if (!parsed) return fail(parse_error(invalid_toml_message));
    value = std::move(*parsed);
    if (syntax != nullptr) syntax->toml_statements = std::move(statements);
  } else if (format == "jsonc") {
    value = TRY(parse_jsonc(text, syntax != nullptr ? &syntax->jsonc_tree : nullptr));
  } else {
    value = TRY(strict_json_parse(text));
  }
  if (value.is_object()) return value;
  // A root array is accepted only for json, yml and yaml; for jsonc or toml a text like "[1]"
  // fails with the root-must-be-an-object message.
  if (value.is_array() && (format == "json" || format == "yml" || format == "yaml")) return value;
  return fail(parse_error("配置根节点须为对象。"));
}

Result<json::Value> parse_config_document(std::string_view text, std::string_view format, ConfigSyntax* syntax) {
  // The wide-encoding check sees the raw text, before byte order marks are dropped.
  TRY(check_not_wide(text));
  return parse_config_text(skip_byte_order_marks(text), format, syntax);
}

Result<bool> config_document_reads_as(std::string_view text, std::string_view format, const json::Value& expected) {
  // Other formats parse fully and compare values; TOML is checked by toml_reads_as, whose failure
  // becomes the invalid TOML message.
  if (format != "toml") return TRY(parse_config_document(text, format)) == expected;
  TRY(check_not_wide(text));
  const auto same = toml_reads_as(skip_byte_order_marks(text), expected);
  if (!same) return fail(parse_error(invalid_toml_message));
  return *same;
}

std::string not_utf8_message(std::string_view encoding) {
  // Any encoding name other than "UTF-32" gets the UTF-16 message.
  if (encoding == "UTF-32") return "配置文件是 UTF-32 编码，不是 UTF-8；请将文件另存为 UTF-8 后重试。";
  return "配置文件是 UTF-16 编码，不是 UTF-8；请将文件另存为 UTF-8 后重试。";
}

// When "profile" is a string naming a table under "profiles" that has the key, that value wins;
// else the top-level key, else null. With {"profile":"a","profiles":{"a":{"m":1}},"m":2}, key "m"
// gives 1, and it gives 2 if profile is "b".
json::Value active_profile_value(const json::Value& document, std::string_view key) {
  const json::Value* profile = document.find("profile");
  if (profile != nullptr && profile->is_string()) {
    const json::Value* profiles = document.find("profiles");
    const json::Value* table = profiles ? profiles->find(profile->as_string()) : nullptr;
    const json::Value* value = table ? table->find(key) : nullptr;
    if (value != nullptr) return *value;
  }
  const json::Value* value = document.find(key);
  return value ? *value : json::Value(nullptr);
}

}  // namespace velquor::adapters
