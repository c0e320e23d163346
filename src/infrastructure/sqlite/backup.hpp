#pragma once
// SQLite's online backup: a consistent copy of a live database into a file, taken while other
// connections go on reading and writing the source.

#include <filesystem>
#include <functional>
#include <string_view>

#include "infrastructure/sqlite/connection.hpp"

namespace velquor::sqlite {

struct BackupOptions {
  int pages_per_step = 100;
  // A write by another connection between two steps makes SQLite start the copy again from the
  // first page; a source that keeps changing would never finish, so the restarts are counted.
  int max_restarts = 8;
  // Called after every step that did not finish the copy (tests change the source here).
  std::function<void()> after_step;
};

// Copies the database `schema` ("main") of `source` into `destination`, which is opened for
// reading and writing and created when missing. A step that finds the source busy or locked ends
// the copy with that error.
Expected<void> backup_database(Connection& source, std::string_view schema, const std::filesystem::path& destination,
                               const BackupOptions& options = {});

}  // namespace velquor::sqlite
