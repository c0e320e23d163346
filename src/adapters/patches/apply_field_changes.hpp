#pragma once
// Turns a list of field changes into the new text of a file, in the file's own format, leaving
// every other byte as it was; in revert mode it first makes sure the file still holds exactly
// what was written. Every result is read back and compared with what the changes should give.

#include <string>
#include <string_view>
#include <vector>

#include "adapters/common/error_codes.hpp"
#include "adapters/common/field_change.hpp"
#include "adapters/lib/config_parse.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

// text: the whole file as read (byte-order marks and CR LF allowed). original (revert only): the
// document as it was before the switch, parsed in this format; the objects that were empty
// there (an `"env": {}`, an empty `[features]`) stay when the revert empties them again.
Result<std::string> apply_field_changes(std::string_view text, std::string_view format,
                                        const std::vector<FieldChange>& changes, bool revert,
                                        const json::Value* original = nullptr);

// The same for a caller that has already parsed the text (after its byte-order marks) in this
// format, so a plan reads a large file once; the document becomes the expected result in place.
// syntax: what that read kept of the text, which the editor takes over when the text needs no
// line-break conversion.
Result<std::string> apply_parsed_field_changes(std::string_view text, std::string_view format, json::Value parsed,
                                               const std::vector<FieldChange>& changes, bool revert,
                                               const json::Value* original = nullptr, ConfigSyntax* syntax = nullptr);

// A forward application whose expected result the planner already holds (the parsed text with
// every change applied to it in the value model): written once and read back once.
Result<std::string> apply_planned_field_changes(std::string_view text, std::string_view format,
                                                const json::Value& expected, const std::vector<FieldChange>& changes,
                                                ConfigSyntax* syntax = nullptr);

}  // namespace velquor::adapters
