/*
 * Validates and applies per-agent advanced settings. Each agent has a fixed table of allowed
 * dotted keys, each with a kind of value it accepts; an agent without a table accepts no key at
 * all. plan_advanced_settings validates every setting, turns the ones that differ from the
 * document into field changes on the dotted path, and has the editor write them. For Codex the
 * planned text is parsed again so the compaction limit is checked against the context window after
 * the new and existing values combine.
 */
#include "adapters/targets/advanced_settings.hpp"

#include <array>
#include <optional>
#include <unordered_set>

#include "adapters/lib/config_parse.hpp"
#include "adapters/patches/apply_field_changes.hpp"
#include "core/text/unicode.hpp"

namespace velquor::adapters {
namespace {

constexpr std::string_view input_invalid = "INPUT_INVALID";
constexpr std::string_view settings_invalid_message = "高级设置的字段或值无效。";
constexpr std::string_view threshold_message = "压缩阈值必须小于上下文窗口。";
constexpr std::string_view whitelist_line_message = "白名单每行填写一个完整模型名称，不能包含空白，最多 200 字节。";
constexpr std::string_view whitelist_size_message = "模型白名单最多 100 项。";

// Whitelist texts longer than this are refused before any line splitting.
constexpr std::size_t whitelist_text_limit = 21000;
constexpr std::size_t whitelist_name_limit = 200;
constexpr std::size_t whitelist_count_limit = 100;
constexpr std::string_view context_window_key = "model_context_window";
constexpr std::string_view compact_limit_key = "model_auto_compact_token_limit";

enum class Accepts { token_count, boolean, whitelist, empty_text, false_only, zero_one, tool_search, effort_level };

struct SettingRule {
  std::string_view key;
  Accepts accepts;
};

constexpr std::array<SettingRule, 4> codex_rules{{
    {compact_limit_key, Accepts::token_count},
    {context_window_key, Accepts::token_count},
    {custom_model_whitelist_key, Accepts::whitelist},
    {use_official_account_key, Accepts::boolean},
}};

constexpr std::array<SettingRule, 8> claude_code_rules{{
    {"attribution.commit", Accepts::empty_text},
    {"attribution.pr", Accepts::empty_text},
    {"attribution.sessionUrl", Accepts::false_only},
    {"env.CLAUDE_CODE_DISABLE_ARTIFACT", Accepts::zero_one},
    {"env.CLAUDE_CODE_EFFORT_LEVEL", Accepts::effort_level},
    {"env.CLAUDE_CODE_EXPERIMENTAL_AGENT_TEAMS", Accepts::zero_one},
    {"env.DISABLE_AUTOUPDATER", Accepts::zero_one},
    {"env.ENABLE_TOOL_SEARCH", Accepts::tool_search},
}};

struct RuleTable {
  const SettingRule* begin;
  const SettingRule* end;
};

// Agents other than these two get an empty range, so find_rule finds nothing and every key is
// refused for them.
RuleTable rules_for(AgentId agent) {
  switch (agent) {
    case AgentId::codex:
      return {codex_rules.data(), codex_rules.data() + codex_rules.size()};
    case AgentId::claude_code:
      return {claude_code_rules.data(), claude_code_rules.data() + claude_code_rules.size()};
    default:
      return {nullptr, nullptr};
  }
}

const SettingRule* find_rule(AgentId agent, std::string_view key) {
  const RuleTable table = rules_for(agent);
  for (const SettingRule* rule = table.begin; rule != table.end; ++rule) {
    if (rule->key == key) return rule;
  }
  return nullptr;
}

bool is_whole_number_text(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whole numbers compared by their digits, of any length.
int compare_whole_numbers(std::string_view a, std::string_view b) {
  auto significant = [](std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
  };
  a = significant(a);
  b = significant(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

bool is_token_count(const json::Value& value) {
  // Only plain digit text passes, so 1e3, 1.0 and -5 are refused; the range is 1 to 10000000
  // inclusive.
  if (!value.is_number() || !is_whole_number_text(value.number_text())) return false;
  return compare_whole_numbers(value.number_text(), "1") >= 0 && compare_whole_numbers(value.number_text(), "10000000") <= 0;
}

bool is_one_of(const json::Value& value, std::initializer_list<std::string_view> texts) {
  if (!value.is_string()) return false;
  for (std::string_view text : texts) {
    if (value.as_string() == text) return true;
  }
  return false;
}

bool accepts(Accepts rule, const json::Value& value) {
  switch (rule) {
    case Accepts::token_count:
      return is_token_count(value);
    case Accepts::boolean:
      return value.is_bool();
    case Accepts::whitelist:
      return value.is_string() && value.as_string().size() <= whitelist_text_limit &&
             validate_model_whitelist(value.as_string()).has_value();
    case Accepts::empty_text:
      return value.is_string() && value.as_string().empty();
    case Accepts::false_only:
      return value.is_bool() && !value.as_bool();
    case Accepts::zero_one:
      // These three kinds need strings: a number 1 is refused where the string 1 is accepted.
      return is_one_of(value, {"0", "1"});
    case Accepts::tool_search:
      return is_one_of(value, {"true", "false", "auto"});
    case Accepts::effort_level:
      return is_one_of(value, {"low", "medium", "high", "xhigh", "max", "auto"});
  }
  return false;
}

// These keys are never written to the file by plan_advanced_settings, and advanced_setting_keys
// reports them with fixed defaults.
bool is_profile_only(std::string_view key) { return key == use_official_account_key || key == custom_model_whitelist_key; }

// Splits on every dot and keeps empty parts: env.DISABLE_AUTOUPDATER gives env and
// DISABLE_AUTOUPDATER, and a..b gives a, an empty part and b.
KeyPath key_parts(std::string_view key) {
  KeyPath parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = key.find('.', start);
    parts.emplace_back(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Member by member through objects only; arrays are not stepped into here.
const json::Value* member_path(const json::Value& document, const KeyPath& path) {
  const json::Value* current = &document;
  for (const std::string& part : path) {
    if (!current->is_object()) return nullptr;
    current = current->find(part);
    if (current == nullptr) return nullptr;
  }
  return current;
}

Status check_codex_limits(std::string_view planned, std::string_view format) {
  const json::Value document = TRY(parse_config_document(planned, format));
  const json::Value* window = document.find(context_window_key);
  const json::Value* limit = document.find(compact_limit_key);
  auto whole = [](const json::Value* value) { return value != nullptr && value->is_number() && is_whole_number_text(value->number_text()); };
  // Checked only when both values are whole numbers; e.g. a window of 200000 with a limit of
  // 200000 is refused, since the limit must be strictly smaller.
  if (whole(window) && whole(limit) && compare_whole_numbers(limit->number_text(), window->number_text()) >= 0) {
    return fail(input_invalid, threshold_message, false);
  }
  return {};
}

}  // namespace

json::Object advanced_setting_keys(AgentId agent, const json::Value& document) {
  json::Object values;
  const RuleTable table = rules_for(agent);
  for (const SettingRule* rule = table.begin; rule != table.end; ++rule) {
    const std::string key(rule->key);
    if (rule->key == use_official_account_key) {
      values.emplace(key, json::Value(false));
    } else if (rule->key == custom_model_whitelist_key) {
      values.emplace(key, json::Value(""));
    } else {
      // A key missing from the document is reported as null, the same value that requests its
      // removal.
      const json::Value* found = member_path(document, key_parts(rule->key));
      values.emplace(key, found != nullptr ? *found : json::Value(nullptr));
    }
  }
  return values;
}

Status validate_advanced_settings(AgentId agent, const json::Object& settings) {
  for (const auto& [key, value] : settings) {
    const SettingRule* rule = find_rule(agent, key);
    // Null is accepted for every known key and means the key should be removed.
    if (rule == nullptr || !(value.is_null() || accepts(rule->accepts, value))) {
      return fail(input_invalid, settings_invalid_message, false);
    }
  }
  return {};
}

Result<PlannedText> plan_advanced_settings(AgentId agent, std::string_view text, std::string_view format,
                                           const json::Object& settings) {
  TRY(validate_advanced_settings(agent, settings));
  // Empty settings return the text unchanged without parsing it.
  if (settings.empty()) return PlannedText{std::string(text), {}};
  const json::Value document = TRY(parse_config_document(text, format));
  std::vector<FieldChange> changes;
  for (const auto& [key, value] : settings) {
    if (is_profile_only(key)) continue;
    KeyPath path = key_parts(key);
    std::optional<json::Value> current;
    if (const json::Value* found = member_path(document, path)) current = *found;
    std::optional<json::Value> wanted;
    if (!value.is_null()) wanted = value;
    // A null for a key that is already absent, or a value equal to the current one, records no
    // change.
    if (current == wanted) continue;
    changes.push_back(FieldChange{std::move(path), std::move(current), std::move(wanted)});
  }
  // The Codex limit check runs on this written text, so refused values never reach the caller's
  // file.
  std::string planned = TRY(apply_parsed_field_changes(text, format, document, changes, false));
  if (agent == AgentId::codex) TRY(check_codex_limits(planned, format));
  return PlannedText{std::move(planned), std::move(changes)};
}

Result<std::vector<std::string>> validate_model_whitelist(std::string_view text) {
  std::vector<std::string> names;
  std::unordered_set<std::string_view> seen;  // views into text
  std::size_t start = 0;
  // An empty text still runs once with an empty line and gives an empty list.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A CR before a line break is dropped; the last line has none to drop.
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view name = text::trim_unicode_white_space(line);
    if (!name.empty()) {
      if (name.size() > whitelist_name_limit || text::contains_white_space_or_control(name)) {
        return fail(input_invalid, whitelist_line_message, false);
      }
      // Repeated names are dropped, keeping the first, and the count limit applies after that.
      if (seen.insert(name).second) names.emplace_back(name);
    }
    if (last) break;
    start = end + 1;
  }
  if (names.size() > whitelist_count_limit) return fail(input_invalid, whitelist_size_message, false);
  return names;
}

}  // namespace velquor::adapters
