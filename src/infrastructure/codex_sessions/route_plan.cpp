#include "infrastructure/codex_sessions/route_plan.hpp"

#include "core/json/reader.hpp"
#include "core/sha256_hex.hpp"
#include "infrastructure/codex_sessions/rollout_path.hpp"
#include "infrastructure/codex_sessions/session_error.hpp"
#include "infrastructure/codex_sessions/session_header.hpp"
#include "infrastructure/codex_sessions/session_index.hpp"
#include "infrastructure/codex_sessions/side_by_side.hpp"
#include "infrastructure/sqlite/row_readers.hpp"
#include "platform/files/file_system.hpp"

namespace velquor::codex_sessions {

namespace {

// One thread the plan takes over. Its header is not kept (10,000 of them would hold well over a
// hundred megabytes): the change is made as the header is read, for the product id known then.
struct Candidate {
  std::string id;
  std::string path;
  std::string row_provider;
  std::optional<std::string> route;
  std::string header_provider;
  bool legacy = false;  // the thread needs the legacy id: every header then moves to it
  std::string product;  // the product id `change` moves the header to
  Change change;
};

// The provider the switch is asked to take sessions from, or the product id of the thread's route.
bool concerned(const Candidate& candidate, std::string_view provider, const std::string& value) {
  const bool product_route = candidate.route && is_product_provider(*candidate.route);
  return value == provider || (product_route && value == *candidate.route);
}

// The header's provider; nothing when the header names none (the member is optional in Codex's
// format, absent or null), which leaves the thread out of the plan.
Result<std::optional<std::string>> provider_in(const json::Value& header) {
  const json::Value* payload = header.find("payload");
  const json::Value* provider = payload == nullptr ? nullptr : payload->find("model_provider");
  if (provider == nullptr || provider->is_null()) return std::optional<std::string>();
  if (!provider->is_string()) return session_failure();
  return std::optional<std::string>(provider->as_string());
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

Result<Change> change_for(std::string_view header, json::Value parsed, const Candidate& candidate,
                          std::string_view product) {
  std::string header_after = TRY(rewrite_session_header(header, std::move(parsed), candidate.id, product));
  return make_change(candidate.id, candidate.path, candidate.row_provider, header, header_after);
}

// Reads the candidate's rollout header and makes its change for `product`, or for the legacy id
// when the thread itself needs that. False: the thread is left out (its file is gone, is not one
// of Codex's own, or its header names no provider). Touches nothing but the candidate and its file,
// so candidates are planned side by side.
Result<bool> plan_candidate(Candidate& candidate, const std::filesystem::path& home, std::string_view provider,
                            std::string_view product) {
  auto rollout = TRY(open_plannable_rollout(path_from_utf8(candidate.path), home));
  if (!rollout) return false;  // deleted since Codex indexed it, or not a file of Codex's own
  const std::string header = TRY(read_session_header(*rollout));
  auto parsed = json::read(header);  // once: the rewrite below takes it
  if (!parsed) return session_failure();
  auto header_provider = TRY(provider_in(*parsed));
  if (!header_provider) return false;
  candidate.header_provider = std::move(*header_provider);
  if (!is_switchable_provider(candidate.header_provider)) {
    if (!concerned(candidate, provider, candidate.header_provider) || candidate.header_provider.empty()) {
      return session_failure();
    }
    // Too short to hold `velq` at equal length: every header goes to the legacy id instead.
    if (candidate.header_provider.size() < std::string_view("velq").size()) candidate.legacy = true;
  }
  if (candidate.route == "v") candidate.legacy = true;
  candidate.product = candidate.legacy ? std::string("v") : std::string(product);
  candidate.change = TRY(change_for(header, std::move(*parsed), candidate, candidate.product));
  return true;
}

// A candidate planned for `velq` before the scan settled on `v`: its header is read again, and
// must still be the one planned from.
Status replan_for(Candidate& candidate, const std::filesystem::path& home, std::string_view product) {
  auto rollout = TRY(open_existing_rollout(path_from_utf8(candidate.path), home, RolloutFile::Access::read));
  const std::string header = TRY(read_session_header(rollout));
  if (sha256_hex(header) != candidate.change.header_sha256_before) return session_failure();
  auto parsed = json::read(header);
  if (!parsed) return session_failure();
  candidate.change = TRY(change_for(header, std::move(*parsed), candidate, product));
  candidate.product = product;
  return {};
}

}  // namespace

Result<std::optional<Journal>> plan_session_routes(const std::filesystem::path& home, std::string_view provider,
                                                  const std::filesystem::path& sqlite_home) {
  const files::FileSystem& fs = files::native_file_system();
  const std::filesystem::path& folder = sqlite_home.empty() ? home : sqlite_home;
  if (!fs.status(index_path(folder))) return std::optional<Journal>();
  auto canonical = fs.final_path(home);
  auto canonical_folder = fs.final_path(folder);
  if (!canonical || !canonical_folder) return session_failure();
  const std::filesystem::path& canonical_home = *canonical;

  sqlite::Connection index = TRY(open_session_index(*canonical_folder, sqlite::OpenMode::read_only));
  auto threads =
      index.prepare("SELECT id,rollout_path,model_provider FROM threads WHERE source IN ('cli','vscode','unknown')");
  if (!threads) return session_failure(SessionFailure::unsupported_schema);

  std::string product = provider == "v" ? std::string("v") : default_session_provider();
  const bool routes_exist = TRY(route_table_exists(index));

  // The index is read first, each row's rollout header after it: the headers are read side by
  // side. The outcome is the one of reading both row by row: the first failure in row order
  // counts, and a row's failure stops the rows after it.
  std::vector<Candidate> candidates;
  std::optional<AppError> row_failure;
  auto read_row = [&]() -> Result<bool> {
    auto row = threads->step();
    if (!row) return session_failure();
    if (!*row) return false;
    Candidate candidate;
    candidate.id = TRY(text_column(*threads, 0));
    candidate.path = TRY(text_column(*threads, 1));
    candidate.row_provider = TRY(text_column(*threads, 2));
    if (routes_exist) candidate.route = TRY(query_session_route(index, candidate.id));
    if (!is_switchable_provider(candidate.row_provider) && !concerned(candidate, provider, candidate.row_provider)) {
      return true;
    }
    // A route of another program or of the user's own making is not ours to move.
    if (candidate.route && !is_product_provider(*candidate.route)) return session_failure();
    candidates.push_back(std::move(candidate));
    return true;
  };
  for (;;) {
    auto more = read_row();
    if (!more) {
      row_failure = std::move(more).error();
      break;
    }
    if (!*more) break;
  }

  std::vector<Result<bool>> planned(candidates.size(), false);
  run_side_by_side(candidates.size(), processor_threads(), [&](std::size_t i) {
    planned[i] = plan_candidate(candidates[i], canonical_home, provider, product);
  });
  std::vector<Candidate> kept;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!TRY(std::move(planned[i]))) continue;
    Candidate& candidate = candidates[i];
    if (candidate.legacy) product = "v";
    // Planned for `velq` while an earlier thread already needed the legacy id.
    if (candidate.product != product) TRY(replan_for(candidate, canonical_home, product));
    kept.push_back(std::move(candidate));
  }
  if (row_failure) return tl::unexpected(std::move(*row_failure));
  candidates = std::move(kept);

  Journal journal;
  journal.home = utf8_of(canonical_home);
  if (*canonical_folder != canonical_home) journal.sqlite_home = utf8_of(*canonical_folder);
  journal.provider = product;
  for (Candidate& candidate : candidates) {
    if (candidate.product != product) TRY(replan_for(candidate, canonical_home, product));
    ++journal.managed_threads;
    if (!candidate.route) {
      journal.bindings.push_back(candidate.id);
      journal.binding_sources[candidate.id] = candidate.header_provider;
    } else if (*candidate.route != product) {
      journal.previous_bindings[candidate.id] = *candidate.route;
    }
    const Change& change = candidate.change;
    if (change.header_sha256_before != change.header_sha256_after || candidate.row_provider != product) {
      journal.changes.push_back(std::move(candidate.change));
    }
  }
  return journal;
}

}  // namespace velquor::codex_sessions
