#pragma once
// Zeroes every string of a parsed tree in place (member keys excepted), for trees read from text
// that may hold a key: a stored record, a provider's answer.

#include "core/json/value.hpp"

namespace velquor::json {

void wipe_texts(Value& value);

}  // namespace velquor::json
