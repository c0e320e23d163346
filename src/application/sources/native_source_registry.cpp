/*
 * Keeps, for one run, a map from random ids to the configuration files read for each agent, and
 * answers the front end's scans, previews and document reads through it. scan_agents and
 * choose_manual_source both end in scan_config_sources, which collects an agent's chosen manual
 * paths and discovered candidates and passes each through describe_config_source. That method
 * picks a format, opens and reads the file under guard, summarises it without secrets and
 * registers or refreshes its entry in sources_. Later calls name a source only by id: they look it
 * up, re-read the stored identity and refuse when the caller's hash differs from the bytes read
 * now. Neither sources_ nor manual_sources_ is ever shrunk, so an id stays valid while the object
 * lives.
 */
#include "application/sources/native_source_registry.hpp"

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "adapters/lib/config_parse.hpp"
#include "adapters/lib/secret_detection.hpp"
#include "adapters/targets/redacted_summary.hpp"
#include "core/agent_names.hpp"
#include "core/paths/path_text.hpp"
#include "core/uuid.hpp"
#include "infrastructure/discovery/config_candidates.hpp"
#include "infrastructure/discovery/executable_lookup.hpp"
#include "infrastructure/profile_store/guarded_read.hpp"
#include "platform/random.hpp"

namespace velquor::sources {
namespace {

using profile_store::ConfigFileIdentity;

// A source first registered as manual keeps this scope even when it is later found again as a user
// candidate.
constexpr std::string_view scope_manual = "manual";
constexpr std::string_view scope_user = "user";
// Schema family given to a Codex auth.json; pair_codex_auth finds the login files by it.
constexpr std::string_view codex_auth_family = "codex_auth";
// Compared with a config.toml's credential_source to find the sources whose login must be looked
// up in a neighbouring auth.json.
constexpr std::string_view codex_native_auth = "Codex 原生认证";
constexpr std::string_view codex_no_auth_file = "未发现同目录 auth.json；可能使用系统凭据库或尚未登录";
// Added to every source whose schema family occurs more than once in one scan.
constexpr std::string_view several_sources_warning = "发现同类文件的多个来源；显示顺序不代表 CLI 合并优先级。";
constexpr std::string_view bom_warning = "源文件包含 UTF-8 BOM；已按原始字节计算哈希，未改写源文件。";
constexpr std::string_view crlf_warning = "源文件使用 CRLF；已保留原始换行。";

AppError format_unsupported() {
  return make_app_error("FORMAT_UNSUPPORTED", "请选择与该 Agent 匹配的 TOML、JSON 或 JSONC 配置文件。", false);
}
AppError source_not_found() {
  return make_app_error("SOURCE_NOT_FOUND", "未授权或已失效的配置来源，请重新检测。", false);
}

// Remembered per agent with its canonical path; scanned before the candidates, so on a shared id
// the manual entry is the one listed.
struct ManualSource {
  AgentId agent;
  std::filesystem::path path;
};

// The value stored under each id: identity is what later reads are checked against, and the format
// fixed at first registration is reused on every rescan.
struct AuthorizedSource {
  ConfigFileIdentity identity;
  std::string scope;
  std::string format;
  std::string schema_family;
  AgentId agent;
};

// On Windows the path is converted to UTF-8 and falls back to path_text of the narrow string if
// that conversion throws; on POSIX the native bytes go through path_text.
std::string shown_path(const std::filesystem::path& path) {
#ifdef _WIN32
  try {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (...) {
    return paths::path_text(paths::PathStyle::windows, path.string());
  }
#else
  return paths::path_text(paths::PathStyle::posix, path.native());
#endif
}

// Only `a` is lowered, so `b` must already be lower-case ASCII: ("TOML", "toml") is equal,
// ("toml", "TOML") is not; non-ASCII bytes must match exactly.
bool is_ascii_lower_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != b[i]) return false;
  }
  return true;
}

class NativeSourceRegistry final : public ConfigSourceRegistry {
 public:
  explicit NativeSourceRegistry(AgentEnvironment environment) : environment_(std::move(environment)) {}

  // describe_config_source registers every file it reads, so scanning can add ids to sources_.
  std::vector<contract::AgentScan> scan_agents() override {
    std::vector<contract::AgentScan> scans;
    scans.reserve(agent_count);
    for (const AgentId agent : all_agents) scans.push_back(scan_config_sources(agent));
    return scans;
  }

