#pragma once
// Which container a record member is, for the generic reader and writer and for code that walks
// records the same way.

#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace velquor::record {

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename T>
struct is_vector : std::false_type {};
template <typename T, typename A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <typename T>
struct is_string_map : std::false_type {};
template <typename V, typename C, typename A>
struct is_string_map<std::map<std::string, V, C, A>> : std::true_type {};

}  // namespace velquor::record
