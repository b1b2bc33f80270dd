// Start, stop and device changes over a fake backend: what is opened, what a
// failure reports, and what survives from one connection to the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/device_id.h"
#include "audio/tests/audio_test_util.h"
#include "audio/tests/fake_audio_backend.h"
#include "core/log.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

using test::FakeAudioBackend;

// Runs AudioEngine against a fake backend that records calls and returns scripted results. A test
// sets the results on the fake, calls the engine, then reads back what was opened, closed and
// reported. The engine owns the backend; the fixture keeps a plain pointer to it, valid only while
// engine_ lives. The parameterised suites for failed starts, device changes and lost devices build
// on this fixture, while the release and listing tests make their own backend. Time reaches the
// device watch as an argument, so no test waits for a real clock.
class EngineLifecycleTest : public ::testing::Test {
 protected:
  EngineLifecycleTest() {
    auto backend = std::make_unique<FakeAudioBackend>();
    // The pointer is taken before the move, because the local unique_ptr is empty afterwards.
    backend_ = backend.get();
    engine_ = std::make_unique<AudioEngine>(std::move(backend));
  }

  // Counts openings over the whole test, not devices open now: closing a device leaves its entry
  // in place, and a try that ends in cannot_open adds none.
  size_t opened_count(AudioDirection direction) const {
    return static_cast<size_t>(
        std::count_if(backend_->opened.begin(), backend_->opened.end(),
                      [&](const FakeAudioBackend::Opened& o) { return o.direction == direction; }));
  }
  // Searches from the newest entry back, so a reopened direction gives its latest name.
  std::string last_opened_name(AudioDirection direction) const {
    for (auto it = backend_->opened.rbegin(); it != backend_->opened.rend(); ++it) {
      if (it->direction == direction) return it->name;
    }
    // An empty name means the system default was opened, so a direction that never opened needs a
    // text of its own.
    return "<never opened>";
  }

  FakeAudioBackend* backend_ = nullptr;
  std::unique_ptr<AudioEngine> engine_;
};

TEST_F(EngineLifecycleTest, ConstructionAsksNothingOfTheBackend) {
  EXPECT_EQ(backend_->init_calls, 0);
  EXPECT_FALSE(engine_->running());
  // Destroys the engine and the backend it owns. backend_ dangles from here on, so the checks on
  // it come first.
  engine_.reset();
}

// Capture opens before playback, each with the empty name that selects the default device. A
// second start on a running engine succeeds without another init or opening.
TEST_F(EngineLifecycleTest, StartOpensBothDefaultDevicesOnce) {
  ASSERT_TRUE(engine_->start());
  EXPECT_TRUE(engine_->running());
  EXPECT_EQ(backend_->init_calls, 1);
  ASSERT_EQ(backend_->opened.size(), 2u);
  EXPECT_EQ(backend_->opened[0].direction, AudioDirection::capture);
  EXPECT_EQ(backend_->opened[0].name, "");
  EXPECT_EQ(backend_->opened[1].direction, AudioDirection::playback);
  EXPECT_EQ(backend_->opened[1].name, "");

  EXPECT_TRUE(engine_->start()) << "already running";
  EXPECT_EQ(backend_->opened.size(), 2u);
  EXPECT_EQ(backend_->init_calls, 1);
}

// One row scripts the result of each direction and lists what the engine must then report.
// last_error keeps only the latest failure, while device_problem joins the failures of both
// directions with a semicolon.
struct FailureCase {
  const char* name;
  OpenResult capture;
  OpenResult playback;
  bool started;
  const char* last_error;
  bool capture_open;
  bool playback_open;
  const char* device_problem;  // what the opening tells, both directions
};

void PrintTo(const FailureCase& row, std::ostream* os) { *os << row.name; }

// EngineLifecycleTest already derives from testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class StartFailureTest : public EngineLifecycleTest, public ::testing::WithParamInterface<FailureCase> {};

