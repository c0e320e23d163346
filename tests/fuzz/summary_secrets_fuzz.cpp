// Redacted summaries of fuzzed files of every agent: a summary that is given must be valid JSON in
// its projection, and none of its four shown texts may hold any secret value of the same file
// (the bracketed notes for references and unshowable addresses are fixed texts, never file text).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "adapters/lib/config_parse.hpp"
#include "adapters/lib/secret_detection.hpp"
#include "adapters/targets/redacted_summary.hpp"
#include "core/json/reader.hpp"

namespace {

namespace adapters = velquor::adapters;
namespace json = velquor::json;

bool is_fixed_note(std::string_view text) {
  return text == "[REDACTED]" || text == "[环境引用，未展开]" || text == "[文件引用，未读取]" || text == "[无效或未展开的 URL]" ||
         text == "[不支持展示的 URL]";
}

void check_shown(const std::optional<std::string>& text, const std::vector<std::string>& secrets) {
  if (!text || is_fixed_note(*text)) return;
  const std::string decoded = adapters::percent_decode(*text);
  for (const std::string& secret : secrets) {
    if (text->find(secret) != std::string::npos || decoded.find(secret) != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto agent = static_cast<velquor::AgentId>(data[0] % velquor::agent_count);
  const char* const formats[] = {"toml", "json", "jsonc", "yaml", "json", "json"};
  const char* format = formats[static_cast<std::size_t>(agent)];
  if (agent == velquor::AgentId::opencode && (data[0] / velquor::agent_count) % 2 == 0) format = "json";
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto summary = adapters::redacted_summary(agent, text, format);
  if (!summary) return 0;
  if (!json::read(summary->preview_text)) std::abort();
  auto document = adapters::parse_config_document(text, format);
  // The summary reads with the agent's reader; where that and the format's reader disagree on
  // the root, there is nothing more to compare.
  if (!document) return 0;
  const std::vector<std::string> secrets = adapters::collect_secret_values(*document);
  check_shown(summary->summary.provider, secrets);
  check_shown(summary->summary.model, secrets);
  check_shown(summary->summary.base_url, secrets);
  check_shown(summary->summary.credential_source, secrets);
  return 0;
}
