#pragma once
// Zeroes every string of a parsed tree in place (member keys excepted), for trees read from text
// that may hold a key: a stored record, a provider's answer. It sits beside secret_buffer, whose
// cleanse it uses, so the JSON folder stays below the core folder.

#include "core/json/value.hpp"

namespace velquor::json {

void wipe_texts(Value& value);

}  // namespace velquor::json