// start fails only when neither direction opens. With one device open the engine runs, yet the
// other's failure is still reported through last_error and take_device_problem.
TEST_P(StartFailureTest, OneDeviceIsEnough) {
  const FailureCase& c = GetParam();
  backend_->capture_result = c.capture;
  backend_->playback_result = c.playback;
  EXPECT_EQ(engine_->start(), c.started);
  EXPECT_EQ(engine_->running(), c.started);
  EXPECT_EQ(engine_->last_error(), c.last_error);
  EXPECT_EQ(backend_->is_open(AudioDirection::capture), c.capture_open);
  EXPECT_EQ(backend_->is_open(AudioDirection::playback), c.playback_open);
  // Taking the problem clears it, which is why the same call on the next line gives an empty text.
  EXPECT_EQ(engine_->take_device_problem(), c.device_problem);
  EXPECT_EQ(engine_->take_device_problem(), "") << "one opening is told once";
}

// In the last row both directions fail. Capture is tried first, so last_error ends with the
// playback message, while the device problem lists capture and then playback.
INSTANTIATE_TEST_SUITE_P(
    Devices, StartFailureTest,
    ::testing::Values(FailureCase{"both_open", OpenResult::started, OpenResult::started, true, "", true, true, ""},
                      FailureCase{"capture_cannot_open", OpenResult::cannot_open, OpenResult::started, true,
                                  "cannot open the capture device", false, true, "cannot open the capture device"},
                      FailureCase{"capture_cannot_start", OpenResult::cannot_start, OpenResult::started, true,
                                  "cannot start the capture device", false, true, "cannot start the capture device"},
                      FailureCase{"playback_cannot_open", OpenResult::started, OpenResult::cannot_open, true,
                                  "cannot open the playback device", true, false, "cannot open the playback device"},
                      FailureCase{"playback_cannot_start", OpenResult::started, OpenResult::cannot_start, true,
                                  "cannot start the playback device", true, false, "cannot start the playback device"},
                      FailureCase{"neither_opens_reports_the_last", OpenResult::cannot_open, OpenResult::cannot_start,
                                  false, "cannot start the playback device", false, false,
                                  "cannot open the capture device; cannot start the playback device"}),
    test::CaseName());

// A failed init opens no device and leaves nothing to reuse, so the next start calls init again
// and the count reaches 2. The old error text stays after the success, so last_error alone does
// not show that the engine is failing now.
TEST_F(EngineLifecycleTest, ABackendThatCannotStartFailsStartAndIsTriedAgain) {
  backend_->fail_init = true;
  EXPECT_FALSE(engine_->start());
  EXPECT_FALSE(engine_->running());
  EXPECT_EQ(engine_->last_error(), "cannot initialise the audio backend");
  EXPECT_TRUE(backend_->opened.empty());
  backend_->fail_init = false;
  EXPECT_TRUE(engine_->start());
  EXPECT_EQ(backend_->init_calls, 2);
  EXPECT_EQ(engine_->last_error(), "cannot initialise the audio backend") << "kept after a success";
}

// Here init succeeds and only the devices fail. The backend stays initialised after the failed
// start, so the second start goes straight to opening and init_calls stays at 1.
TEST_F(EngineLifecycleTest, AFailedStartKeepsTheBackendForTheNextTry) {
  backend_->capture_result = OpenResult::cannot_open;
  backend_->playback_result = OpenResult::cannot_open;
  EXPECT_FALSE(engine_->start());
  backend_->capture_result = OpenResult::started;
  backend_->playback_result = OpenResult::started;
  EXPECT_TRUE(engine_->start());
  EXPECT_EQ(backend_->init_calls, 1);
}

// The inner scope destroys the engine before the calls are compared, so the list includes what its
// destructor does. calls is declared outside because the backend's callback still writes to it
// during that destruction.
TEST(EngineRelease, TheBackendIsKeptAcrossConnectionsAndReleasedLast) {
  std::vector<std::string> calls;
  {
    auto backend = std::make_unique<FakeAudioBackend>();
    backend->on_call = [&](const char* call) { calls.emplace_back(call); };
    AudioEngine engine(std::move(backend));
    ASSERT_TRUE(engine.start());
    engine.stop();
    ASSERT_TRUE(engine.start());
  }
  // The first start gives init and two opens, stop gives two closes, and the second start gives
  // two opens without an init. The destructor closes both devices before quit.
  EXPECT_EQ(calls, (std::vector<std::string>{"init", "open", "open", "close", "close", "open", "open", "close", "close",
                                             "quit"}));
}

