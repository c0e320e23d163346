/*
 * Each payload is a plain struct paired with a constexpr describe overload that gives the record's
 * name and binds every wire key to a member pointer. The key text, not the member name, sets the
 * wire form: renaming a member stays local, but changing a key text changes what senders must
 * write. Keys are camelCase forms of the members, so expected_generation is read from
 * "expectedGeneration". The overloads sit in the structs' own namespace, where a call with Tag<T>
 * finds them by argument-dependent lookup.
 */
#pragma once
// Payload records of the general commands. Readers check shapes, kinds and enumeration texts
// only; the operations judge lengths and contents.

#include <cstdint>
#include <optional>
#include <string>

#include "core/enumerations.hpp"
#include "core/record/field.hpp"

namespace velquor::contract {

using record::describe_record;
using record::field;
using record::Tag;

// No fields: accepted as {} or [] only.
struct Empty {
  // With no members, the defaulted comparison returns true for any two Empty values.
  bool operator==(const Empty&) const = default;
};
constexpr auto describe(Tag<Empty>) { return describe_record<Empty>("Empty"); }

struct SaveSiteKey {
  std::string key;
  std::uint64_t expected_generation = 0;
  bool save_unverified = false;
};
constexpr auto describe(Tag<SaveSiteKey>) {
  return describe_record<SaveSiteKey>("SaveSiteKey", field("key", &SaveSiteKey::key),
                                      field("expectedGeneration", &SaveSiteKey::expected_generation),
                                      field("saveUnverified", &SaveSiteKey::save_unverified));
}

struct CredentialGeneration {
  std::uint64_t expected_generation = 0;
};
constexpr auto describe(Tag<CredentialGeneration>) {
  return describe_record<CredentialGeneration>(
      "CredentialGeneration", field("expectedGeneration", &CredentialGeneration::expected_generation));
}

struct ReadPreview {
  std::string source_id;
  std::string expected_content_hash;
};
constexpr auto describe(Tag<ReadPreview>) {
  return describe_record<ReadPreview>("ReadPreview", field("sourceId", &ReadPreview::source_id),
                                      field("expectedContentHash", &ReadPreview::expected_content_hash));
}

struct ChooseSource {
  // When value-initialised, agent_id starts as the first enumerator, codex (number 0), until a
  // parsed text replaces it.
  AgentId agent_id{};
};
constexpr auto describe(Tag<ChooseSource>) {
  return describe_record<ChooseSource>("ChooseSource", field("agentId", &ChooseSource::agent_id));
}

struct SourceRequest {
  std::string source_id;
};
constexpr auto describe(Tag<SourceRequest>) {
  return describe_record<SourceRequest>("SourceRequest", field("sourceId", &SourceRequest::source_id));
}

// Every member optional: absent and null both mean "not given", so null never clears a setting.
struct SettingsPatch {
  std::optional<bool> scan_on_startup;
  std::optional<bool> remember_page;
  std::optional<std::string> last_route;
  std::optional<std::string> locale;
  std::optional<std::string> inference_base_url;
  std::optional<std::string> default_model;
};
// These keys match the Settings result's keys one for one, minus revision, so a patch names the
// same settings the client reads back.
constexpr auto describe(Tag<SettingsPatch>) {
  return describe_record<SettingsPatch>(
      "SettingsPatch", field("scanOnStartup", &SettingsPatch::scan_on_startup),
      field("rememberPage", &SettingsPatch::remember_page), field("lastRoute", &SettingsPatch::last_route),
      field("locale", &SettingsPatch::locale), field("inferenceBaseUrl", &SettingsPatch::inference_base_url),
      field("defaultModel", &SettingsPatch::default_model));
}

// expected_revision sits beside the patch, not inside it, which keeps the patch a set of optional
// changes only.
struct UpdateSettings {
  std::uint64_t expected_revision = 0;
  SettingsPatch patch;
};
constexpr auto describe(Tag<UpdateSettings>) {
  return describe_record<UpdateSettings>("UpdateSettings",
                                         field("expectedRevision", &UpdateSettings::expected_revision),
                                         field("patch", &UpdateSettings::patch));
}

// kind, protocol and auth are read from their texts in enumerations.hpp. When value-initialised
// they start at reachability, responses and bearer, the first entry of each list.
struct ProbeRequest {
  ProbeKind kind{};
  std::string base_url;
  Protocol protocol{};
  AuthMethod auth{};
  std::string model;
  std::string key;
};
constexpr auto describe(Tag<ProbeRequest>) {
  return describe_record<ProbeRequest>("ProbeRequest", field("kind", &ProbeRequest::kind),
                                       field("baseUrl", &ProbeRequest::base_url),
                                       field("protocol", &ProbeRequest::protocol), field("auth", &ProbeRequest::auth),
                                       field("model", &ProbeRequest::model), field("key", &ProbeRequest::key));
}

}  // namespace velquor::contract
