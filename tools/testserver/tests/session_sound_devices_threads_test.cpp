// A sound device that does not open is told to the caller as an event, at
// connect and when a device is changed during a connection, on SDL's real
// drivers: the disk driver (files in place of devices, a missing input file
// fails the capture device) and a driver that does not exist.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/device_id.h"
#include "tests/support/temp_dir.h"
#include "tools/testserver/tests/session_harness.h"

namespace qv::test {
namespace {

using ::testing::Contains;
using ::testing::Matcher;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::StartsWith;

const Matcher<std::string> kAnyAudioEvent = StartsWith("notifyaudiounavailable");

// SDL reads its driver settings when its audio starts, which a client does at
// its first connect; the settings are put back for the next test.
class SoundDevicesTest : public ::testing::Test {
 protected:
  ~SoundDevicesTest() override {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("SDL_DISKAUDIOFILEIN");
    ::unsetenv("SDL_DISKAUDIOFILE");
  }

  // The disk driver, reading `input` (made as a file of silence when
  // `input_exists`) and writing into the folder.
  std::string use_disk_driver(bool input_exists) {
    const std::string input = (dir_ / "in.raw").string();
    if (input_exists) std::ofstream(input, std::ios::binary) << std::string(48000 * sizeof(float), '\0');
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
    ::setenv("SDL_DISKAUDIOFILE", (dir_ / "out.raw").c_str(), 1);
    return input;
  }

  // The events of a connection made, up to its "welcome".
  std::vector<std::string> connect_and_welcome(Session& session) {
    EXPECT_TRUE(session.connect());
    EXPECT_TRUE(session.log.wait_for("welcome"));
    return session.log.events();
  }

  TempDir dir_;
};

struct StartCase {
  const char* name;
  const char* driver;  // "disk-without-input" for the disk driver missing its input file
  const char* event;   // empty: no sound event
};

void PrintTo(const StartCase& row, std::ostream* os) { *os << row.name; }

class SoundAtConnectTest : public SoundDevicesTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SoundAtConnectTest, ADeviceThatDoesNotOpenIsToldOnceBeforeTheConnectionGoesOn) {
  const StartCase& c = GetParam();
  if (std::string(c.driver) == "disk-without-input") {
    use_disk_driver(false);
  } else {
    ::setenv("SDL_AUDIODRIVER", c.driver, 1);
  }
  Session session;
  const std::vector<std::string> events = connect_and_welcome(session);
  if (std::string(c.event).empty()) {
    EXPECT_THAT(events, Not(Contains(kAnyAudioEvent)));
    return;
  }
  // Told first: the connect empties the queue, then opens the devices.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), c.event);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return kAnyAudioEvent.Matches(e); }),
            1);
  // The connection is made all the same.
  EXPECT_EQ(session.client.status(), kConnected);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, SoundAtConnectTest,
    ::testing::Values(StartCase{"capture_file_missing", "disk-without-input",
                                "notifyaudiounavailable msg=cannot\\sopen\\sthe\\scapture\\sdevice"},
                      StartCase{"no_such_driver", "no-such-driver",
                                "notifyaudiounavailable msg=cannot\\sinitialise\\sthe\\saudio\\sbackend"},
                      StartCase{"both_devices_open", "dummy", ""}),
    [](const ::testing::TestParamInfo<StartCase>& row) { return std::string(row.param.name); });

TEST_F(SoundDevicesTest, ADeviceChangeThatFailsIsToldAndOneThatWorksIsNot) {
  use_disk_driver(true);
  Session session;
  EXPECT_THAT(connect_and_welcome(session), Not(Contains(kAnyAudioEvent)));
  session.log.clear();

  // The disk driver takes a device's name as its file.
  const std::string missing = encode_device_id((dir_ / "missing.raw").string());
  // The playback device still opens, so the engine counts as running.
  EXPECT_TRUE(session.client.set_input_device(missing));
  EXPECT_THAT(session.log.events(),
              ElementsAre("notifyaudiounavailable msg=cannot\\sopen\\sthe\\scapture\\sdevice"));

  // The same id again reopens nothing and tells nothing.
  session.log.clear();
  EXPECT_TRUE(session.client.set_input_device(missing));
  // Back to the default input: both open again, nothing to tell.
  EXPECT_TRUE(session.client.set_input_device(""));
  EXPECT_THAT(session.log.events(), Not(Contains(kAnyAudioEvent)));
}

}  // namespace
}  // namespace qv::test
