/*
 * Opens Codex's session index with the routing's busy time-out and reads one thread's route from
 * the program's table inside it; every failure here becomes the conflict error.
 */
#include "infrastructure/codex_sessions/session_index.hpp"

#include <atomic>

#include "infrastructure/codex_sessions/session_error.hpp"
#include "infrastructure/sqlite/row_readers.hpp"

namespace velquor::codex_sessions {

namespace {

constexpr std::chrono::milliseconds busy_timeout{5000};
// A negative value means no override. It is atomic so that a test can set it while another thread
// opens the index.
std::atomic<std::int64_t> busy_timeout_override{-1};

}  // namespace

void set_busy_timeout_for_testing(std::optional<std::chrono::milliseconds> timeout) {
  busy_timeout_override = timeout ? timeout->count() : -1;
}

Result<sqlite::Connection> open_session_index(const std::filesystem::path& folder, sqlite::OpenMode mode) {
  auto index = sqlite::Connection::open(index_path(folder), mode);
  if (!index) return session_failure();
  // Read once, so the value that is checked is the value used; an override of zero is accepted.
  const std::int64_t override_ms = busy_timeout_override;
  if (!index->set_busy_timeout(override_ms >= 0 ? std::chrono::milliseconds(override_ms) : busy_timeout)) {
    return session_failure();
  }
  return std::move(*index);
}

Result<std::optional<std::string>> query_session_route(sqlite::Connection& index, std::string_view thread_id) {
  auto route = index.cached("SELECT provider_id FROM norrow_session_routes WHERE thread_id=?");
  if (!route || !route->bind_all(thread_id)) return session_failure();
  auto row = route->step();
  if (!row) return session_failure();
  // A step that yields no row means the thread has no route, which is not a failure.
  if (!*row) return std::optional<std::string>();
  auto provider = sqlite::column_text(*route, 0);
  if (!provider) return session_failure();
  return std::optional<std::string>(std::move(*provider));
}

}  // namespace velquor::codex_sessions
