#pragma once
// Where a JSON text repeats a key inside one object. The value model keeps only the last of
// repeated keys, so whether a repetition is allowed (free JSON values keep the later value) or
// makes a record invalid (a member given twice) is decided from these findings.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velquor::profile_store {

// One step from the root: a member key or an array index.
using PathStep = std::variant<std::string, std::size_t>;

struct DuplicateKey {
  std::vector<PathStep> object;  // the path of the object that holds the key twice
  std::string key;               // decoded
};

// The text must be valid JSON already (as accepted by json::read).
std::vector<DuplicateKey> find_duplicate_keys(std::string_view text);

}  // namespace velquor::profile_store
