#pragma once
// Recognising the site profile in an agent's files: whether they point at the Velquor service,
// and with which key and model; the format of a target by its extension; the rules a site key and
// model must meet.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/targets/applied_file.hpp"
#include "core/enumerations.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"
#include "infrastructure/profile_store/stored_record.hpp"

namespace velquor::profiles {

using profile_store::RawFile;

struct SiteConnection {
  std::string key;
  std::string model;
  bool operator==(const SiteConnection&) const = default;
};

// The fallback model of an agent whose files name none, and of a fresh record.
std::string_view default_agent_model(AgentId agent);

using adapters::format_for_path;

// The target parsed in its format; an absent file, or an index past the end, is an empty object.
Result<json::Value> parse_target_at(const std::vector<RawFile>& files, std::size_t index);

// Claude Desktop's targets by role, found by file name (several roots may stand in the list).
struct DesktopRoles {
  std::optional<std::size_t> own_entry;      // Velquor's library entry file
  std::optional<std::size_t> claude_config;  // Claude/claude_desktop_config.json
  std::optional<std::size_t> third_party;    // Claude-3p/claude_desktop_config.json
  std::optional<std::size_t> index;          // configLibrary/_meta.json
  std::optional<std::size_t> applied_entry;  // the library entry the index names, when not Velquor's
};
DesktopRoles desktop_roles(const std::vector<RawFile>& files);
Result<json::Value> parse_role(const std::vector<RawFile>& files, std::optional<std::size_t> role);

// The key and model the agent's files hold for the Velquor service, or none; the parse error of a
// file it needs.
Result<std::optional<SiteConnection>> read_site_connection(AgentId agent, const std::vector<RawFile>& files);

// An https URL on the Velquor API host (port 443 or none), no credentials, query or fragment, path
// empty, "/", "/v1" or "/v1/".
bool is_site_base_url(std::string_view text);

// The host of a URL as the URL rules serialise it; none when it does not parse or has no host.
std::optional<std::string> url_host(std::string_view text);

// The key (1 to 4096 bytes) and then the model (1 to 200 bytes), neither with white space or
// control characters: INPUT_INVALID with the field's message.
Status validate_profile_input(const profile_store::Stored& record);

// The JSON value at a dotted path through objects; nullptr when missing.
const json::Value* value_at(const json::Value& document, std::initializer_list<std::string_view> path);
// The string at the path, or none.
std::optional<std::string> string_at(const json::Value& document, std::initializer_list<std::string_view> path);

}  // namespace velquor::profiles
