#pragma once
// Declaring a record once: its name and its fields in declaration order. One generic reader
// (record/reader.hpp) and one writer (record/writer.hpp) serve every record so declared.
//
//   struct ReadPreview { std::string source_id; std::string expected_content_hash; };
//   constexpr auto describe(record::Tag<ReadPreview>) {
//     return record::describe_record<ReadPreview>("ReadPreview",
//         record::field("sourceId", &ReadPreview::source_id),
//         record::field("expectedContentHash", &ReadPreview::expected_content_hash));
//   }
//
// `describe` is found by argument-dependent lookup, so it lives beside the record.

#include <string_view>
#include <tuple>

namespace velquor::record {

template <typename T>
struct Tag {};

template <typename R, typename M>
struct Field {
  using RecordType = R;
  using MemberType = M;

  std::string_view key;
  M R::*member;
  // For stored files written by older versions: a missing member keeps the value that the
  // record's default constructor gives it instead of making the record invalid.
  bool default_when_missing = false;

  constexpr Field or_default() const {
    Field copy = *this;
    copy.default_when_missing = true;
    return copy;
  }
};

template <typename R, typename M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
  return Field<R, M>{key, member, false};
}

template <typename R, typename... Fs>
struct Description {
  std::string_view name;
  std::tuple<Fs...> fields;
  static constexpr std::size_t size = sizeof...(Fs);
};

template <typename R, typename... Fs>
constexpr Description<R, Fs...> describe_record(std::string_view name, Fs... fields) {
  return Description<R, Fs...>{name, std::tuple<Fs...>{fields...}};
}

template <typename T>
concept Described = requires { describe(Tag<T>{}); };

template <Described T>
constexpr auto description_of() {
  return describe(Tag<T>{});
}

// Calls fn(field, index) for each field in declaration order; stops when fn returns false.
template <typename D, typename Fn>
constexpr bool for_each_field(const D& description, Fn&& fn) {
  return std::apply(
      [&](const auto&... fields) {
        std::size_t index = 0;
        return (fn(fields, index++) && ...);
      },
      description.fields);
}

}  // namespace velquor::record