  Result<contract::AgentScan> choose_manual_source(AgentId agent, std::filesystem::path file) override {
    // The picked path may go through links; from now on its canonical path stands for it.
    const contract::ConfigSource source = TRY(describe_config_source(agent, file, scope_manual, false));
    // describe_config_source stores the id it returns in sources_ before succeeding, so this
    // lookup yields the canonical path of the file just read.
    const auto found = sources_.find(source.source_id);
    if (found == sources_.end()) return fail(source_not_found());
    const std::filesystem::path& canonical = found->second.identity.path;
    bool known = false;
    // Matching on agent and canonical path means choosing one file twice keeps a single entry; the
    // reply is then a full rescan of the agent.
    for (const auto& manual : manual_sources_) known = known || (manual.agent == agent && manual.path == canonical);
    if (!known) manual_sources_.push_back(ManualSource{agent, canonical});
    return scan_config_sources(agent);
  }

  Result<std::filesystem::path> reveal_config_source(const std::string& source_id) override {
    const auto found = sources_.find(source_id);
    if (found == sources_.end()) return fail(source_not_found());
    // Reopening gives a different path when a link now resolves elsewhere and a different created
    // stamp when the file was replaced; either refuses the reveal.
    const ConfigFileIdentity now = TRY(profile_store::open_config_file(found->second.identity.path));
    if (now.path != found->second.identity.path || now.created != found->second.identity.created) {
      return fail(make_app_error("FILE_CHANGED_DURING_READ", "配置文件身份已变化，请重新检测。", true));
    }
    return now.path;
  }

  Result<contract::ConfigPreview> read_config_preview(const std::string& source_id,
                                                      const std::string& expected_content_hash) override {
    const auto found = sources_.find(source_id);
    if (found == sources_.end()) return fail(source_not_found());
    const AuthorizedSource& source = found->second;
    // The expected hash comes from an earlier scan; a mismatch is retryable so the front end can
    // rescan and ask again.
    const profile_store::GuardedRead read = TRY(profile_store::read_config_file(source.identity));
    if (read.content_hash != expected_content_hash) {
      return fail(make_app_error("CONTENT_HASH_MISMATCH", "配置已变化，请重新检测后再打开预览。", true));
    }
    adapters::RedactedSummary summary = TRY(adapters::redacted_summary(source.agent, read.text, source.format));
    contract::ConfigPreview preview;
    preview.source_id = source_id;
    preview.content_hash = read.content_hash;
    preview.text = std::move(summary.preview_text);
    // Labelled json whatever the source's format, because the text comes from redacted_summary,
    // not from the file.
    preview.format = "json";
    preview.warnings = std::move(summary.warnings);
    return preview;
  }

  Result<contract::ConfigDocument> read_config_document(const std::string& source_id,
                                                        const std::string& expected_content_hash) override {
    const auto found = sources_.find(source_id);
    if (found == sources_.end()) return fail(source_not_found());
    const AuthorizedSource& source = found->second;
    profile_store::GuardedRead read = TRY(profile_store::read_config_file(source.identity));
    if (read.content_hash != expected_content_hash) {
      return fail(make_app_error("CONTENT_HASH_MISMATCH", "文件已变化，请重新检测后读取。", true));
    }
    // A parse failure ends the call; the text returned is the bytes as read, with secret locations
    // listed separately in sensitive_paths.
    json::Value data = TRY(adapters::parse_config_text(read.text, source.format));
    contract::ConfigDocument document;
    document.source_id = source_id;
    document.content_hash = read.content_hash;
    document.path = shown_path(source.identity.path);
    document.format = source.format;
    document.schema_family = source.schema_family;
    document.sensitive_paths = adapters::find_secret_paths(data);
    document.data = std::move(data);
    document.text = std::move(read.text);
    document.read_at = std::move(read.read_at);
    return document;
  }

