#include "core/wipe_json_texts.hpp"

#include "core/secret_buffer.hpp"

namespace velquor::json {

// Recursion is bounded by the reader's depth limit.
void wipe_texts(Value& value) {
  switch (value.kind()) {
    case Kind::string:
      cleanse(value.as_string());
      break;
    case Kind::array:
      for (auto& element : value.as_array()) wipe_texts(element);
      break;
    case Kind::object:
      for (auto& [key, member] : value.as_object()) wipe_texts(member);
      break;
    default:
      break;
  }
}

}  // namespace velquor::json
