/*
 * Bodies of the three link commands, each given to run_command. An official link is looked up by
 * destination in a fixed table. A web link is checked and re-serialised by web_link_address. Both
 * end in open_address, so the opened text always comes from the table or the parser. The download
 * lookup runs as one blocking job on the runtime, and only its LOCAL_CORE_UNAVAILABLE error is
 * replaced.
 */
#include "desktop/commands/link_commands.hpp"

#include <array>
#include <utility>

#include "core/contract/profile_payloads.hpp"
#include "core/url/url.hpp"
#include "desktop/commands/command_frame.hpp"
#include "desktop/contract/command_response.hpp"
#include "desktop/jobs/await_job.hpp"
#include "infrastructure/versions/workbuddy_link.hpp"
#include "platform/open_with_system.hpp"

namespace velquor::desktop {
namespace {

// One row of the official table: the destination name a request carries and the address opened for
// it.
struct OfficialPage {
  std::string_view destination;
  std::string_view address;
};

// Each page on the named party's own site, over HTTPS.
constexpr std::array official_pages = {
    OfficialPage{"codex", "https://platform.openai.com/docs/codex/cli"},
    OfficialPage{"claude_code", "https://docs.anthropic.com/docs/en/setup"},
    OfficialPage{"opencode", "https://opencode.ai/download"},
    OfficialPage{"deepseek_harness", "https://www.deepseek.com/download/"},
    OfficialPage{"workbuddy", "https://www.workbuddy.cn/"},
    OfficialPage{"claude_desktop", "https://claude.ai/download"},
    OfficialPage{"velquor", "https://velquor.com/"},
};

// INPUT_INVALID for a destination that has no row in the table.
AppError unknown_official_link() { return make_app_error("INPUT_INVALID", "未知的官方链接。", false); }
AppError not_a_web_link() { return make_app_error("INPUT_INVALID", "只支持 HTTP 或 HTTPS 网页链接。", false); }
// Takes the place of the job's LOCAL_CORE_UNAVAILABLE error in workbuddy_download_url_body.
AppError download_link_failed() {
  return make_app_error("DOWNLOAD_LINK_FAILED", "无法获取官方下载链接，请稍后重试或前往官网。", true);
}

// The system's own text of a failed open is not passed on.
Result<contract::NoData> open_address(const std::string& address) {
  if (platform::open_with_system(address)) {
    return fail(make_app_error("OPEN_BROWSER_FAILED", "无法打开浏览器，请稍后重试。", true));
  }
  return contract::NoData{};
}

asio::awaitable<Result<contract::NoData>> official_link_open_body(AppHandle, contract::ExternalLink request) {
  // The destination must match a row exactly, so "Codex" or " codex" finds nothing and answers
  // INPUT_INVALID without opening anything.
  const std::optional<std::string_view> page = official_page(request.destination);
  if (!page) co_return fail(unknown_official_link());
  co_return open_address(std::string(*page));
}

asio::awaitable<Result<contract::NoData>> web_link_open_body(AppHandle, contract::WebLink request) {
  // Each rejection carries INPUT_INVALID, and nothing is opened.
  Result<std::string> address = web_link_address(request.url);
  if (!address) co_return fail(std::move(address.error()));
  co_return open_address(*address);
}

asio::awaitable<Result<std::string>> workbuddy_download_url_body(AppHandle app, contract::DownloadRequest request) {
  // Only the platform is captured, by value, so the job keeps no reference to the request while it
  // runs.
  auto job = [platform = request.platform]() { return versions::workbuddy_download_link(platform); };
  Result<std::string> link = co_await await_job(*app.runtime, std::move(job));
  // A job that did not complete is this command's own failure, not the core's.
  if (!link && link.error().code == "LOCAL_CORE_UNAVAILABLE") co_return fail(download_link_failed());
  // Any other error passes through unchanged, and so does a found link.
  co_return link;
}

}  // namespace

std::optional<std::string_view> official_page(std::string_view destination) {
  // Linear scan of the seven rows; the first row whose destination matches supplies the address.
  for (const auto& page : official_pages) {
    if (page.destination == destination) return page.address;
  }
  return std::nullopt;
}

Result<std::string> web_link_address(std::string_view received) {
  const std::optional<url::Url> parsed = url::parse_absolute(received);
  // A relative text, or another scheme such as ftp or file, fails here before the host is looked
  // at.
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return fail(not_a_web_link());
  if (!parsed->host || parsed->host->empty() || !parsed->username.empty() || !parsed->password.empty()) {
    return fail(not_a_web_link());
  }
  // The parser's serialised form is returned, not the received text, so the opened string is the
  // one that passed the checks.
  return parsed->href();
}

asio::awaitable<void> official_link_open(Invocation invocation, AppHandle app) {
  return run_command<contract::ExternalLink, contract::NoData>("official_link_open", std::move(invocation),
                                                               std::move(app), official_link_open_body);
}

asio::awaitable<void> web_link_open(Invocation invocation, AppHandle app) {
  return run_command<contract::WebLink, contract::NoData>("web_link_open", std::move(invocation), std::move(app),
                                                          web_link_open_body);
}

asio::awaitable<void> workbuddy_download_url(Invocation invocation, AppHandle app) {
  return run_command<contract::DownloadRequest, std::string>("workbuddy_download_url", std::move(invocation),
                                                             std::move(app), workbuddy_download_url_body);
}

}  // namespace velquor::desktop