 private:
  contract::AgentScan scan_config_sources(AgentId agent) {
    contract::AgentScan scan;
    scan.agent_id = agent;
    scan.name = std::string(agent_display_name(agent));

    // Manual paths come first, then the candidates; a path in both is described twice but listed
    // once.
    std::vector<std::pair<std::filesystem::path, std::string_view>> work;
    for (const auto& manual : manual_sources_) {
      if (manual.agent == agent) work.emplace_back(manual.path, scope_manual);
    }
    for (const std::string& candidate : discovery::config_candidates(environment_, agent)) {
      work.emplace_back(std::filesystem::path(candidate), scope_user);
    }
    for (const auto& [path, scope] : work) {
      // Example: a missing candidate gives FILE_NOT_FOUND and is skipped; a FORMAT_UNSUPPORTED
      // after an earlier real error is dropped, and the first error stays.
      Result<contract::ConfigSource> described = describe_config_source(agent, path, scope, scope == scope_manual);
      if (!described) {
        // A candidate that does not exist is no finding; of the other errors the first is kept.
        if (described.error().code != "FILE_NOT_FOUND" && !scan.error) scan.error = std::move(described.error());
        continue;
      }
      bool listed = false;
      for (const auto& source : scan.sources) listed = listed || source.source_id == described->source_id;
      if (!listed) scan.sources.push_back(std::move(*described));
    }

    // Runs before counting families, and the Codex login pairing only changes summaries, not
    // families.
    if (agent == AgentId::codex) pair_codex_auth(scan.sources);
    std::map<std::string, int> per_family;
    // Example: two codex_toml sources give a count of two and both get the warning; a single
    // codex_auth gets none.
    for (const auto& source : scan.sources) ++per_family[source.schema_family];
    for (auto& source : scan.sources) {
      if (per_family[source.schema_family] > 1) source.warnings.emplace_back(several_sources_warning);
    }

    // An error wins over found: the sources already described are still listed with it.
    scan.config_status = scan.error               ? ConfigStatus::error
                         : scan.sources.empty()   ? ConfigStatus::not_found
                                                  : ConfigStatus::found;
    scan.executable = discovery::find_agent_executable(environment_, agent);
    scan.environment = native_login_label(environment_);
    return scan;
  }

  // A config.toml that leaves the login to Codex shows the login of the auth.json next to it.
  void pair_codex_auth(std::vector<contract::ConfigSource>& sources) const {
    // Each auth.json's login keyed by its folder, from the canonical stored path rather than the
    // shown one.
    std::vector<std::pair<std::filesystem::path, std::string>> logins;
    for (const auto& source : sources) {
      if (source.schema_family != codex_auth_family) continue;
      const auto found = sources_.find(source.source_id);
      if (found == sources_.end()) continue;
      logins.emplace_back(found->second.identity.path.parent_path(), source.summary.credential_source);
    }
    for (auto& source : sources) {
      if (source.schema_family != "codex_toml" || source.summary.credential_source != codex_native_auth) continue;
      const auto found = sources_.find(source.source_id);
      if (found == sources_.end()) continue;
      const std::filesystem::path folder = found->second.identity.path.parent_path();
      // The no-auth text is set first and replaced by the first auth.json, in listing order, whose
      // folder equals this config.toml's.
      source.summary.credential_source = std::string(codex_no_auth_file);
      for (const auto& [auth_folder, login] : logins) {
        if (auth_folder == folder) {
          source.summary.credential_source = login;
          break;
        }
      }
    }
  }

  // Linear scan matching agent and stored canonical path; a path spelled through a link misses and
  // goes through accepted_format instead.
  const AuthorizedSource* registered(AgentId agent, const std::filesystem::path& path) const {
    for (const auto& [id, source] : sources_) {
      if (source.agent == agent && source.identity.path == path) return &source;
    }
    return nullptr;
  }

  std::optional<std::string> registered_id(AgentId agent, const std::filesystem::path& path) const {
    for (const auto& [id, source] : sources_) {
      if (source.agent == agent && source.identity.path == path) return id;
    }
    return std::nullopt;
  }

