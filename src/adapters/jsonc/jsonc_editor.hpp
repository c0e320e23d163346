#pragma once
// Writes one key of a JSON or JSON-with-comments text as a small text edit: a replaced value
// keeps its key, position and the comments around it; a new member goes at the end of its object
// with the file's indentation; removing a member takes its comma (never leaving a strict file with
// a trailing comma); objects that an edit leaves empty are removed, the root excepted.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/common/error_codes.hpp"
#include "adapters/common/field_change.hpp"
#include "adapters/jsonc/jsonc_tree.hpp"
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

// The whole new text after writing every change in list order (each change's `before` when
// reverting, else its `after`), as edit_jsonc_field one after another would give it, but parsing
// the text again only where a change touches what an earlier one edited. Objects that `kept`
// keeps stay when emptied. "JSON 格式无效。" when the text is no JSON-with-comments text,
// "配置根节点须为对象。" when its root is not an object.
Result<std::string> edit_jsonc_fields(std::string_view text, const std::vector<FieldChange>& changes, bool revert,
                                      const KeptObjects& kept);
// The same with the text's syntax tree already parsed (parse_tree of this very text).
Result<std::string> edit_jsonc_fields(std::string_view text, Tree tree, const std::vector<FieldChange>& changes,
                                      bool revert, const KeptObjects& kept);

}  // namespace velquor::adapters::jsonc