// Neither stop nor the destructor may touch a backend that was never initialised: quit has to be
// paired with a successful init.
TEST(EngineRelease, AnEngineNeverStartedReleasesNothing) {
  std::vector<std::string> calls;
  {
    auto backend = std::make_unique<FakeAudioBackend>();
    backend->on_call = [&](const char* call) { calls.emplace_back(call); };
    AudioEngine engine(std::move(backend));
    engine.stop();
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(EngineLifecycleTest, StopIsIdempotentAndEmptiesTheCaptureQueue) {
  ASSERT_TRUE(engine_->start());
  // Three blocks of 960 samples go into the capture queue, so there is something for the stop to
  // discard.
  std::vector<float> block(960 * 3, 0.25f);
  ASSERT_TRUE(backend_->run_capture(block.data(), block.size()));
  engine_->stop();
  EXPECT_FALSE(engine_->running());
  EXPECT_FALSE(backend_->is_open(AudioDirection::capture));
  EXPECT_FALSE(backend_->is_open(AudioDirection::playback));
  engine_->stop();
  // The first stop closes one device per direction; the second must add no further close.
  EXPECT_EQ(backend_->close_calls, 2);
  ASSERT_TRUE(engine_->start());
  std::vector<float> frame;
  // Popped only after the restart, since audio left in the queue would otherwise be sent on the
  // next connection.
  EXPECT_FALSE(engine_->pop_capture_frame(frame)) << "nothing captured before the stop is sent";
}

TEST_F(EngineLifecycleTest, StopDropsTheStreams) {
  ASSERT_TRUE(engine_->start());
  test::PacketMaker maker;
  // Four packets exceed the three frames a new stream waits for before it sounds. The silence
  // after the restart therefore comes from the dropped stream, not from one still filling up. All
  // four carry id 3, so they make one stream.
  for (uint16_t i = 0; i < 4; ++i) {
    const std::vector<uint8_t> packet = maker.packet();
    engine_->on_voice(3, i, packet.data(), packet.size());
  }
  EXPECT_EQ(engine_->stream_count(), 1u);
  engine_->stop();
  EXPECT_EQ(engine_->stream_count(), 0u);
  ASSERT_TRUE(engine_->start());
  std::vector<float> out(960);
  engine_->mix_playback(out.data(), 960);
  EXPECT_EQ(test::rms(out.data(), 960), 0.0);
}

// A new engine already has the empty id for both directions, so these setters change nothing: the
// two openings are those of start, and no device is closed.
TEST_F(EngineLifecycleTest, TheSameDeviceIdChangesNothing) {
  ASSERT_TRUE(engine_->start());
  EXPECT_TRUE(engine_->set_input_device(""));
  EXPECT_TRUE(engine_->set_output_device(""));
  EXPECT_EQ(backend_->opened.size(), 2u);
  EXPECT_EQ(backend_->close_calls, 0);
}

// While idle the setters only store the id and report success. Whether the device can be opened
// shows at the next start.
TEST_F(EngineLifecycleTest, ANewIdWhileIdleTakesEffectAtTheNextStart) {
  EXPECT_TRUE(engine_->set_input_device(encode_device_id("Headset mic")));
  EXPECT_TRUE(engine_->set_output_device(encode_device_id("Speakers")));
  EXPECT_TRUE(backend_->opened.empty());
  ASSERT_TRUE(engine_->start());
  EXPECT_EQ(last_opened_name(AudioDirection::capture), "Headset mic");
  EXPECT_EQ(last_opened_name(AudioDirection::playback), "Speakers");
}

struct DeviceChangeCase {
  const char* name;
  bool input;  // which setter
  std::string id;
  std::string opened_name;  // what the changed direction then opens
};

void PrintTo(const DeviceChangeCase& row, std::ostream* os) { *os << row.name; }

class DeviceChangeTest : public EngineLifecycleTest, public ::testing::WithParamInterface<DeviceChangeCase> {};

// Changing one direction closes and reopens both, so each count is 2: one opening from start and
// one from the change. The direction that was not changed must come back with its own earlier
// device.
TEST_P(DeviceChangeTest, WhileRunningBothDevicesReopen) {
  const DeviceChangeCase& c = GetParam();
  // Both directions begin with named devices. With the initial empty id, the rows that pass an
  // empty id would be no change at all and nothing would reopen.
  ASSERT_TRUE(engine_->set_input_device(encode_device_id("Old mic")));
  ASSERT_TRUE(engine_->set_output_device(encode_device_id("Old speakers")));
  ASSERT_TRUE(engine_->start());
  std::vector<float> block(960, 0.25f);
  // Queues a block before the change, so that the empty queue checked at the end proves it was
  // discarded.
  ASSERT_TRUE(backend_->run_capture(block.data(), block.size()));
  EXPECT_TRUE(c.input ? engine_->set_input_device(c.id) : engine_->set_output_device(c.id));
  EXPECT_EQ(opened_count(AudioDirection::capture), 2u);
  EXPECT_EQ(opened_count(AudioDirection::playback), 2u);
  EXPECT_EQ(last_opened_name(c.input ? AudioDirection::capture : AudioDirection::playback), c.opened_name);
  EXPECT_EQ(last_opened_name(c.input ? AudioDirection::playback : AudioDirection::capture),
            c.input ? "Old speakers" : "Old mic");
  std::vector<float> frame;
  EXPECT_FALSE(engine_->pop_capture_frame(frame)) << "the capture queue is emptied on the way";
}

// An id that cannot be decoded falls back to the default device instead of failing the setter.
// "zz" is too short and not hex, and the id of "x" with one more digit has 513 characters.
INSTANTIATE_TEST_SUITE_P(
    Ids, DeviceChangeTest,
    ::testing::Values(DeviceChangeCase{"input_named", true, encode_device_id("USB mic"), "USB mic"},
                      DeviceChangeCase{"output_named", false, encode_device_id("Headphones"), "Headphones"},
                      DeviceChangeCase{"input_empty_is_default", true, "", ""},
                      DeviceChangeCase{"input_undecodable_is_default", true, "zz", ""},
                      DeviceChangeCase{"output_odd_length_is_default", false, encode_device_id("x") + "0", ""},
                      DeviceChangeCase{"output_all_zero_is_default", false, std::string(512, '0'), ""}),
    test::CaseName());

// When a change leaves neither device open, the setter returns false but the engine still counts
// as running. A further start therefore does nothing, and another device change is what opens the
// devices again.
TEST_F(EngineLifecycleTest, AFailedReopeningKeepsRunningUntilTheNextChange) {
  ASSERT_TRUE(engine_->start());
  backend_->capture_result = OpenResult::cannot_open;
  backend_->playback_result = OpenResult::cannot_open;
  EXPECT_FALSE(engine_->set_input_device(encode_device_id("Gone")));
  EXPECT_TRUE(engine_->running());
  EXPECT_FALSE(backend_->is_open(AudioDirection::capture));
  EXPECT_FALSE(backend_->is_open(AudioDirection::playback));
  EXPECT_TRUE(engine_->start()) << "still counts as running: nothing reopens";
  EXPECT_FALSE(backend_->is_open(AudioDirection::capture));

  backend_->capture_result = OpenResult::started;
  backend_->playback_result = OpenResult::started;
  // The id of "Gone" was kept although it did not open, so the empty id differs from it and
  // triggers a reopening.
  EXPECT_TRUE(engine_->set_input_device(""));
  EXPECT_TRUE(backend_->is_open(AudioDirection::capture));
  EXPECT_TRUE(backend_->is_open(AudioDirection::playback));
}

TEST_F(EngineLifecycleTest, DeviceFailuresAreLogged) {
  test::TempDir dir;
  const auto log_path = dir / "client.log";
  log_set_file(log_path.string(), kLogWarn, false);
  backend_->capture_result = OpenResult::cannot_open;
  // The start still succeeds because playback opens; the capture failure must reach the log all
  // the same.
  ASSERT_TRUE(engine_->start());
  // Logging is switched away from the file before the file is read.
  log_set_file("", kLogInfo, true);
  const std::string log = test::ReadFileText(log_path);
  EXPECT_NE(log.find("[audio] cannot open the capture device"), std::string::npos) << log;
}

// Listing needs no engine: it works on the backend passed in, and the flag selects playback (true)
// or capture (false). Each call pairs its own init with a quit, so two listings give two of each.
TEST(EngineDeviceList, ListsTheBackendsDevicesWithTheirIds) {
  FakeAudioBackend backend;
  backend.playback_devices = {{"Speakers", true}, {"Headset out", false}};
  backend.capture_devices = {{"Mic", false}};
  const std::vector<DeviceEntry> playback = AudioEngine::list_devices(backend, true);
  ASSERT_EQ(playback.size(), 2u);
  EXPECT_EQ(playback[0].name, "Speakers");
  EXPECT_TRUE(playback[0].is_default);
  EXPECT_EQ(playback[0].id, encode_device_id("Speakers"));
  EXPECT_EQ(playback[1].name, "Headset out");
  EXPECT_FALSE(playback[1].is_default);
  const std::vector<DeviceEntry> capture = AudioEngine::list_devices(backend, false);
  ASSERT_EQ(capture.size(), 1u);
  EXPECT_EQ(capture[0].name, "Mic");
  EXPECT_EQ(backend.init_calls, 2);
  EXPECT_EQ(backend.quit_calls, 2) << "each listing takes and releases its own";
}

TEST(EngineDeviceList, ABackendThatCannotListGivesAnEmptyList) {
  FakeAudioBackend backend;
  backend.playback_devices = {{"Speakers", true}};
  backend.fail_enumerate = true;
  EXPECT_TRUE(AudioEngine::list_devices(backend, true).empty());
  // The init succeeded and only the enumeration failed, so the backend must still be released.
  EXPECT_EQ(backend.quit_calls, 1);
  backend.fail_init = true;
  EXPECT_TRUE(AudioEngine::list_devices(backend, true).empty());
  // This time init itself fails, so there is no quit to pair with it and the count stays at 1.
  EXPECT_EQ(backend.quit_calls, 1) << "nothing to release";
}

// One row per direction. told is the exact text for the user, and the same text must appear in the
// log as a warning.
struct LostDeviceCase {
  const char* label;
  AudioDirection direction;
  const char* told;
};

// Runs every test once for each direction. The helpers pick the fake's fields for the direction
// under test, and other() names the one that must stay unaffected.
class EngineLostDeviceTest : public EngineLifecycleTest, public ::testing::WithParamInterface<LostDeviceCase> {
 protected:
  // Returns a reference into the fake, so assigning to gone() marks the device under test as lost
  // or back. open_result() works the same way for the outcome of the next opening.
  bool& gone() {
    return GetParam().direction == AudioDirection::capture ? backend_->capture_gone : backend_->playback_gone;
  }
  OpenResult& open_result() {
    return GetParam().direction == AudioDirection::capture ? backend_->capture_result : backend_->playback_result;
  }
  AudioDirection other() const {
    return GetParam().direction == AudioDirection::capture ? AudioDirection::playback : AudioDirection::capture;
  }
  // Watches from t0 every watch interval up to and including until.
  void watch_through(int64_t from, int64_t until) {
    for (int64_t now = from; now <= until; now += kDeviceWatchIntervalMs) engine_->watch_devices(now);
  }
};

TEST_P(EngineLostDeviceTest, IsToldOnceClosedAndReopenedWhenItComesBack) {
  test::TempDir dir;
  const std::string log_path = (dir / "client.log").string();
  // The level is info, not warning, because the message about the reopened device is logged at
  // info.
  log_set_file(log_path, kLogInfo, false);
  ASSERT_TRUE(engine_->start());
  ASSERT_EQ(engine_->take_device_problem(), "");
  // This is 1 after the start. Failed tries are not recorded, so one more at the end means exactly
  // one successful reopening.
  const size_t opened_before = opened_count(GetParam().direction);

  gone() = true;
  // Set before the first watch, so no retry can succeed until the test lets the device come back.
  open_result() = OpenResult::cannot_open;  // the device is away
  engine_->watch_devices(10'000);
  EXPECT_EQ(engine_->take_device_problem(), GetParam().told);
  EXPECT_FALSE(backend_->is_open(GetParam().direction)) << "a lost device is closed";
  EXPECT_TRUE(backend_->is_open(other())) << "the other direction plays on";
  EXPECT_TRUE(engine_->running());

  // Tried again and again while it is away, and never told twice.
  watch_through(10'000 + kDeviceWatchIntervalMs, 10'000 + 5 * kDeviceReopenIntervalMs);
  EXPECT_EQ(engine_->take_device_problem(), "");
  EXPECT_FALSE(backend_->is_open(GetParam().direction));

  // Back: the next try opens it, with no restart and no word to the user.
  gone() = false;
  open_result() = OpenResult::started;
  // Watches for one full reopen interval, long enough to include the next try.
  watch_through(20'000, 20'000 + kDeviceReopenIntervalMs);
  EXPECT_TRUE(backend_->is_open(GetParam().direction));
  EXPECT_EQ(opened_count(GetParam().direction), opened_before + 1);
  EXPECT_EQ(engine_->take_device_problem(), "");

  log_set_file("", kLogInfo, true);
  const std::string logged = test::ReadFileText(log_path);
  const std::string name = GetParam().direction == AudioDirection::capture ? "capture" : "playback";
  EXPECT_NE(logged.find("[WARN ] [audio] " + std::string(GetParam().told) + "\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("[INFO ] [audio] the " + name + " device is open again\n"), std::string::npos) << logged;
}

// Choosing a device reopens at once instead of waiting for the retry interval, and it also cancels
// the pending retry. Without that, a later watch would open the chosen device a second time.
TEST_P(EngineLostDeviceTest, AnotherDeviceChosenWhileItIsAwayOpensAtOnce) {
  ASSERT_TRUE(engine_->start());
  gone() = true;
  engine_->watch_devices(10'000);
  ASSERT_EQ(engine_->take_device_problem(), GetParam().told);
  // Cleared before the choice, so that later watches do not find the new device lost as well.
  gone() = false;
  const std::string chosen = encode_device_id("Headset");
  const bool capture = GetParam().direction == AudioDirection::capture;
  EXPECT_TRUE(capture ? engine_->set_input_device(chosen) : engine_->set_output_device(chosen));
  EXPECT_TRUE(backend_->is_open(GetParam().direction));
  EXPECT_EQ(last_opened_name(GetParam().direction), "Headset");
  EXPECT_EQ(engine_->take_device_problem(), "");
  // Nothing is left to retry: the chosen device is not opened again.
  const size_t opened = backend_->opened.size();
  watch_through(10'000 + kDeviceWatchIntervalMs, 10'000 + 3 * kDeviceReopenIntervalMs);
  EXPECT_EQ(backend_->opened.size(), opened);
}

// The device is marked as lost only after the stop. Watching a stopped engine must neither report
// it nor open anything, so the two openings from start remain the only ones.
TEST_P(EngineLostDeviceTest, NothingIsWatchedWhileStopped) {
  ASSERT_TRUE(engine_->start());
  engine_->stop();
  gone() = true;
  watch_through(10'000, 10'000 + 3 * kDeviceReopenIntervalMs);
  EXPECT_EQ(engine_->take_device_problem(), "");
  EXPECT_EQ(backend_->opened.size(), 2u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Directions, EngineLostDeviceTest, ::testing::Values(
    LostDeviceCase{"capture", AudioDirection::capture, "the capture device was lost"},
    LostDeviceCase{"playback", AudioDirection::playback, "the playback device was lost"}),
    [](const ::testing::TestParamInfo<LostDeviceCase>& row) { return std::string(row.param.label); });
// clang-format on

}  // namespace
}  // namespace qv
