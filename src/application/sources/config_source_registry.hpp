#pragma once
// The configuration sources that the front end may read: part of BackendState, called by jobs
// that hold its mutex. An AppError passes to the reply unchanged.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/contract/general_results.hpp"
#include "core/enumerations.hpp"
#include "core/result.hpp"

namespace velquor::sources {

class ConfigSourceRegistry {
 public:
  virtual ~ConfigSourceRegistry() = default;

  // One entry per agent in AgentId order; an agent that cannot be read carries its error.
  virtual std::vector<contract::AgentScan> scan_agents() = 0;

  // Reads the chosen file under guard, checks its format for the agent and registers it as a
  // manual source (SOURCE_NOT_FOUND, FORMAT_UNSUPPORTED, the guarded read's errors).
  virtual Result<contract::AgentScan> choose_manual_source(AgentId agent, std::filesystem::path file) = 0;

  // The file of an authorised source (SOURCE_NOT_FOUND, FILE_CHANGED_DURING_READ).
  virtual Result<std::filesystem::path> reveal_config_source(const std::string& source_id) = 0;

  virtual Result<contract::ConfigPreview> read_config_preview(const std::string& source_id,
                                                              const std::string& expected_content_hash) = 0;
  virtual Result<contract::ConfigDocument> read_config_document(const std::string& source_id,
                                                                const std::string& expected_content_hash) = 0;
};

// Takes an environment snapshot of its own and starts with no authorised source. Touches no
// file and cannot fail.
using NewSourceRegistry = std::function<std::unique_ptr<ConfigSourceRegistry>()>;

}  // namespace velquor::sources
