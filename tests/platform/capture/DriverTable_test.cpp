/*
 * Checks the list that DiscoverDrivers builds, with and without QUORVANE_VIRTUAL_CAMERA in the
 * environment. Both lists come from one process, so the variable is cleared before the first call
 * and again after the second.
 */
#include "platform/capture/CaptureDriver.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/capture/DeviceCamera.h"
#include "platform/capture/VirtualCamera.h"

namespace {

using capture::CaptureDriver;

std::vector<std::string> Names(const std::vector<std::unique_ptr<CaptureDriver>>& drivers) {
  std::vector<std::string> names;
  for (const auto& driver : drivers) {
    std::string name;
    EXPECT_TRUE(driver->GetName(name));
    names.push_back(name);
  }
  return names;
}

TEST(DriverTableTest, VirtualCameraComesFirstOnlyWhenAsked) {
  unsetenv("QUORVANE_VIRTUAL_CAMERA");
  const auto cameras = capture::DiscoverDrivers();
  EXPECT_LE(cameras.size(), 10u);
  for (const auto& driver : cameras) EXPECT_NE(dynamic_cast<capture::DeviceCamera*>(driver.get()), nullptr);

  setenv("QUORVANE_VIRTUAL_CAMERA", "still", 1);
  const auto drivers = capture::DiscoverDrivers();
  unsetenv("QUORVANE_VIRTUAL_CAMERA");
  ASSERT_FALSE(drivers.empty());
  EXPECT_NE(dynamic_cast<capture::VirtualCamera*>(drivers.front().get()), nullptr);
  EXPECT_LE(drivers.size(), 10u);

  // The cameras follow in the same order as without the virtual one.
  std::vector<std::string> following = Names(drivers);
  following.erase(following.begin());
  std::vector<std::string> alone = Names(cameras);
  // Ten is the most a list may hold, so the virtual camera at the front pushes the last of ten
  // cameras out: ten alone become nine after it.
  if (alone.size() == 10) alone.pop_back();
  EXPECT_EQ(following, alone);
}

}  // namespace
