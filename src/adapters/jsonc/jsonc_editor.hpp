#pragma once
// Writes one key of a JSON or JSON-with-comments text as a small text edit: a replaced value
// keeps its key, position and the comments around it; a new member goes at the end of its object
// with the file's indentation; removing a member takes its comma (never leaving a strict file with
// a trailing comma); objects that an edit leaves empty are removed, the root excepted.

#include <optional>
#include <string>
#include <string_view>

#include "adapters/jsonc/jsonc_tree.hpp"
#include "adapters/lib/error_codes.hpp"
#include "adapters/patches/field_change.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters::jsonc {

struct Layout {
  std::string indent_unit = "  ";  // one level, as the file indents
  bool multi_line = true;
};

// The text of a value at a given indentation: members in ascending key order (as the value
// model holds them), nested containers one unit deeper; on one line when layout says so.
std::string format_json_value(const json::Value& value, const Layout& layout, std::string_view base_indent);

// The whole new text after setting (value present) or removing the key at the path inside the
// root object of the tree.
Result<std::string> edit_jsonc_field(std::string_view text, const Tree& tree, const KeyPath& path,
                                     const std::optional<json::Value>& value);

}  // namespace velquor::adapters::jsonc
