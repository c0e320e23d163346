#include "adapters/patches/apply_field_changes.hpp"

#include "adapters/deepseek/harness_yaml.hpp"
#include "adapters/jsonc/jsonc_editor.hpp"
#include "adapters/lib/config_parse.hpp"
#include "adapters/toml/toml_editor.hpp"
#include "adapters/workbuddy/workbuddy_models.hpp"

namespace velquor::adapters {
namespace {

constexpr std::string_view conflict_message =
    "调用配置已被其他程序修改，请先查看当前原文。已保留原备份，没有覆盖这些改动。";
constexpr std::string_view mismatch_message = "配置改写结果与预期不一致，已取消写入。";
constexpr std::string_view empty_path_message = "配置变更缺少字段路径，已取消写入。";
constexpr std::string_view deep_path_message = "配置变更的字段路径过深，已取消写入。";

// No JSON document nests deeper than its reader's limit, so no longer path can be written and
// read back; the editors recurse once per segment.
constexpr std::size_t max_path_segments = 127;

bool is_yaml(std::string_view format) { return format == "yml" || format == "yaml"; }

bool is_workbuddy_shaped(std::string_view format, const json::Value& document, const std::vector<FieldChange>& changes) {
  if (format != "json") return false;
  auto under_models = [](const FieldChange& change) { return change.path.size() >= 2 && change.path[0] == "models"; };
  if (document.is_array()) {
    for (const FieldChange& change : changes) {
      if (change.path.size() == 1 || under_models(change)) return true;
    }
    return false;
  }
  const json::Value* models = document.find("models");
  if (models == nullptr || !models->is_array()) return false;
  for (const FieldChange& change : changes) {
    if (under_models(change)) return true;
  }
  return false;
}

const std::optional<json::Value>& value_to_write(const FieldChange& change, bool revert) {
  return revert ? change.before : change.after;
}

// Every CR LF as LF; the text between them is copied whole.
std::string normalise_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t crlf = text.find("\r\n"); crlf != std::string_view::npos; crlf = text.find("\r\n", crlf + 1)) {
    out.append(text.substr(copied, crlf - copied));
    copied = crlf + 1;
  }
  out.append(text.substr(copied));
  return out;
}

std::string restore_line_breaks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// statements: the reader's statements of this very text, when it kept them.
Result<std::string> edit_toml(const std::string& text, std::optional<std::vector<toml_edit::Statement>>* statements,
                              const std::vector<FieldChange>& changes, bool revert, const KeptObjects& kept) {
  std::optional<toml_edit::Document> document;
  if (statements != nullptr && *statements) {
    document = toml_edit::Document::from_statements(std::move(**statements));
    statements->reset();
  } else {
    document = toml_edit::Document::open(text);
  }
  if (!document) return fail(config_write_unsupported, "TOML 格式无效。", false);
  for (const FieldChange& change : changes) {
    TRY(toml_edit::edit_toml_field(*document, change.path, value_to_write(change, revert), kept));
  }
  return document->render();
}

// A TOML file that ended without a line break still does: the editor ends every line it writes
// with one, and a revert must not leave behind the break that a key added at the end brought.
void keep_final_line_break(std::string_view original, std::string& edited) {
  if (original.empty() || original.back() == '\n') return;
  if (!edited.empty() && edited.back() == '\n') edited.pop_back();
}

// Only a hand-edited store holds a change without a path or with a path deeper than any file;
// refused before the revert check, which would otherwise compare an empty path with the whole
// document and report a retryable conflict.
Status check_paths(std::string_view format, const std::vector<FieldChange>& changes) {
  if (is_yaml(format)) return {};
  for (const FieldChange& change : changes) {
    if (change.path.empty()) return fail(config_write_unsupported, empty_path_message, false);
    if (change.path.size() > max_path_segments) return fail(config_write_unsupported, deep_path_message, false);
  }
  return {};
}

// A value that the switch removes or overwrites must be writable again, or the way back would be
// refused after the forward switch was written.
Status check_befores_writable(std::string_view format, const std::vector<FieldChange>& changes) {
  if (format != "toml") return {};
  for (const FieldChange& change : changes) {
    if (change.before) TRY(json_to_toml_value(*change.before));
  }
  return {};
}

