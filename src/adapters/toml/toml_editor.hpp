#pragma once
// Writes one key of a TOML document, keeping everything else: a replaced value keeps its key,
// its spacing and the comment after it; a new key goes at the end of its table; missing tables are
// created (header sections under header tables, dotted keys under dotted tables, entries inside
// inline tables); tables that an edit leaves empty are removed.

#include <optional>
#include <string>

#include "adapters/common/error_codes.hpp"
#include "adapters/common/field_change.hpp"
#include "adapters/toml/toml_document.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

// The TOML text of a value: integers, strings, booleans, arrays, inline tables with keys in
// ascending order; a date-time marker object is written back as the date-time it stands for.
Result<std::string> json_to_toml_value(const json::Value& value);

namespace toml_edit {

// Sets (value present) or removes (absent) the key at the path from the root table; tables that
// `kept` keeps stay when the edit empties them. An error may leave the document partly edited;
// the caller discards it.
Status edit_toml_field(Document& document, const KeyPath& path, const std::optional<json::Value>& value,
                       const KeptObjects& kept = {});

}  // namespace toml_edit
}  // namespace velquor::adapters
