// Runs one profile operation against a machine laid out under a folder, in a process of its own,
// so a test can kill it at a named step of the switch or of its recovery and look at what is left.
//
//   switch_runner <root> <agent> <action>
//     root    the machine of kill_machine.hpp
//     agent   an AgentId text
//     action  save (the site key, not activated) | site | original | load (the card: recovery)
//
// Prints the outcome ("ok", after a load "ok <revision>", or the error code) and exits 0; a
// killed run never prints.

#include <filesystem>
#include <iostream>
#include <string>

#include "application/profiles/local_profile_service.hpp"
#include "application/profiles/site_connection.hpp"
#include "core/record/enumeration.hpp"
#include "kill_harness/kill_machine.hpp"

namespace {

using namespace velquor;

std::string outcome(const Status& status) { return status ? "ok" : status.error().code; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: switch_runner <root> <agent> <action>\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const auto agent = record::enum_from_text<AgentId>(argv[2]);
  const std::string action = argv[3];
  if (!agent) return 2;
  profiles::LocalProfileService service(kill_harness::machine_context(root, *agent));

  auto card = [&]() -> Result<contract::ProfileCard> {
    for (auto& found : service.list_profile_cards()) {
      if (found.agent_id != *agent) continue;
      if (found.error) return fail(*found.error);
      return found;
    }
    return fail("NO_CARD", "no card", false);
  };

  Status result;
  if (action == "load") {
    auto loaded = card();
    if (loaded) {
      std::cout << "ok " << loaded->revision << std::endl;
      return 0;
    }
    result = Status(tl::unexpected(loaded.error()));
  } else if (action == "save") {
    auto current = card();
    result = current ? service.save_profile(*agent, current->revision, std::string("sk-velquor-kill-0123456789"),
                                            std::string(profiles::default_agent_model(*agent)), false, {})
                           .map([](auto&&) {})
                     : Status(tl::unexpected(current.error()));
  } else if (action == "site" || action == "original") {
    auto current = card();
    result = current ? service.switch_profile(*agent, current->revision,
                                              action == "site" ? ProfileKind::site : ProfileKind::original)
                           .map([](auto&&) {})
                     : Status(tl::unexpected(current.error()));
  } else {
    return 2;
  }
  std::cout << outcome(result) << std::endl;
  return 0;
}
