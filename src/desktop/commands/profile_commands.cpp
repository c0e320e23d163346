/*
 * Bodies of the seven profile commands, each given to run_command with its request and reply
 * types. A body runs at most one pre-step outside the profile lock, either an OpenCode version
 * refresh or a Codex catalog load. It then runs one profile job that calls a single ProfileService
 * use case. Each request is moved into a mutable lambda so the job can move its fields on into the
 * service call. A failed pre-step ends save and switch before their job runs. profile_documents
 * drops a catalog failure, and the refresh in profiles_get cannot fail.
 */
#include "desktop/commands/profile_commands.hpp"

#include "core/contract/profile_payloads.hpp"
#include "core/contract/profile_results.hpp"
#include "desktop/commands/command_frame.hpp"
#include "desktop/commands/profile_presteps.hpp"
#include "desktop/jobs/profile_jobs.hpp"

namespace velquor::desktop {
namespace {

using profiles::ProfileService;
using CardList = std::vector<contract::ProfileCard>;
using DocumentList = std::vector<contract::ProfileDocument>;

asio::awaitable<Result<CardList>> profiles_get_body(AppHandle app, contract::Empty) {
  // The refresh is not forced, so OpenCode is probed only when the cached version is missing or
  // stale, and the cards are then listed with whatever version is cached.
  co_await refresh_opencode_version(app, false);
  auto job = [](ProfileService& service) -> Result<CardList> { return service.list_profile_cards(); };
  co_return co_await run_profile_job(app, std::move(job));
}

// The version or catalog a site profile of this agent needs, before its job runs.
asio::awaitable<Status> site_prestep(AppHandle app, AgentId agent) {
  // Only OpenCode and Codex have a pre-step; every other agent gets an empty Status at once.
  if (agent == AgentId::opencode) {
    // The forced refresh never fails, so this branch always ends in success.
    co_await refresh_opencode_version(app, true);
  } else if (agent == AgentId::codex) {
    // A catalog failure such as CODEX_CATALOG_UNAVAILABLE is returned as is, and the caller stops
    // before its job.
    co_return co_await load_bundled_codex_catalog(app);
  }
  co_return Status{};
}

asio::awaitable<Result<contract::ProfileCard>> profile_save_body(AppHandle app, contract::SaveProfile request) {
  // Only an activating save runs the pre-step; a plain save goes straight to the job.
  if (request.activate) {
    Status ready = co_await site_prestep(app, request.agent_id);
    if (!ready) co_return fail(std::move(ready.error()));
  }
  auto job = [request = std::move(request)](ProfileService& service) mutable {
    // An absent advanced block becomes an empty JSON object, so the service always receives one.
    return service.save_profile(request.agent_id, std::move(request.revision), std::move(request.key),
                                std::move(request.model), request.activate,
                                std::move(request.advanced).value_or(json::Object{}));
  };
  co_return co_await run_profile_job(app, std::move(job));
}

asio::awaitable<Result<contract::ProfileCard>> profile_switch_body(AppHandle app, contract::SwitchProfile request) {
  // Only a switch to a site profile runs the pre-step; any other kind goes straight to the job.
  if (request.kind == ProfileKind::site) {
    Status ready = co_await site_prestep(app, request.agent_id);
    if (!ready) co_return fail(std::move(ready.error()));
  }
  auto job = [request = std::move(request)](ProfileService& service) mutable {
    return service.switch_profile(request.agent_id, std::move(request.revision), request.kind);
  };
  co_return co_await run_profile_job(app, std::move(job));
}

asio::awaitable<Result<DocumentList>> profile_documents_body(AppHandle app, contract::SwitchProfile request) {
  // A catalog that cannot be loaded leaves the one the service already holds.
  if (request.agent_id == AgentId::codex && request.kind == ProfileKind::site) {
    // Runs only for a Codex site request. Its Status is kept in a variable only to be dropped.
    Status ignored = co_await load_bundled_codex_catalog(app);
    (void)ignored;
  }
  auto job = [request = std::move(request)](ProfileService& service) mutable {
    return service.profile_documents_for(request.agent_id, std::move(request.revision), request.kind);
  };
  co_return co_await run_profile_job(app, std::move(job));
}

asio::awaitable<Result<contract::ProfileCard>> profile_note_body(AppHandle app, contract::NoteProfile request) {
  // Notes need no pre-step; the agent, revision, kind and note go to the service as received.
  auto job = [request = std::move(request)](ProfileService& service) mutable {
    return service.set_profile_note(request.agent_id, std::move(request.revision), request.kind,
                                    std::move(request.note));
  };
  co_return co_await run_profile_job(app, std::move(job));
}

asio::awaitable<Result<contract::ProfileDraft>> profile_read_draft_body(AppHandle app,
                                                                        contract::ProfileRequest request) {
  // Reading a draft needs no version or catalog, unlike save and switch.
  auto job = [request = std::move(request)](ProfileService& service) mutable {
    return service.read_profile_draft(request.agent_id, std::move(request.revision));
  };
  co_return co_await run_profile_job(app, std::move(job));
}

asio::awaitable<Result<contract::ProfileCard>> profile_migrate_backup_body(AppHandle app,
                                                                           contract::ProfileRequest request) {
  // No pre-step; the single job does the whole migration and returns the resulting card.
  auto job = [request = std::move(request)](ProfileService& service) mutable {
    return service.migrate_legacy_backup(request.agent_id, std::move(request.revision));
  };
  co_return co_await run_profile_job(app, std::move(job));
}

}  // namespace

asio::awaitable<void> profiles_get(Invocation invocation, AppHandle app) {
  return run_command<contract::Empty, CardList>("profiles_get", std::move(invocation), std::move(app),
                                                profiles_get_body);
}

asio::awaitable<void> profile_save(Invocation invocation, AppHandle app) {
  return run_command<contract::SaveProfile, contract::ProfileCard>("profile_save", std::move(invocation),
                                                                   std::move(app), profile_save_body);
}

asio::awaitable<void> profile_switch(Invocation invocation, AppHandle app) {
  return run_command<contract::SwitchProfile, contract::ProfileCard>("profile_switch", std::move(invocation),
                                                                     std::move(app), profile_switch_body);
}

asio::awaitable<void> profile_documents(Invocation invocation, AppHandle app) {
  return run_command<contract::SwitchProfile, DocumentList>("profile_documents", std::move(invocation),
                                                            std::move(app), profile_documents_body);
}

asio::awaitable<void> profile_note(Invocation invocation, AppHandle app) {
  return run_command<contract::NoteProfile, contract::ProfileCard>("profile_note", std::move(invocation),
                                                                   std::move(app), profile_note_body);
}

asio::awaitable<void> profile_read_draft(Invocation invocation, AppHandle app) {
  return run_command<contract::ProfileRequest, contract::ProfileDraft>("profile_read_draft", std::move(invocation),
                                                                       std::move(app), profile_read_draft_body);
}

asio::awaitable<void> profile_migrate_backup(Invocation invocation, AppHandle app) {
  return run_command<contract::ProfileRequest, contract::ProfileCard>(
      "profile_migrate_backup", std::move(invocation), std::move(app), profile_migrate_backup_body);
}

}  // namespace velquor::desktop
