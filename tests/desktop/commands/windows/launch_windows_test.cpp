// agent_launch on Windows for real: the installation is found where the process environment
// says, the program is started on its own and nothing waits for it. The Windows fake tool stands
// in for WorkBuddy and for OpenCode (neither comes from the Store, so no PowerShell query runs).

#include <gtest/gtest.h>

#include "desktop/layer_fixture.hpp"
#include "platform/process/fake_program.hpp"
#include "platform/scoped_variable.hpp"

namespace velquor::desktop::testing {
namespace {

using velquor::testing::FakeProgram;
using velquor::testing::ScopedVariable;

class LaunchWindowsTest : public LayerTest {
 protected:
  std::string launch(std::string_view agent) {
    return call("agent_launch", R"({"request":{"requestId":")" + std::string(sample_request_id) +
                                    R"(","payload":{"agentId":")" + std::string(agent) + R"("}}})")
        .text;
  }
  std::filesystem::path local() const { return folder_ / "local"; }
  std::filesystem::path tools() const { return folder_ / "tools"; }
  std::filesystem::path started() const { return folder_ / "started.pid"; }

  ScopedVariable local_app_data_{"LOCALAPPDATA", local().string()};
  ScopedVariable path_{"PATH", tools().string()};
  ScopedVariable program_files_{"ProgramFiles", std::nullopt};
};

// WorkBuddy is started as itself; OpenCode, a command-line tool, in a console of its own.
TEST_F(LaunchWindowsTest, StartsTheInstalledProgram) {
  const struct {
    const char* agent;
    std::filesystem::path program;
    const char* mode;
  } cases[] = {
      {"workbuddy", local() / "Programs" / "WorkBuddy" / "WorkBuddy.exe", "desktop"},
      {"opencode", tools() / "opencode", "cli"},
  };
  set_up_layer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agent);
    std::filesystem::remove(started());
    FakeProgram().write_pid(started()).write(c.program);
    const std::string answer = launch(c.agent);
    EXPECT_NE(answer.find(R"("ok":true)"), std::string::npos) << answer;
    EXPECT_NE(answer.find(std::string(R"("mode":")") + c.mode + "\""), std::string::npos) << answer;
    EXPECT_NE(velquor::testing::wait_for_pid_file(started()), 0u);
  }
}

TEST_F(LaunchWindowsTest, NothingInstalledStartsNothing) {
  set_up_layer();
  for (const char* agent : {"workbuddy", "opencode", "deepseek_harness"}) {
    const std::string answer = launch(agent);
    EXPECT_NE(answer.find(R"("code":"AGENT_NOT_INSTALLED")"), std::string::npos) << answer;
  }
}

}  // namespace
}  // namespace velquor::desktop::testing
