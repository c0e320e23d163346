#pragma once
// An agent's installation as a scan shows it. The executable lookup answers `found` with a path
// and no version, or `not_found` with neither; the desktop finders add a version where the
// installation tells it.

#include <optional>
#include <string>

#include "core/enumerations.hpp"
#include "core/record/field.hpp"

namespace velquor {

struct ExecutableInfo {
  ExecutableStatus status = ExecutableStatus::not_found;
  std::optional<std::string> path;
  std::optional<std::string> version;

  bool operator==(const ExecutableInfo&) const = default;
};

constexpr auto describe(record::Tag<ExecutableInfo>) {
  return record::describe_record<ExecutableInfo>("ExecutableInfo", record::field("status", &ExecutableInfo::status),
                                                 record::field("path", &ExecutableInfo::path),
                                                 record::field("version", &ExecutableInfo::version));
}

}  // namespace velquor
