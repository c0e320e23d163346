#pragma once
// A Codex home built for a test or a benchmark: a real state_5.sqlite whose `threads` table has
// Codex's columns and some decoys, and real rollout files whose first line is a session record.

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "infrastructure/sqlite/connection.hpp"
#include "infrastructure/sqlite/row_readers.hpp"

namespace velquor::testing {

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The session's base instructions as Codex writes them into the header: prose with quotes, line
// breaks and a few non-ASCII characters, JSON-escaped, about `bytes` long.
inline std::string escaped_instructions(std::size_t bytes) {
  static constexpr std::string_view paragraph =
      R"(You are Codex, a coding agent running in a terminal.\n\n## Rules\n- Prefer \"rg\" over \"grep\"; )"
      R"(keep edits small and explain them — briefly.\n- Never run destructive commands without approval.\n\n)";
  std::string text;
  while (text.size() < bytes) text += paragraph;
  text.resize(bytes);
  while (!text.empty() && (text.back() == '\\' || static_cast<unsigned char>(text.back()) >= 0x80)) text.pop_back();
  return text;
}

// A session record like the ones Codex writes, with the provider in the middle of the payload and,
// when `instructions` is not zero, the base instructions after it, as real headers (12-20 KB) do.
inline std::string codex_header(std::string_view id, std::string_view provider, std::size_t instructions = 0) {
  const std::string base =
      instructions == 0 ? std::string() : R"("base_instructions":{"text":")" + escaped_instructions(instructions) + R"("},)";
  return R"({"timestamp":"2025-06-01T10:00:00.000Z","type":"session_meta","payload":{"id":")" + std::string(id) +
         R"(","timestamp":"2025-06-01T10:00:00.000Z","cwd":"/work/project","originator":"codex_cli_rs",)"
         R"("cli_version":"0.40.0","instructions":null,"model_provider":")" +
         std::string(provider) + R"(",)" + base + R"("git":{"commit_hash":"0a1b2c","branch":"main"}}})" + "\n";
}

// A thread id of Codex's form (a UUID), numbered.
inline std::string codex_thread_id(int number) {
  std::string digits = std::to_string(number);
  return "0197a3c2-1d2e-7f00-9a8b-" + std::string(12 - digits.size(), '0') + digits;
}

inline constexpr std::string_view rollout_body =
    R"({"timestamp":"2025-06-01T10:00:01.000Z","type":"response_item","payload":{"type":"message","role":"user"}})"
    "\n"
    R"({"timestamp":"2025-06-01T10:00:02.000Z","type":"event_msg","payload":{"type":"token_count"}})"
    "\n";

class CodexHome {
 public:
  // The index goes into `sqlite_home` when one is given (Codex's sqlite_home setting), else the home.
  explicit CodexHome(std::filesystem::path home, bool wal = true, std::filesystem::path sqlite_home = {})
      : home_(std::move(home)) {
    std::filesystem::create_directories(home_ / "sessions");
    if (sqlite_home.empty()) sqlite_home = home_;
    std::filesystem::create_directories(sqlite_home);
    auto db = sqlite::Connection::open(sqlite_home / "state_5.sqlite", sqlite::OpenMode::read_write_create);
    if (!db) throw std::runtime_error(db.error().message);
    db_.emplace(std::move(*db));
    execute(std::string(wal ? "PRAGMA journal_mode=WAL;" : "") +
            "CREATE TABLE threads(id TEXT PRIMARY KEY, rollout_path TEXT NOT NULL, created_at INTEGER NOT NULL,"
            " updated_at INTEGER NOT NULL, source TEXT NOT NULL, model_provider TEXT NOT NULL, cwd TEXT NOT NULL,"
            " title TEXT NOT NULL, sandbox_policy TEXT NOT NULL, archived INTEGER NOT NULL DEFAULT 0,"
            " git_sha TEXT, first_user_message TEXT NOT NULL DEFAULT '');"
            "CREATE INDEX idx_threads_provider ON threads(model_provider);");
  }

  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path rollout(std::string_view id) const {
    if (!codex_layout_) return home_ / "sessions" / (std::string(id) + ".jsonl");
    return home_ / "sessions/2025/06/01" / ("rollout-2025-06-01T10-00-00-" + std::string(id) + ".jsonl");
  }

  // From here on, threads are made as Codex makes them: dated folders, and headers carrying
  // `instructions` bytes of base instructions.
  void use_codex_layout(std::size_t instructions) {
    codex_layout_ = true;
    instructions_ = instructions;
  }

  // A thread row and its rollout file; the header names `header_provider` (the row's own by default).
  std::filesystem::path add_thread(std::string_view id, std::string_view row_provider, std::string_view source = "cli",
                                   std::optional<std::string> header_provider = std::nullopt) {
    const auto path = rollout(id);
    write_whole_file(path, codex_header(id, header_provider ? *header_provider : std::string(row_provider), instructions_) +
                               std::string(rollout_body));
    add_row(id, path.string(), row_provider, source);
    return path;
  }

  void add_row(std::string_view id, std::string_view rollout_path, std::string_view row_provider,
               std::string_view source = "cli") {
    auto insert = db().cached(
        "INSERT INTO threads(id,rollout_path,created_at,updated_at,source,model_provider,cwd,title,sandbox_policy,"
        "git_sha) VALUES(?,?,1717236000,1717236060,?,?,'/work/project','Fix the build','workspace-write','0a1b2c')");
    check(insert && insert->bind_all(id, rollout_path, source, row_provider) && insert->run());
  }

  void execute(const std::string& sql) {
    auto done = db().execute(sql);
    if (!done) throw std::runtime_error(done.error().message + " in " + sql);
  }

  void set_route(std::string_view id, std::string_view provider, std::string_view source_provider = "") {
    execute(
        "CREATE TABLE IF NOT EXISTS norrow_session_routes(thread_id TEXT PRIMARY KEY,provider_id TEXT NOT NULL,"
        "source_provider TEXT NOT NULL DEFAULT '');");
    auto insert = db().cached("INSERT OR REPLACE INTO norrow_session_routes VALUES(?,?,?)");
    check(insert && insert->bind_all(id, provider, source_provider) && insert->run());
  }

  std::optional<std::string> text_query(std::string_view sql, std::string_view argument) {
    auto query = db().cached(sql);
    check(query && query->bind_all(argument));
    auto row = query->step();
    check(row.has_value());
    if (!*row) return std::nullopt;
    auto text = sqlite::column_text(*query, 0);
    check(text.has_value());
    return *text;
  }

  std::optional<std::string> row_provider(std::string_view id) {
    return text_query("SELECT model_provider FROM threads WHERE id=?", id);
  }
  std::optional<std::string> route(std::string_view id) {
    if (!has_schema_object("norrow_session_routes")) return std::nullopt;
    return text_query("SELECT provider_id FROM norrow_session_routes WHERE thread_id=?", id);
  }
  bool has_schema_object(std::string_view name) {
    return text_query("SELECT name FROM sqlite_master WHERE name=?", name).has_value();
  }
  std::string header(std::string_view id) const {
    const std::string bytes = read_whole_file(rollout(id));
    return bytes.substr(0, bytes.find('\n') + 1);
  }

  sqlite::Connection& db() { return *db_; }
  // Lets another connection open the file alone (for tests of a missing or replaced index).
  void close() { db_.reset(); }

 private:
  static void check(bool ok) {
    if (!ok) throw std::runtime_error("test database statement failed");
  }

  std::filesystem::path home_;
  std::optional<sqlite::Connection> db_;
  bool codex_layout_ = false;
  std::size_t instructions_ = 0;
};

}  // namespace velquor::testing
