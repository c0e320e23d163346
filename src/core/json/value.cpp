#include "core/json/value.hpp"

namespace velquor::json {

Value Value::from_u64(std::uint64_t n) { return number(std::to_string(n)); }
Value Value::from_i64(std::int64_t n) { return number(std::to_string(n)); }

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const auto& object = as_object();
  auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
  if (!is_object()) return nullptr;
  auto& object = as_object();
  auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

}  // namespace velquor::json
