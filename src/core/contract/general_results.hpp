/*
 * Each result is a struct paired with a describe overload that lists its wire keys and member
 * pointers in declaration order. Nested records have describe overloads of their own:
 * SourceSummary inside ConfigSource, ConfigSource inside AgentScan, and AgentScan, Settings and
 * SiteStatus inside Bootstrap. AppError gets its overload through the app_error_record.hpp
 * include. Enumerations are written as their texts from enumerations.hpp and status_sets.hpp.
 * Member defaults decide what a result says when a producer fills nothing; for example, a default
 * SiteStatus has credential state missing and no usage.
 */
#pragma once
// Result records of the general commands: members in declaration order, every member always
// written, an empty optional as null. Times are already-formatted texts (core/time/rfc3339.hpp);
// balance amounts and token sums are decimal texts (core/text/integer_text.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "core/contract/app_error_record.hpp"
#include "core/contract/status_sets.hpp"
#include "core/enumerations.hpp"
#include "core/environment_info.hpp"
#include "core/executable_info.hpp"
#include "core/json/value.hpp"
#include "core/record/field.hpp"

namespace velquor::contract {

using record::describe_record;
using record::field;
using record::Tag;

// Built by the discovery layer, which keeps their declarations.
using velquor::EnvironmentInfo;
using velquor::ExecutableInfo;

// Every member except credential_source is optional, so a tool whose configuration names no
// provider, address or model still yields a summary, with nulls in those keys.
struct SourceSummary {
  std::optional<std::string> provider;
  std::optional<std::string> base_url;
  std::optional<std::string> model;
  // Where the tool takes its credential from; never the credential.
  std::string credential_source;
};
constexpr auto describe(Tag<SourceSummary>) {
  return describe_record<SourceSummary>("SourceSummary", field("provider", &SourceSummary::provider),
                                        field("baseUrl", &SourceSummary::base_url),
                                        field("model", &SourceSummary::model),
                                        field("credentialSource", &SourceSummary::credential_source));
}

// A ReadPreview payload carries the same sourceId and contentHash pair, under the keys sourceId
// and expectedContentHash.
struct ConfigSource {
  std::string source_id;
  std::string path;
  std::string scope;
  std::string schema_family;
  std::string content_hash;  // SHA-256 of the raw bytes, lower-case hex
  std::string read_at;       // read-time form
  // read_at uses the read-time text form that the usage records also use for fetched_at.
  std::string format;
  SourceSummary summary;
  std::vector<std::string> warnings;
};
constexpr auto describe(Tag<ConfigSource>) {
  return describe_record<ConfigSource>(
      "ConfigSource", field("sourceId", &ConfigSource::source_id), field("path", &ConfigSource::path),
      field("scope", &ConfigSource::scope), field("schemaFamily", &ConfigSource::schema_family),
      field("contentHash", &ConfigSource::content_hash), field("readAt", &ConfigSource::read_at),
      field("format", &ConfigSource::format), field("summary", &ConfigSource::summary),
      field("warnings", &ConfigSource::warnings));
}

// configStatus defaults to not_scanned and error stays null unless filled, so a default AgentScan
// reads as an unscanned codex entry with no sources.
struct AgentScan {
  AgentId agent_id = AgentId::codex;
  std::string name;
  // executable and environment are records from the discovery layer, each written through its own
  // describe overload.
  ExecutableInfo executable;
  ConfigStatus config_status = ConfigStatus::not_scanned;
  std::vector<ConfigSource> sources;
  std::optional<AppError> error;
  EnvironmentInfo environment;
};
constexpr auto describe(Tag<AgentScan>) {
  return describe_record<AgentScan>("AgentScan", field("agentId", &AgentScan::agent_id),
                                    field("name", &AgentScan::name), field("executable", &AgentScan::executable),
                                    field("configStatus", &AgentScan::config_status),
                                    field("sources", &AgentScan::sources), field("error", &AgentScan::error),
                                    field("environment", &AgentScan::environment));
}

// Unlike ConfigDocument, a preview carries only the redacted text, with no parsed data or
// sensitive paths.
struct ConfigPreview {
  std::string source_id;
  std::string content_hash;
  std::string text;  // redacted
  std::string format;
  std::vector<std::string> warnings;
};
constexpr auto describe(Tag<ConfigPreview>) {
  return describe_record<ConfigPreview>("ConfigPreview", field("sourceId", &ConfigPreview::source_id),
                                        field("contentHash", &ConfigPreview::content_hash),
                                        field("text", &ConfigPreview::text), field("format", &ConfigPreview::format),
                                        field("warnings", &ConfigPreview::warnings));
}

// Key paths, from the root, of secret values inside a parsed document.
using SensitivePaths = std::vector<std::vector<std::string>>;

// The raw text and the parsed data sit side by side, and sensitivePaths points into data; for
// example, a secret at data.provider.key is listed as ["provider","key"].
struct ConfigDocument {
  std::string source_id;
  std::string content_hash;
  std::string path;
  std::string format;
  std::string schema_family;
  std::string text;
  // data is a json::Value, so this record does not fix the shape of the parsed document.
  json::Value data;
  SensitivePaths sensitive_paths;
  std::string read_at;
};
constexpr auto describe(Tag<ConfigDocument>) {
  return describe_record<ConfigDocument>(
      "ConfigDocument", field("sourceId", &ConfigDocument::source_id),
      field("contentHash", &ConfigDocument::content_hash), field("path", &ConfigDocument::path),
      field("format", &ConfigDocument::format), field("schemaFamily", &ConfigDocument::schema_family),
      field("text", &ConfigDocument::text), field("data", &ConfigDocument::data),
      field("sensitivePaths", &ConfigDocument::sensitive_paths), field("readAt", &ConfigDocument::read_at));
}

// The defaulted comparison includes revision, so two Settings that differ only in revision compare
// unequal.
struct Settings {
  // revision starts at 0 in a default Settings; UpdateSettings carries a value of the same shape
  // as expectedRevision.
  std::uint64_t revision = 0;
  bool scan_on_startup = false;
  bool remember_page = false;
  std::string last_route;
  std::string locale;
  std::string inference_base_url;
  std::string default_model;
  bool operator==(const Settings&) const = default;
};
constexpr auto describe(Tag<Settings>) {
  return describe_record<Settings>("Settings", field("revision", &Settings::revision),
                                   field("scanOnStartup", &Settings::scan_on_startup),
                                   field("rememberPage", &Settings::remember_page),
                                   field("lastRoute", &Settings::last_route), field("locale", &Settings::locale),
                                   field("inferenceBaseUrl", &Settings::inference_base_url),
                                   field("defaultModel", &Settings::default_model));
}

// Amounts are signed integer texts of any length, as the service sent them.
struct UsageSnapshot {
  std::string total_available;
  std::string total_used;
  std::string total_granted;
  bool unlimited_quota = false;
  std::string fetched_at;  // read-time form
  // unit is raw_quota whenever a producer leaves it unset.
  std::string unit = "raw_quota";
};
constexpr auto describe(Tag<UsageSnapshot>) {
  return describe_record<UsageSnapshot>(
      "UsageSnapshot", field("totalAvailable", &UsageSnapshot::total_available),
      field("totalUsed", &UsageSnapshot::total_used), field("totalGranted", &UsageSnapshot::total_granted),
      field("unlimitedQuota", &UsageSnapshot::unlimited_quota), field("fetchedAt", &UsageSnapshot::fetched_at),
      field("unit", &UsageSnapshot::unit));
}

// Token sums are unsigned decimal texts that may pass 64 bits.
struct TokenUsage {
  // The sums start as "0", not as empty text, so a TokenUsage built from no records still writes
  // decimal texts, while from and to stay null.
  std::string input_tokens = "0";
  std::string output_tokens = "0";
  std::string total_tokens = "0";
  std::uint64_t request_count = 0;
  std::uint64_t record_count = 0;
  std::optional<std::string> from;  // record-time form
  std::optional<std::string> to;    // record-time form
  std::string fetched_at;           // read-time form
};
constexpr auto describe(Tag<TokenUsage>) {
  return describe_record<TokenUsage>(
      "TokenUsage", field("inputTokens", &TokenUsage::input_tokens), field("outputTokens", &TokenUsage::output_tokens),
      field("totalTokens", &TokenUsage::total_tokens), field("requestCount", &TokenUsage::request_count),
      field("recordCount", &TokenUsage::record_count), field("from", &TokenUsage::from), field("to", &TokenUsage::to),
      field("fetchedAt", &TokenUsage::fetched_at));
}

// A default SiteStatus reads as configured, with credential generation 0, credential missing, and
// no masked key, usage or error.
struct SiteStatus {
  bool configured = true;
  std::string site_id = "velquor";
  std::string api_origin;
  std::string usage_endpoint;
  // This is written as credentialGeneration; the SaveSiteKey and CredentialGeneration payloads
  // carry a matching expectedGeneration.
  std::uint64_t credential_generation = 0;
  CredentialState credential_state = CredentialState::missing;
  std::optional<std::string> masked_key;
  std::optional<UsageSnapshot> usage;
  std::optional<AppError> error;
};
constexpr auto describe(Tag<SiteStatus>) {
  return describe_record<SiteStatus>(
      "SiteStatus", field("configured", &SiteStatus::configured), field("siteId", &SiteStatus::site_id),
      field("apiOrigin", &SiteStatus::api_origin), field("usageEndpoint", &SiteStatus::usage_endpoint),
      field("credentialGeneration", &SiteStatus::credential_generation),
      field("credentialState", &SiteStatus::credential_state), field("maskedKey", &SiteStatus::masked_key),
      field("usage", &SiteStatus::usage), field("error", &SiteStatus::error));
}

// path, version and desktop_version may be null. status defaults to not_installed and edition to
// cli, so an unfilled entry reports a command-line tool that is not installed.
struct AgentVersionStatus {
  AgentId agent_id = AgentId::codex;
  std::optional<std::string> path;
  VersionProbeStatus status = VersionProbeStatus::not_installed;
  std::optional<std::string> version;
  std::string checked_at;  // check-time form
  AgentEdition edition = AgentEdition::cli;
  std::optional<std::string> desktop_version;
  std::optional<AppError> error;
};
constexpr auto describe(Tag<AgentVersionStatus>) {
  return describe_record<AgentVersionStatus>(
      "AgentVersionStatus", field("agentId", &AgentVersionStatus::agent_id), field("path", &AgentVersionStatus::path),
      field("status", &AgentVersionStatus::status), field("version", &AgentVersionStatus::version),
      field("checkedAt", &AgentVersionStatus::checked_at), field("edition", &AgentVersionStatus::edition),
      field("desktopVersion", &AgentVersionStatus::desktop_version), field("error", &AgentVersionStatus::error));
}

// status defaults to failed, so a probe result that never sets it reports failure; reply and error
// are nullable beside it.
struct ProbeResult {
  ProbeStatus status = ProbeStatus::failed;
  std::string endpoint;
  std::optional<std::uint16_t> http_status;  // null when no answer came
  std::uint64_t duration_ms = 0;
  // checked_at uses the check-time text form shared with AgentVersionStatus and AgentUpdateCheck.
  std::string checked_at;  // check-time form
  std::optional<std::string> reply;
  std::optional<AppError> error;
};
constexpr auto describe(Tag<ProbeResult>) {
  return describe_record<ProbeResult>("ProbeResult", field("status", &ProbeResult::status),
                                      field("endpoint", &ProbeResult::endpoint),
                                      field("httpStatus", &ProbeResult::http_status),
                                      field("durationMs", &ProbeResult::duration_ms),
                                      field("checkedAt", &ProbeResult::checked_at),
                                      field("reply", &ProbeResult::reply), field("error", &ProbeResult::error));
}

// This echoes which agent was started and whether as desktop or cli, the two LaunchMode texts.
struct LaunchResult {
  AgentId agent_id = AgentId::codex;
  LaunchMode mode = LaunchMode::cli;
};
constexpr auto describe(Tag<LaunchResult>) {
  return describe_record<LaunchResult>("LaunchResult", field("agentId", &LaunchResult::agent_id),
                                       field("mode", &LaunchResult::mode));
}

// current_version may be null, while latest_version is always written as text. status takes
// available, current, not_installed or local_newer.
struct AgentUpdateCheck {
  std::optional<std::string> current_version;
  std::string latest_version;
  AgentUpdateStatus status = AgentUpdateStatus::current;
  std::string source_url;
  std::string checked_at;  // check-time form
};
constexpr auto describe(Tag<AgentUpdateCheck>) {
  return describe_record<AgentUpdateCheck>(
      "AgentUpdateCheck", field("currentVersion", &AgentUpdateCheck::current_version),
      field("latestVersion", &AgentUpdateCheck::latest_version), field("status", &AgentUpdateCheck::status),
      field("sourceUrl", &AgentUpdateCheck::source_url), field("checkedAt", &AgentUpdateCheck::checked_at));
}

// A default value is not_configured, with null version and notes.
struct AppUpdateCheck {
  AppUpdateStatus status = AppUpdateStatus::not_configured;
  std::optional<std::string> version;
  std::optional<std::string> notes;
};
constexpr auto describe(Tag<AppUpdateCheck>) {
  return describe_record<AppUpdateCheck>("AppUpdateCheck", field("status", &AppUpdateCheck::status),
                                         field("version", &AppUpdateCheck::version),
                                         field("notes", &AppUpdateCheck::notes));
}

// appVersion and contractVersion are plain texts, and agents lists scans in the order the producer
// fills them.
struct Bootstrap {
  std::string app_version;
  std::string contract_version;
  std::vector<AgentScan> agents;
  Settings settings;
  SiteStatus site;
};
constexpr auto describe(Tag<Bootstrap>) {
  return describe_record<Bootstrap>("Bootstrap", field("appVersion", &Bootstrap::app_version),
                                    field("contractVersion", &Bootstrap::contract_version),
                                    field("agents", &Bootstrap::agents), field("settings", &Bootstrap::settings),
                                    field("site", &Bootstrap::site));
}

}  // namespace velquor::contract
