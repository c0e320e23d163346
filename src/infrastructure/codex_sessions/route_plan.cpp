#include "infrastructure/codex_sessions/route_plan.hpp"

#include "core/json/reader.hpp"
#include "infrastructure/codex_sessions/rollout_path.hpp"
#include "infrastructure/codex_sessions/session_error.hpp"
#include "infrastructure/codex_sessions/session_header.hpp"
#include "infrastructure/codex_sessions/session_index.hpp"
#include "infrastructure/sqlite/row_readers.hpp"
#include "platform/files/file_info.hpp"

namespace velquor::codex_sessions {

namespace {

// One thread the plan takes over.
struct Candidate {
  std::string id;
  std::string path;
  std::string row_provider;
  std::string header;
  std::optional<std::string> route;
  std::string header_provider;
};

Result<std::string> provider_named_by(std::string_view header) {
  auto parsed = json::read(header);
  if (!parsed) return session_failure();
  const json::Value* payload = parsed->find("payload");
  const json::Value* provider = payload == nullptr ? nullptr : payload->find("model_provider");
  if (provider == nullptr || !provider->is_string()) return session_failure();
  return provider->as_string();
}

Result<bool> route_table_exists(sqlite::Connection& index) {
  auto exists =
      index.prepare("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='norrow_session_routes')");
  if (!exists) return session_failure();
  auto row = exists->step();
  if (!row || !*row) return session_failure();
  auto value = sqlite::column_bool(*exists);
  if (!value) return session_failure();
  return *value;
}

Result<std::string> text_column(const sqlite::Statement& row, int index) {
  auto text = sqlite::column_text(row, index);
  if (!text) return session_failure();
  return std::move(*text);
}

}  // namespace

Result<std::optional<Journal>> plan_session_routes(const std::filesystem::path& home, std::string_view provider) {
  if (!files::path_info(index_path(home))) return std::optional<Journal>();
  auto canonical = files::final_path(home);
  if (!canonical) return session_failure();
  const std::filesystem::path& canonical_home = *canonical;

  sqlite::Connection index = TRY(open_session_index(home, sqlite::OpenMode::read_only));
  auto threads =
      index.prepare("SELECT id,rollout_path,model_provider FROM threads WHERE source IN ('cli','vscode','unknown')");
  if (!threads) return session_failure(SessionFailure::unsupported_schema);

  std::string product = provider == "v" ? std::string("v") : default_session_provider();
  const bool routes_exist = TRY(route_table_exists(index));

  std::vector<Candidate> candidates;
  for (;;) {
    auto row = threads->step();
    if (!row) return session_failure();
    if (!*row) break;
    Candidate candidate;
    candidate.id = TRY(text_column(*threads, 0));
    candidate.path = TRY(text_column(*threads, 1));
    candidate.row_provider = TRY(text_column(*threads, 2));
    if (routes_exist) candidate.route = TRY(query_session_route(index, candidate.id));

    const bool product_route = candidate.route && is_product_provider(*candidate.route);
    auto concerned = [&](const std::string& value) {
      return value == provider || (product_route && value == *candidate.route);
    };
    if (!is_switchable_provider(candidate.row_provider) && !concerned(candidate.row_provider)) continue;
    // A route of another program or of the user's own making is not ours to move.
    if (candidate.route && !product_route) return session_failure();

    auto rollout = TRY(open_rollout(path_from_utf8(candidate.path), canonical_home, RolloutFile::Access::read));
    if (!rollout) continue;  // deleted since Codex indexed it
    candidate.header = TRY(read_session_header(*rollout));
    candidate.header_provider = TRY(provider_named_by(candidate.header));
    if (!is_switchable_provider(candidate.header_provider)) {
      if (!concerned(candidate.header_provider) || candidate.header_provider.empty()) return session_failure();
      // Too short to hold `velq` at equal length: every header goes to the legacy id instead.
      if (candidate.header_provider.size() < std::string_view("velq").size()) product = "v";
    }
    if (candidate.route == "v") product = "v";
    candidates.push_back(std::move(candidate));
  }

  Journal journal;
  journal.home = utf8_of(canonical_home);
  journal.provider = product;
  for (Candidate& candidate : candidates) {
    std::string header_after = TRY(rewrite_session_header(candidate.header, candidate.id, product));
    ++journal.managed_threads;
    if (!candidate.route) {
      journal.bindings.push_back(candidate.id);
      journal.binding_sources[candidate.id] = candidate.header_provider;
    } else if (*candidate.route != product) {
      journal.previous_bindings[candidate.id] = *candidate.route;
    }
    if (header_after != candidate.header || candidate.row_provider != product) {
      journal.changes.push_back(
          make_change(candidate.id, candidate.path, candidate.row_provider, candidate.header, header_after));
    }
  }
  return journal;
}

}  // namespace velquor::codex_sessions
