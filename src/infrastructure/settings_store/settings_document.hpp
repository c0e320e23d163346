#pragma once
// The settings document as "metadata.sqlite3" stores it: one compact JSON object whose keys all
// have defaults, so a document written by an older version (with fewer keys) still reads.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/contract/general_results.hpp"

namespace velquor::settings_store {

using contract::Settings;

// SQLite's INTEGER column is signed 64-bit, and the revision lives in that column beside the
// document: no revision above this can be stored or read.
inline constexpr std::uint64_t largest_revision = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

inline constexpr std::string_view default_model_name = "gpt-6-astra";

Settings default_settings();

// Compact, keys in the record's order.
std::string settings_to_json(const Settings& settings);

// Every key optional (missing ones take their defaults); a key outside the seven, a key given
// twice, a wrong type, a revision that is no integer in 0..largest_revision, or anything but white
// space after the object makes the document unreadable.
std::optional<Settings> settings_from_json(std::string_view text);

}  // namespace velquor::settings_store
