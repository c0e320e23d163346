#pragma once
// Claude Desktop's configuration library: the index `_meta.json` (Velquor's entry listed and
// applied), `claude_desktop_config.json` (the deployment mode that reads the library) and
// Velquor's own entry file (gateway, key, models). Each file is planned on its own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/common/field_change.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

// text: the file as read ("{}" for a missing file); path: its path as text, told apart by its
// last component.
Result<PlannedText> plan_claude_desktop_file(std::string_view text, std::string_view path, std::string_view api_key,
                                             std::string_view model);

bool claude_desktop_entries_valid(const json::Array& entries);

// Positions of the entries whose id is Velquor's.
std::vector<std::size_t> find_claude_desktop_entry(const json::Array& entries);

// The model an entry file offers first.
std::optional<std::string> claude_desktop_model(const json::Value& document);

}  // namespace velquor::adapters
