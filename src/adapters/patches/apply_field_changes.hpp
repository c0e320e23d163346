#pragma once
// Turns a list of field changes into the new text of a file, in the file's own format, leaving
// every other byte as it was; in revert mode it first makes sure the file still holds exactly
// what was written. Every result is read back and compared with what the changes should give.

#include <string>
#include <string_view>
#include <vector>

#include "adapters/lib/error_codes.hpp"
#include "adapters/patches/field_change.hpp"
#include "core/json/value.hpp"
#include "core/result.hpp"

namespace velquor::adapters {

// text: the whole file as read (byte-order marks and CR LF allowed).
Result<std::string> apply_field_changes(std::string_view text, std::string_view format,
                                        const std::vector<FieldChange>& changes, bool revert);

// The same for a caller that has already parsed the text (after its byte-order marks) in this
// format, so a plan reads a large file once.
Result<std::string> apply_parsed_field_changes(std::string_view text, std::string_view format, const json::Value& parsed,
                                               const std::vector<FieldChange>& changes, bool revert);

}  // namespace velquor::adapters
