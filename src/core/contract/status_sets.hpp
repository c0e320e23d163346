#pragma once
// Closed sets that only results carry. They travel as their texts; modelling them as
// enumerations lets the compiler refuse a misspelt status.

#include <array>
#include <string_view>

#include "core/record/enumeration.hpp"

namespace velquor::contract {

enum class VersionProbeStatus { success, not_installed, installed_unknown, failed };
constexpr auto enum_texts(record::Tag<VersionProbeStatus>) {
  return std::array<std::string_view, 4>{"success", "not_installed", "installed_unknown", "failed"};
}

enum class AgentEdition { desktop, cli };
constexpr auto enum_texts(record::Tag<AgentEdition>) { return std::array<std::string_view, 2>{"desktop", "cli"}; }

enum class LaunchMode { desktop, cli };
constexpr auto enum_texts(record::Tag<LaunchMode>) { return std::array<std::string_view, 2>{"desktop", "cli"}; }

enum class ProbeStatus { reachable, model_ok, failed };
constexpr auto enum_texts(record::Tag<ProbeStatus>) {
  return std::array<std::string_view, 3>{"reachable", "model_ok", "failed"};
}

enum class AgentUpdateStatus { available, current, not_installed, local_newer };
constexpr auto enum_texts(record::Tag<AgentUpdateStatus>) {
  return std::array<std::string_view, 4>{"available", "current", "not_installed", "local_newer"};
}

enum class AppUpdateStatus { available, current, not_configured };
constexpr auto enum_texts(record::Tag<AppUpdateStatus>) {
  return std::array<std::string_view, 3>{"available", "current", "not_configured"};
}

enum class UpdateStage { downloading, installing };
constexpr auto enum_texts(record::Tag<UpdateStage>) {
  return std::array<std::string_view, 2>{"downloading", "installing"};
}

// The texts a profile card's `active` may hold; the card keeps it as free text.
namespace active_profile {
inline constexpr std::string_view site = "site";
inline constexpr std::string_view external = "external";
inline constexpr std::string_view original = "original";
inline constexpr std::string_view none = "none";
}  // namespace active_profile

}  // namespace velquor::contract
