/*
 * Releases JSON trees without recursion, builds integer numbers and looks up object members. The
 * destructor checks whether any child is a non-empty array or object. If so, it moves those
 * children into a work list, then pops them one by one and moves each one's own filled children
 * out before it is destroyed. find answers only for objects.
 */
#include "core/json/value.hpp"

namespace velquor::json {
namespace {

// Only a non-empty container counts, since an empty one holds nothing whose destruction could go
// deeper.
bool is_filled_container(const Value& value) {
  return (value.is_array() && !value.as_array().empty()) || (value.is_object() && !value.as_object().empty());
}

// Moves the children that hold further values out into the work list, so that destroying the
// value afterwards goes one level deep only.
void take_filled_children(Value& value, std::vector<Value>& pending) {
  if (value.is_array()) {
    for (Value& element : value.as_array()) {
      if (is_filled_container(element)) pending.push_back(std::move(element));
    }
  } else if (value.is_object()) {
    for (auto& [key, member] : value.as_object()) {
      if (is_filled_container(member)) pending.push_back(std::move(member));
    }
  }
}

bool has_filled_child(const Value& value) {
  if (value.is_array()) {
    for (const Value& element : value.as_array()) {
      if (is_filled_container(element)) return true;
    }
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.as_object()) {
      if (is_filled_container(member)) return true;
    }
  }
  return false;
}

}  // namespace

Value::~Value() {
  // A value with no filled child returns here without allocating the work list.
  if (!has_filled_child(*this)) return;
  std::vector<Value> pending;
  take_filled_children(*this, pending);
  while (!pending.empty()) {
    // The value is moved out of the list before its children are pushed, because push_back may
    // reallocate pending and would leave a reference to its back dangling.
    Value next = std::move(pending.back());
    pending.pop_back();
    take_filled_children(next, pending);
  }
}

// The number text is plain decimal, e.g. from_i64(-42) holds "-42".
Value Value::from_u64(std::uint64_t n) { return number(std::to_string(n)); }
Value Value::from_i64(std::int64_t n) { return number(std::to_string(n)); }

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const auto& object = as_object();
  // Object is ordered with std::less<>, so the string_view key is looked up without building a
  // std::string.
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
