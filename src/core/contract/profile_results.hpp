/*
 * ProfileCard is the main record. It joins an agent's model, key presence and masked key, two
 * notes, the active text, an OriginalSummary, a list of files, action flags and usage figures,
 * each figure paired with a nullable error. ProfileDraft and ProfileDocument give an editable view
 * and a raw document view, and UpdateProgress reports the download and install stages. The
 * general_results.hpp include supplies UsageSnapshot, TokenUsage, AppError and SensitivePaths.
 */
#pragma once
// Result records of the profile commands and the update progress message.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/general_results.hpp"

namespace velquor::contract {

struct OriginalSummary {
  std::string name;
  std::optional<std::string> base_url;
  std::optional<std::string> model;
  std::string login_mode;
  bool backed_up = false;
};
constexpr auto describe(Tag<OriginalSummary>) {
  return describe_record<OriginalSummary>("OriginalSummary", field("name", &OriginalSummary::name),
                                          field("baseUrl", &OriginalSummary::base_url),
                                          field("model", &OriginalSummary::model),
                                          field("loginMode", &OriginalSummary::login_mode),
                                          field("backedUp", &OriginalSummary::backed_up));
}

struct ProfileCard {
  AgentId agent_id = AgentId::codex;
  // The profile payloads carry a revision in this same string form; 64 hex digits encode 256 bits.
  std::string revision;  // 64 lower-case hex digits
  std::string model;
  bool has_key = false;
  std::optional<std::string> masked_key;
  std::string site_note;
  std::string original_note;
  // This is built from active_profile::none, so an unfilled card reports none, not empty text.
  std::string active{active_profile::none};  // one of the texts in active_profile
  std::optional<OriginalSummary> original;
  std::vector<std::string> files;
  // can_apply, can_restore, pending_changes and requires_migration all default to false.
  bool can_apply = false;
  bool can_restore = false;
  bool pending_changes = false;
  bool requires_migration = false;
  std::optional<std::string> apply_unavailable;
  // usage and usage_error are separate optionals, so a card can carry a figure, an error, both or
  // neither; token_usage and token_usage_error work the same way.
  std::optional<UsageSnapshot> usage;
  std::optional<AppError> usage_error;
  std::optional<TokenUsage> token_usage;
  std::optional<AppError> token_usage_error;
  std::optional<AppError> error;
};
constexpr auto describe(Tag<ProfileCard>) {
  return describe_record<ProfileCard>(
      "ProfileCard", field("agentId", &ProfileCard::agent_id), field("revision", &ProfileCard::revision),
      field("model", &ProfileCard::model), field("hasKey", &ProfileCard::has_key),
      field("maskedKey", &ProfileCard::masked_key), field("siteNote", &ProfileCard::site_note),
      field("originalNote", &ProfileCard::original_note), field("active", &ProfileCard::active),
      field("original", &ProfileCard::original), field("files", &ProfileCard::files),
      field("canApply", &ProfileCard::can_apply), field("canRestore", &ProfileCard::can_restore),
      field("pendingChanges", &ProfileCard::pending_changes),
      field("requiresMigration", &ProfileCard::requires_migration),
      field("applyUnavailable", &ProfileCard::apply_unavailable), field("usage", &ProfileCard::usage),
      field("usageError", &ProfileCard::usage_error), field("tokenUsage", &ProfileCard::token_usage),
      field("tokenUsageError", &ProfileCard::token_usage_error), field("error", &ProfileCard::error));
}

// advanced is a plain json::Object, not an optional, so a draft always writes an object.
struct ProfileDraft {
  json::Object advanced;  // {} when there are none
  std::string key;        // the saved key in full; the only record that hands a key back
  std::string model;
};
constexpr auto describe(Tag<ProfileDraft>) {
  return describe_record<ProfileDraft>("ProfileDraft", field("advanced", &ProfileDraft::advanced),
                                       field("key", &ProfileDraft::key), field("model", &ProfileDraft::model));
}

// This is the same text, data and sensitivePaths trio as ConfigDocument, without the source id,
// hash, schema family or read time.
struct ProfileDocument {
  std::string path;
  std::string format;
  std::string text;
  json::Value data;
  SensitivePaths sensitive_paths;
};
constexpr auto describe(Tag<ProfileDocument>) {
  return describe_record<ProfileDocument>("ProfileDocument", field("path", &ProfileDocument::path),
                                          field("format", &ProfileDocument::format),
                                          field("text", &ProfileDocument::text), field("data", &ProfileDocument::data),
                                          field("sensitivePaths", &ProfileDocument::sensitive_paths));
}

// A default value has stage downloading and downloaded 0.
struct UpdateProgress {
  UpdateStage stage = UpdateStage::downloading;
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;  // null when the size is not known
};
constexpr auto describe(Tag<UpdateProgress>) {
  return describe_record<UpdateProgress>("UpdateProgress", field("stage", &UpdateProgress::stage),
                                         field("downloaded", &UpdateProgress::downloaded),
                                         field("total", &UpdateProgress::total));
}

}  // namespace velquor::contract
