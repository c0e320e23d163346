#pragma once
// A command layer set up on a fresh data directory, and the raw view of its database.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "desktop/app/setup.hpp"
#include "desktop/command_test_support.hpp"
#include "infrastructure/sqlite/scratch_folder.hpp"

namespace velquor::desktop::testing {

// One column of one row, read by a connection of its own.
inline std::string query_text(const std::filesystem::path& database, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out = "<none>";
  if (sqlite3_open_v2(database.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(statement, 0);
      out = text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return out;
}

class LayerTest : public ::testing::Test {
 protected:
  std::filesystem::path data_dir() const { return folder_ / "data" / "dev.norrow.desktop"; }
  std::filesystem::path database() const { return data_dir() / "metadata.sqlite3"; }

  void set_up_layer(Services services = {}) {
    services.runtime = RuntimeOptions{2, 4};
    auto layer = setup_app(data_dir(), services);
    ASSERT_TRUE(layer.has_value()) << layer.error();
    layer_ = std::move(*layer);
  }

  // Dispatches the call and waits for its one answer.
  Answer call(std::string_view command, std::string_view arguments_json, std::string window = "main") {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(layer_->dispatch_command(make_invocation(command, arguments_json, responder, std::move(window))));
    return responder->wait();
  }

  velquor::testing::ScratchFolder folder_;
  std::shared_ptr<CommandLayer> layer_;
};

}  // namespace velquor::desktop::testing
