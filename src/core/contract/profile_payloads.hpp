/*
 * Each payload is a struct with a describe overload that binds camelCase keys to its members. Most
 * name an agent by its AgentId text, and the profile edits also carry the card revision as a
 * string. Enumerated members left value-initialised start at their first text: agent codex, kind
 * site, platform mac-arm64.
 */
#pragma once
// Payload records of the profile, link, launch and update commands.

#include <optional>
#include <string>

#include "core/enumerations.hpp"
#include "core/json/value.hpp"
#include "core/record/field.hpp"

namespace velquor::contract {

using record::describe_record;
using record::field;
using record::Tag;

// `revision` in these records is the card's revision the caller last saw.
struct ProfileRequest {
  // revision stays a string, in the same form as the 64-hex-digit revision a ProfileCard reports.
  AgentId agent_id{};
  std::string revision;
};
constexpr auto describe(Tag<ProfileRequest>) {
  return describe_record<ProfileRequest>("ProfileRequest", field("agentId", &ProfileRequest::agent_id),
                                         field("revision", &ProfileRequest::revision));
}

// kind selects site or original, the two ProfileKind texts.
struct SwitchProfile {
  AgentId agent_id{};
  std::string revision;
  ProfileKind kind{};
};
constexpr auto describe(Tag<SwitchProfile>) {
  return describe_record<SwitchProfile>("SwitchProfile", field("agentId", &SwitchProfile::agent_id),
                                        field("revision", &SwitchProfile::revision),
                                        field("kind", &SwitchProfile::kind));
}

struct NoteProfile {
  AgentId agent_id{};
  std::string revision;
  ProfileKind kind{};
  std::string note;
};
constexpr auto describe(Tag<NoteProfile>) {
  return describe_record<NoteProfile>("NoteProfile", field("agentId", &NoteProfile::agent_id),
                                      field("revision", &NoteProfile::revision), field("kind", &NoteProfile::kind),
                                      field("note", &NoteProfile::note));
}

// key may be left out, while model is always a string.
struct TestProfile {
  AgentId agent_id{};
  std::string revision;
  std::optional<std::string> key;
  std::string model;
};
constexpr auto describe(Tag<TestProfile>) {
  return describe_record<TestProfile>("TestProfile", field("agentId", &TestProfile::agent_id),
                                      field("revision", &TestProfile::revision), field("key", &TestProfile::key),
                                      field("model", &TestProfile::model));
}

// This has the same shape as TestProfile, plus activate (default false) and advanced.
struct SaveProfile {
  AgentId agent_id{};
  std::string revision;
  std::optional<std::string> key;
  std::string model;
  bool activate = false;
  // Keys in byte order, values copied whole with numbers as their text; an empty object is given.
  std::optional<json::Object> advanced;
};
constexpr auto describe(Tag<SaveProfile>) {
  return describe_record<SaveProfile>("SaveProfile", field("agentId", &SaveProfile::agent_id),
                                      field("revision", &SaveProfile::revision), field("key", &SaveProfile::key),
                                      field("model", &SaveProfile::model), field("activate", &SaveProfile::activate),
                                      field("advanced", &SaveProfile::advanced));
}

// Any text reads; the command decides which destinations it knows.
struct ExternalLink {
  std::string destination;
};
constexpr auto describe(Tag<ExternalLink>) {
  return describe_record<ExternalLink>("ExternalLink", field("destination", &ExternalLink::destination));
}

// Unlike ExternalLink, which names a destination, WebLink carries a url text.
struct WebLink {
  std::string url;
};
constexpr auto describe(Tag<WebLink>) { return describe_record<WebLink>("WebLink", field("url", &WebLink::url)); }

// platform is read from the hyphenated texts mac-arm64, mac-x64 or win-x64.
struct DownloadRequest {
  WorkbuddyPlatform platform{};
};
constexpr auto describe(Tag<DownloadRequest>) {
  return describe_record<DownloadRequest>("DownloadRequest", field("platform", &DownloadRequest::platform));
}

// LaunchRequest and AgentRequest have the same single member but stay separate types, so each has
// its own describe overload and record name.
struct LaunchRequest {
  AgentId agent_id{};
};
constexpr auto describe(Tag<LaunchRequest>) {
  return describe_record<LaunchRequest>("LaunchRequest", field("agentId", &LaunchRequest::agent_id));
}

struct AgentRequest {
  AgentId agent_id{};
};
constexpr auto describe(Tag<AgentRequest>) {
  return describe_record<AgentRequest>("AgentRequest", field("agentId", &AgentRequest::agent_id));
}

// version is free text; nothing in this record checks its form.
struct InstallRequest {
  std::string version;
};
constexpr auto describe(Tag<InstallRequest>) {
  return describe_record<InstallRequest>("InstallRequest", field("version", &InstallRequest::version));
}

}  // namespace velquor::contract
