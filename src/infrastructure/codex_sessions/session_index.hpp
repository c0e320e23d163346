#pragma once
// Codex's session index, `state_5.sqlite` in the folder codex_sqlite_home names, and the route table the program
// keeps inside it.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "infrastructure/sqlite/connection.hpp"

namespace velquor::codex_sessions {

inline constexpr std::string_view index_file_name = "state_5.sqlite";

inline std::filesystem::path index_path(const std::filesystem::path& folder) { return folder / index_file_name; }

// Opens the index of an existing database (never creating it in Codex's folder) with the busy
// time-out of the session routing. Failure: the conflict error.
Result<sqlite::Connection> open_session_index(const std::filesystem::path& folder, sqlite::OpenMode mode);

// The provider id of the thread's route, or nothing when it has none.
Result<std::optional<std::string>> query_session_route(sqlite::Connection& index, std::string_view thread_id);

// Tests only: another busy time-out than the 5 seconds of a real run; nothing restores it.
void set_busy_timeout_for_testing(std::optional<std::chrono::milliseconds> timeout);

}  // namespace velquor::codex_sessions
