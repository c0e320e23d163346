#pragma once
// Windows file and package versions: 3 or 4 dot-separated unsigned 32-bit decimal parts
// (1.0.3218.0).

#include <optional>
#include <string>
#include <string_view>

namespace velquor::discovery {

// The text without surrounding white space when it is a dotted version, as written (leading zeros
// and a "+" before a part stay); nothing otherwise.
std::optional<std::string> parse_dotted_version(std::string_view text);

// True when a is greater than b, part by part from the left; a list that extends the other is
// greater. Parts that do not read as unsigned 32-bit numbers are left out.
bool compare_dotted_versions(std::string_view a, std::string_view b);

}  // namespace velquor::discovery
