// Render nodes read from a folder laid out like /dev/dri and /sys/class/drm.

#include "platform/render_devices.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/temp_folder.hpp"

namespace velquor::platform {
namespace {

namespace fs = std::filesystem;

TEST(RenderDevices, ListsRenderNodesWithTheirDriverAndWhetherTheyOpen) {
  testing::TempFolder tmp;
  const fs::path dev = tmp / "dev-dri";
  const fs::path sys = tmp / "class-drm";
  fs::create_directories(dev);
  fs::create_directories(sys / "renderD128" / "device");
  fs::create_directories(tmp / "bus" / "drivers" / "amdgpu");
  testing::write_file(dev / "renderD128", "");
  testing::write_file(dev / "card0", "");  // a display node, not a render node
  fs::create_symlink(tmp / "gone", dev / "renderD129");  // listed, but cannot be opened
  fs::create_symlink(tmp / "bus" / "drivers" / "amdgpu", sys / "renderD128" / "device" / "driver");

  const auto devices = render_devices_in(dev.string(), sys.string());
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].path, (dev / "renderD128").string());
  EXPECT_EQ(devices[0].driver, "amdgpu");
  EXPECT_TRUE(devices[0].usable);
  EXPECT_EQ(devices[1].path, (dev / "renderD129").string());
  EXPECT_EQ(devices[1].driver, "");
  EXPECT_FALSE(devices[1].usable);

  EXPECT_TRUE(render_devices_in((tmp / "none").string(), sys.string()).empty());
}

}  // namespace
}  // namespace velquor::platform