  Result<contract::ConfigSource> describe_config_source(AgentId agent, const std::filesystem::path& path,
                                                        std::string_view scope, bool recheck) {
    std::string format;
    // A known file keeps its registered format; an unknown one is judged by its name alone, before
    // the file is opened.
    if (const AuthorizedSource* known = registered(agent, path)) {
      format = known->format;
    } else {
      std::optional<std::string> accepted = accepted_format(agent, path);
      if (!accepted) return fail(format_unsupported());
      format = std::move(*accepted);
    }
    const ConfigFileIdentity identity = TRY(profile_store::open_config_file(path));
    // A manual source is stored canonical: a difference means a link on the way now points elsewhere.
    if (recheck && identity.path != path) {
      return fail(make_app_error("FILE_CHANGED_DURING_READ", "已授权路径的目标发生变化，请重新选择配置文件。", true));
    }
    const profile_store::GuardedRead read = TRY(profile_store::read_config_file(identity));

    contract::ConfigSource source;
    // Only a Codex auth.json reaches here as json; it is parsed directly and its login mode
    // becomes the credential source instead of a redacted summary.
    if (agent == AgentId::codex && format == "json") {
      const json::Value document = TRY(adapters::parse_config_text(read.text, "json"));
      source.schema_family = std::string(codex_auth_family);
      source.summary.provider = "openai";
      source.summary.credential_source = codex_auth_login_mode(document);
    } else {
      adapters::RedactedSummary summary = TRY(adapters::redacted_summary(agent, read.text, format));
      source.schema_family = std::move(summary.schema_family);
      source.summary = std::move(summary.summary);
      source.warnings = std::move(summary.warnings);
    }
    if (read.had_bom) source.warnings.emplace_back(bom_warning);
    if (read.has_crlf) source.warnings.emplace_back(crlf_warning);

    // The id is reused for the same agent and canonical path; otherwise a fresh UUID, whose
    // failure ends the call.
    std::optional<std::string> id = registered_id(agent, identity.path);
    if (!id) id = TRY(new_uuid_v4(platform::system_random()));
    const auto earlier = sources_.find(*id);
    const bool was_manual = earlier != sources_.end() && earlier->second.scope == scope_manual;

    source.source_id = *id;
    source.path = shown_path(identity.path);
    source.scope = std::string(was_manual ? scope_manual : scope);
    source.content_hash = read.content_hash;
    source.read_at = read.read_at;
    source.format = format;
    // Overwritten on every description, so later reads are checked against the latest identity,
    // scope and format.
    sources_[*id] = AuthorizedSource{identity, source.scope, format, source.schema_family, agent};
    return source;
  }

  AgentEnvironment environment_;
  std::vector<ManualSource> manual_sources_;
  // std::less<> lets find take other string types without building a std::string.
  std::map<std::string, AuthorizedSource, std::less<>> sources_;
};

}  // namespace

// Example: "config.TOML" for Codex gives "toml"; "file." and "README" give nothing; auth.json is
// matched by its exact lower-case name only.
std::optional<std::string> accepted_format(AgentId agent, const std::filesystem::path& file) {
  const std::string name = shown_path(file.filename());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return std::nullopt;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  // shown_path replaced invalid UTF-8; an extension that needed it matches nothing.
  if (extension.find("\xEF\xBF\xBD") != std::string_view::npos) return std::nullopt;
  const auto is = [&](std::string_view wanted) { return is_ascii_lower_equal(extension, wanted); };
  switch (agent) {
    case AgentId::codex:
      if (is("toml")) return "toml";
      if (name == "auth.json") return "json";
      return std::nullopt;
    case AgentId::opencode:
      if (is("json")) return "json";
      if (is("jsonc")) return "jsonc";
      return std::nullopt;
    case AgentId::deepseek_harness:
      if (is("yaml")) return "yaml";
      if (is("yml")) return "yml";
      return std::nullopt;
    case AgentId::claude_code:
    case AgentId::workbuddy:
    case AgentId::claude_desktop:
      if (is("json")) return "json";
      return std::nullopt;
  }
  return std::nullopt;
}

std::string codex_auth_login_mode(const json::Value& document) {
  // Checks in order auth_mode, then a string OPENAI_API_KEY, then a tokens object;
  // {"auth_mode":"other","tokens":{}} yields the tokens text, and a non-object document yields the
  // last text.
  const json::Value* mode = document.is_object() ? document.find("auth_mode") : nullptr;
  if (mode != nullptr && mode->is_string()) {
    if (mode->as_string() == "apikey" || mode->as_string() == "api_key") return "API Key 登录（auth.json）";
    if (mode->as_string() == "chatgpt") return "ChatGPT 登录（auth.json）";
  }
  const json::Value* key = document.is_object() ? document.find("OPENAI_API_KEY") : nullptr;
  if (key != nullptr && key->is_string()) return "API Key（auth.json）";
  const json::Value* tokens = document.is_object() ? document.find("tokens") : nullptr;
  if (tokens != nullptr && tokens->is_object()) return "登录令牌（auth.json，未声明 auth_mode）";
  return "认证文件中未识别登录模式";
}

std::unique_ptr<ConfigSourceRegistry> new_native_source_registry(AgentEnvironment environment) {
  return std::make_unique<NativeSourceRegistry>(std::move(environment));
}

// The snapshot is taken once here and kept for the registry's lifetime; later environment changes
// are not seen.
std::unique_ptr<ConfigSourceRegistry> new_native_source_registry() {
  return new_native_source_registry(capture_agent_environment());
}

}  // namespace velquor::sources
