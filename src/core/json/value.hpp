#pragma once
// The JSON value model shared by the command contract, the adapters and the stores.
// A number keeps its exact source text (never converted to floating point), and an object is a
// map whose keys are unique and iterate in ascending order of their UTF-8 bytes.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velquor::json {

class Value;
using Array = std::vector<Value>;
// std::string compares through char_traits<char>, which orders as unsigned bytes.
using Object = std::map<std::string, Value, std::less<>>;

// A number held as the exact text it was written with ("1.50", "-0", "1e400").
struct Number {
  std::string text;
  bool operator==(const Number&) const = default;
};

enum class Kind { null, boolean, number, string, array, object };

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(Number n) : data_(std::move(n)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  // Destroys nested arrays and objects with a work list instead of one call per level, so a
  // tree of any depth is released without exhausting the stack.
  ~Value();
  Value(const Value&) = default;
  Value(Value&&) = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) = default;

  // Integers in plain decimal form.
  static Value from_u64(std::uint64_t n);
  static Value from_i64(std::int64_t n);
  // The caller vouches that text is a valid JSON number.
  static Value number(std::string text) { return Value(Number{std::move(text)}); }

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::null; }
  bool is_bool() const { return kind() == Kind::boolean; }
  bool is_number() const { return kind() == Kind::number; }
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }

  // Accessors require the matching kind (checked by std::get).
  bool as_bool() const { return std::get<bool>(data_); }
  const std::string& number_text() const { return std::get<Number>(data_).text; }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // The member under key when this is an object holding it, else nullptr.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  bool operator==(const Value& other) const { return data_ == other.data_; }

 private:
  std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> data_;
};

}  // namespace velquor::json
