#pragma once
// What the front end may see of a configuration source: the schema family and four facts about
// the model service it points at, each a harmless text or a fixed note, never a credential.
// Nothing is run, expanded or read: helper commands, environment variables and file references
// are only named. Every shown text is tested against the secrets of the same file.

#include <string>
#include <string_view>
#include <vector>

#include "core/contract/general_results.hpp"
#include "core/enumerations.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

struct RedactedSummary {
  std::string schema_family;
  contract::SourceSummary summary;
  std::vector<std::string> warnings;  // in the order found
  std::string preview_text;           // the projection object as pretty JSON
};

// text: the file as read; format: its format name (only OpenCode's "jsonc" reads differently).
Result<RedactedSummary> redacted_summary(AgentId agent, std::string_view text, std::string_view format);

// The summary as the projection's object: all four members, null where absent.
json::Value source_summary_value(const contract::SourceSummary& summary);

// A base URL as shown: references and non-URLs as fixed notes; user information, query and
// fragment removed; a path with a percent sign or a secret as "/[REDACTED]".
std::string redact_url(std::string_view found, const std::vector<std::string>& secret_values);

}  // namespace velquor::adapters
