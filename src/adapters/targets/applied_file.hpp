#pragma once
// A target file as read and as planned. The profile store keeps these records; the target
// planning and revert of the adapters take and return them, so they are declared here, below
// both.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/common/field_change.hpp"
#include "core/record/field.hpp"

namespace velquor::adapters {

// One target file as read.
struct RawFile {
  // The canonical path, as the platform's path text (on POSIX its bytes, which need not be UTF-8;
  // such a path cannot be saved).
  std::string path;
  // The whole text, none when the file does not exist; a first U+FEFF stands for a byte-order mark.
  std::optional<std::string> text;
  // Change marker, compared only for equality: "absent", or content hash, write time and path.
  std::string stamp;

  bool operator==(const RawFile&) const = default;
};

// One target file as the application wrote it.
struct AppliedFile {
  RawFile before;
  RawFile after;
  std::string format;  // "toml", "yaml", "jsonc" or "json"
  std::vector<FieldChange> changes;

  bool operator==(const AppliedFile&) const = default;
};

constexpr auto describe(record::Tag<RawFile>) {
  return record::describe_record<RawFile>("RawFile", record::field("path", &RawFile::path),
                                          record::field("text", &RawFile::text), record::field("stamp", &RawFile::stamp));
}

constexpr auto describe(record::Tag<AppliedFile>) {
  return record::describe_record<AppliedFile>(
      "AppliedFile", record::field("before", &AppliedFile::before), record::field("after", &AppliedFile::after),
      record::field("format", &AppliedFile::format), record::field("changes", &AppliedFile::changes));
}

// The format name a file is planned under, by its extension compared exactly: "toml"; "yaml" for
// yml and yaml; "jsonc"; "json" for anything else, no extension included.
std::string format_for_path(std::string_view path);

// The path's last component, nothing when it has none.
std::optional<std::string_view> path_file_name(std::string_view path);

}  // namespace velquor::adapters