// The edited text in the file's own conventions: byte-order mark, CR LF, final line break.
Result<std::string> write_changes(std::string_view text, std::string_view format, const std::vector<FieldChange>& changes,
                                  bool revert, const KeptObjects& kept, ConfigSyntax* syntax = nullptr) {
  const bool had_byte_order_mark = text.size() > 2 && text.substr(0, 3) == "\xEF\xBB\xBF";
  const bool had_crlf = text.find("\r\n") != std::string_view::npos;
  const std::string normalised = normalise_line_breaks(skip_byte_order_marks(text));
  // The reader's syntax is of the text after its byte-order marks, which is what the editors edit
  // when there are no line breaks to convert.
  ConfigSyntax* same_text = had_crlf ? nullptr : syntax;
  std::string edited;
  if (is_yaml(format)) {
    edited = TRY(apply_harness_edit(normalised, changes, revert));
  } else if (format == "toml") {
    edited = TRY(edit_toml(normalised, same_text ? &same_text->toml_statements : nullptr, changes, revert, kept));
    keep_final_line_break(normalised, edited);
  } else if (same_text != nullptr && same_text->jsonc_tree && format == "jsonc") {
    edited = TRY(jsonc::edit_jsonc_fields(normalised, std::move(*same_text->jsonc_tree), changes, revert, kept));
    same_text->jsonc_tree.reset();
  } else {
    edited = TRY(jsonc::edit_jsonc_fields(normalised, changes, revert, kept));
  }
  std::string result = had_crlf ? restore_line_breaks(edited) : std::move(edited);
  if (had_byte_order_mark) result.insert(0, "\xEF\xBB\xBF");
  return result;
}

// The result reads back, and (but for YAML, whose editor proves its own writes: its arrays are
// addressed by id) as the expected document.
Status verify(std::string_view result, std::string_view format, const json::Value& expected) {
  if (is_yaml(format)) {
    TRY(parse_config_document(result, format));
    return {};
  }
  if (!TRY(config_document_reads_as(result, format, expected))) {
    return fail(config_write_unsupported, mismatch_message, false);
  }
  return {};
}

}  // namespace

Result<std::string> apply_field_changes(std::string_view text, std::string_view format,
                                        const std::vector<FieldChange>& changes, bool revert,
                                        const json::Value* original) {
  json::Value parsed = TRY(parse_config_document(text, format));
  return apply_parsed_field_changes(text, format, std::move(parsed), changes, revert, original);
}

Result<std::string> apply_parsed_field_changes(std::string_view text, std::string_view format, json::Value parsed,
                                               const std::vector<FieldChange>& changes, bool revert,
                                               const json::Value* original, ConfigSyntax* syntax) {
  if (is_workbuddy_shaped(format, parsed, changes)) return apply_workbuddy_models(text, changes, revert);
  TRY(check_paths(format, changes));
  if (revert) {
    for (const FieldChange& change : changes) {
      if (!change_still_holds(parsed, change)) return fail(profile_conflict, conflict_message, true);
    }
  } else {
    TRY(check_befores_writable(format, changes));
  }
  const KeptObjects kept(revert ? original : nullptr);
  std::string result = TRY(write_changes(text, format, changes, revert, kept, syntax));
  if (!is_yaml(format)) {
    for (const FieldChange& change : changes) {
      if (!apply_change_to_value(parsed, change.path, value_to_write(change, revert), kept)) {
        return fail(config_write_unsupported, mismatch_message, false);
      }
    }
  }
  TRY(verify(result, format, parsed));
  return result;
}

Result<std::string> apply_planned_field_changes(std::string_view text, std::string_view format,
                                                const json::Value& expected, const std::vector<FieldChange>& changes,
                                                ConfigSyntax* syntax) {
  TRY(check_paths(format, changes));
  TRY(check_befores_writable(format, changes));
  std::string result = TRY(write_changes(text, format, changes, false, KeptObjects(), syntax));
  TRY(verify(result, format, expected));
  return result;
}

}  // namespace velquor::adapters
