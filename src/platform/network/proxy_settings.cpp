/*
 * Turns the texts of the system's proxy settings into a SystemProxy. The proxy list gives one
 * address for the requested scheme, falling back to an entry without a scheme. The bypass list
 * becomes comma-separated host suffixes.
 */
#include "platform/network/system_proxy.hpp"

namespace velquor::platform {
namespace {

// Strips only spaces and tabs, from both ends; an all-blank text comes back empty.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

template <typename Visit>
void for_each_item(std::string_view list, Visit visit) {
  while (!list.empty()) {
    // Items end at a semicolon or a space, so "http=a:1 https=b:2" splits like
    // "http=a:1;https=b:2"; empty items between separators are skipped.
    const std::size_t end = list.find_first_of("; ");
    const std::string_view item = trim(list.substr(0, end));
    if (!item.empty()) visit(item);
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
}

}  // namespace

std::optional<SystemProxy> proxy_from_settings(std::string_view scheme, std::string_view proxy_list,
                                               std::string_view bypass_list) {
  std::string chosen;
  std::string fallback;
  // The first item without a scheme becomes the fallback and the first item named for the scheme
  // wins: with "a:1;https=b:2", scheme https gives b:2 and scheme ftp gives a:1.
  for_each_item(proxy_list, [&](std::string_view item) {
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      if (fallback.empty()) fallback = item;
    } else if (item.substr(0, equals) == scheme && chosen.empty()) {
      chosen = trim(item.substr(equals + 1));
    }
  });
  if (chosen.empty()) chosen = fallback;
  if (chosen.empty()) return std::nullopt;

  SystemProxy proxy{chosen, {}};
  for_each_item(bypass_list, [&](std::string_view item) {
    std::string entry;
    if (item == "<local>") {
      entry = "localhost";  // loopback hosts never use a proxy anyway
    } else if (item.starts_with("*.")) {
      // "*.corp" becomes ".corp", a suffix that matches every host under corp.
      entry = item.substr(1);
    } else if (item.find('*') != std::string_view::npos) {
      return;  // other wildcard forms have no equivalent
    } else {
      entry = item;
    }
    if (!proxy.bypass.empty()) proxy.bypass += ',';
    proxy.bypass += entry;
  });
  return proxy;
}

}  // namespace velquor::platform
