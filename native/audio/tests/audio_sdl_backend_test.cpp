// The engine on the real SDL backend: the dummy driver (one silent device each
// way), the disk driver (files in place of devices) and a driver that does not
// exist. Callbacks run on SDL's threads, so the tests wait for frames rather
// than for a time.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/device_id.h"
#include "audio/tests/audio_test_util.h"
#include "tests/support/pipe_reader.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// Generous: only a machine that has stopped would reach it.
constexpr auto kPatience = std::chrono::seconds(30);

template <typename Condition>
bool wait_for(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// SDL reads its driver settings when the audio subsystem starts, so each test
// sets them first and checks that every reference was released afterwards.
class SdlBackendTest : public ::testing::Test {
 protected:
  void use_driver(const char* driver) { ::setenv("SDL_AUDIODRIVER", driver, 1); }

  // The disk driver, capturing from input_path and playing into output_path.
  void use_disk_driver(const std::filesystem::path& input_path, const std::filesystem::path& output_path) {
    use_driver("disk");
    ::setenv("SDL_DISKAUDIOFILEIN", input_path.c_str(), 1);
    ::setenv("SDL_DISKAUDIOFILE", output_path.c_str(), 1);
  }

  // The disk driver capturing a second of a 440 Hz tone from a file in dir;
  // returns the tone.
  std::vector<float> use_disk_driver_with_tone(const test::TempDir& dir) {
    const std::vector<float> tone = test::make_tone(440.0, 0.5f, 48000);
    const auto input_path = dir / "in.raw";
    std::ofstream in(input_path, std::ios::binary);
    in.write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size() * sizeof(float)));
    in.close();
    use_disk_driver(input_path, dir / "out.raw");
    return tone;
  }

  void TearDown() override {
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "a reference on SDL audio was left";
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("SDL_DISKAUDIOFILEIN");
    ::unsetenv("SDL_DISKAUDIOFILE");
  }
};

// The longest run of sound that has no 16 zeros in a row.
std::vector<float> longest_sound(const std::vector<float>& samples) {
  size_t best_start = 0, best_end = 0, i = 0;
  while (i < samples.size()) {
    while (i < samples.size() && samples[i] == 0.0f) ++i;
    const size_t start = i;
    size_t end = i;
    for (size_t zeros = 0; i < samples.size() && zeros < 16; ++i) {
      if (samples[i] == 0.0f) {
        ++zeros;
      } else {
        zeros = 0;
        end = i + 1;
      }
    }
    if (end - start > best_end - best_start) {
      best_start = start;
      best_end = end;
    }
  }
  return {samples.begin() + static_cast<std::ptrdiff_t>(best_start),
          samples.begin() + static_cast<std::ptrdiff_t>(best_end)};
}

bool is_lowercase_hex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(SdlBackendTest, DummyDevicesAreListedWithTheirIds) {
  use_driver("dummy");
  for (const bool playback : {true, false}) {
    const std::vector<DeviceEntry> devices = AudioEngine::list_devices(playback);
    ASSERT_FALSE(devices.empty()) << (playback ? "playback" : "capture");
    for (const DeviceEntry& device : devices) {
      EXPECT_EQ(device.id.size(), 512u);
      EXPECT_TRUE(is_lowercase_hex(device.id)) << device.id;
      EXPECT_FALSE(device.name.empty());
      EXPECT_EQ(device_name_from_id(device.id), device.name);
    }
  }
}

TEST_F(SdlBackendTest, DummyStartCapturesUntilStop) {
  use_driver("dummy");
  AudioEngine engine;
  ASSERT_TRUE(engine.start()) << engine.last_error();
  EXPECT_TRUE(engine.running());
  EXPECT_EQ(engine.last_error(), "");
  std::vector<float> frame;
  ASSERT_TRUE(wait_for([&] { return engine.pop_capture_frame(frame); }));
  EXPECT_EQ(frame, std::vector<float>(960, 0.0f)) << "the dummy driver captures silence";
  engine.stop();
  EXPECT_FALSE(engine.running());
  engine.stop();
  ASSERT_TRUE(engine.start()) << "and again";
  ASSERT_TRUE(wait_for([&] { return engine.pop_capture_frame(frame); }));
  engine.stop();
}

TEST_F(SdlBackendTest, DummyDeviceChangesReopen) {
  use_driver("dummy");
  const std::vector<DeviceEntry> inputs = AudioEngine::list_devices(false);
  const std::vector<DeviceEntry> outputs = AudioEngine::list_devices(true);
  ASSERT_FALSE(inputs.empty());
  ASSERT_FALSE(outputs.empty());
  AudioEngine engine;
  ASSERT_TRUE(engine.start());
  EXPECT_TRUE(engine.set_input_device(inputs[0].id));
  EXPECT_TRUE(engine.set_output_device(outputs[0].id));
  EXPECT_EQ(engine.last_error(), "");
  std::vector<float> frame;
  EXPECT_TRUE(wait_for([&] { return engine.pop_capture_frame(frame); })) << "the named capture device runs";
  EXPECT_TRUE(engine.set_input_device("not an id"));
  EXPECT_EQ(engine.last_error(), "") << "an undecodable id is the default device";
  engine.stop();
}

TEST_F(SdlBackendTest, AnUnknownCaptureDeviceCannotBeOpened) {
  use_driver("dummy");
  AudioEngine engine;
  ASSERT_TRUE(engine.set_input_device(encode_device_id("No such microphone")));
  EXPECT_TRUE(engine.start()) << "the playback device still opens";
  EXPECT_EQ(engine.last_error(), "cannot open the capture device");
  std::vector<float> frame;
  EXPECT_FALSE(engine.pop_capture_frame(frame));
  engine.stop();
}

TEST_F(SdlBackendTest, AnUnusableDriverCannotInitialiseTheBackend) {
  use_driver("no-such-driver");
  AudioEngine engine;
  EXPECT_FALSE(engine.start());
  EXPECT_EQ(engine.last_error(), "cannot initialise the audio backend");
  EXPECT_FALSE(engine.running());
  EXPECT_TRUE(AudioEngine::list_devices(true).empty());
}

TEST_F(SdlBackendTest, AHundredStartsAndStops) {
  use_driver("dummy");
  AudioEngine engine;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(engine.start()) << "cycle " << i << ": " << engine.last_error();
    engine.stop();
  }
  EXPECT_EQ(engine.last_error(), "");
}

// The disk driver plays into a file and captures from one: a tone written to
// the input comes out of the output through the microphone test.
TEST_F(SdlBackendTest, DiskLoopbackPlaysTheCapturedTone) {
  test::TempDir dir;
  const std::vector<float> tone = use_disk_driver_with_tone(dir);
  const auto output_path = dir / "out.raw";

  AudioEngine engine;
  engine.loopback = true;
  ASSERT_TRUE(engine.start()) << engine.last_error();
  EXPECT_EQ(engine.last_error(), "");
  // The network thread's part: take frames while the tone is captured.
  std::vector<float> frame;
  size_t taken = 0;
  ASSERT_TRUE(wait_for([&] {
    while (engine.pop_capture_frame(frame)) ++taken;
    return taken >= 40;
  }));
  // Wait until what was taken has been played, then close the devices.
  ASSERT_TRUE(wait_for([&] {
    return std::filesystem::exists(output_path) && std::filesystem::file_size(output_path) >= (taken + 16) * 960 * 4;
  }));
  engine.stop();

  std::vector<float> output(std::filesystem::file_size(output_path) / sizeof(float));
  std::ifstream out(output_path, std::ios::binary);
  out.read(reinterpret_cast<char*>(output.data()), static_cast<std::streamsize>(output.size() * sizeof(float)));
  // The loopback adds no gain or fade, so the output holds stretches of the
  // tone itself (between gaps where playback found nothing queued yet).
  const std::vector<float> heard = longest_sound(output);
  ASSERT_GE(heard.size(), 2 * 960u);
  const std::vector<float> stretch(heard.begin(), heard.begin() + 2 * 960);
  // 440 Hz repeats exactly every 1200 samples, so one such span of lags
  // finds any stretch of the tone.
  EXPECT_GT(test::best_correlation(stretch, tone, 1200), 0.999);
}

// The disk driver's playback pipe losing its reader stands for a headset
// pulled out: SDL gives the device up but keeps calling back.
TEST_F(SdlBackendTest, APlaybackPipeThatLosesItsReaderIsToldOnceAndReopenedForTheNextReader) {
  test::TempDir dir;
  use_disk_driver_with_tone(dir);
  const auto pipe = dir / "out.pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ::setenv("SDL_DISKAUDIOFILE", pipe.c_str(), 1);

  auto reader = std::make_unique<test::PipeReader>(pipe);
  ASSERT_TRUE(reader->opened());
  AudioEngine engine;
  ASSERT_TRUE(engine.start()) << engine.last_error();
  ASSERT_EQ(engine.take_device_problem(), "");
  ASSERT_TRUE(wait_for([&] { return reader->bytes() > 0; }));

  reader.reset();
  // The engine's clock is the caller's: each look is a watch interval on.
  int64_t now = 0;
  std::string told;
  ASSERT_TRUE(wait_for([&] {
    now += kDeviceWatchIntervalMs;
    engine.watch_devices(now);
    told = engine.take_device_problem();
    return !told.empty();
  }));
  EXPECT_EQ(told, "the playback device was lost");
  // Tries without a reader fail at once and quietly.
  for (int i = 0; i < 20; ++i) {
    now += kDeviceReopenIntervalMs;
    engine.watch_devices(now);
  }
  EXPECT_EQ(engine.take_device_problem(), "");

  test::PipeReader next_reader(pipe);
  ASSERT_TRUE(next_reader.opened());
  ASSERT_TRUE(wait_for([&] {
    now += kDeviceReopenIntervalMs;
    engine.watch_devices(now);
    return next_reader.bytes() > 0;
  })) << "the device was not opened again for the new reader";
  EXPECT_EQ(engine.take_device_problem(), "");
  EXPECT_TRUE(engine.running());
  engine.stop();
}

TEST_F(SdlBackendTest, StopEmptiesTheCaptureQueue) {
  test::TempDir dir;
  use_disk_driver_with_tone(dir);
  AudioEngine engine;
  ASSERT_TRUE(engine.start()) << engine.last_error();
  // A block of the tone was captured, and nothing has taken it.
  ASSERT_TRUE(wait_for([&] { return engine.input_level_db.load() > -20.0f; }));
  engine.stop();
  std::vector<float> frame;
  EXPECT_FALSE(engine.pop_capture_frame(frame));
}

TEST_F(SdlBackendTest, DiskCaptureWithoutItsInputFileCannotOpen) {
  test::TempDir dir;
  use_disk_driver(dir / "missing.raw", dir / "out.raw");
  AudioEngine engine;
  EXPECT_TRUE(engine.start());
  EXPECT_EQ(engine.last_error(), "cannot open the capture device");
  engine.stop();
}

// Closing a device returns only once its callback has returned and cannot
// run again, so the callback's data may be freed right after.
TEST_F(SdlBackendTest, ClosingWaitsForTheCallback) {
  use_driver("dummy");
  struct CallbackState {
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
  };
  auto state = std::make_unique<CallbackState>();
  const auto callback = [](void* user, float* samples, uint32_t frames) {
    auto* s = static_cast<CallbackState*>(user);
    s->inside = true;
    std::fill_n(samples, frames, 0.0f);
    // Stay a while, so the close below meets a running callback.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ++s->calls;
    s->inside = false;
  };
  std::unique_ptr<AudioBackend> backend = make_sdl_audio_backend();
  ASSERT_TRUE(backend->init());
  ASSERT_EQ(backend->open(AudioDirection::playback, "", callback, state.get()), OpenResult::started);
  ASSERT_TRUE(wait_for([&] { return state->inside.load(); }));
  backend->close(AudioDirection::playback);
  EXPECT_FALSE(state->inside.load());
  const int calls = state->calls.load();
  EXPECT_GE(calls, 1);
  state.reset();  // a later callback would touch freed memory (caught by ASan)
  // Give SDL every chance to call again: another device runs meanwhile.
  auto other = std::make_unique<CallbackState>();
  ASSERT_EQ(backend->open(AudioDirection::playback, "", callback, other.get()), OpenResult::started);
  ASSERT_TRUE(wait_for([&] { return other->calls.load() >= 2; }));
  backend->close(AudioDirection::playback);
  backend->quit();
}

// The sound server sizes its buffers from the periods asked: playback takes
// two frames a period, capture one.
TEST_F(SdlBackendTest, PlaybackRunsInPeriodsOfTwoFramesAndCaptureInOne) {
  use_driver("dummy");
  struct Periods {
    std::atomic<uint32_t> first{0};
    std::atomic<int> calls{0};
  };
  const auto callback = [](void* user, float* samples, uint32_t frames) {
    auto* periods = static_cast<Periods*>(user);
    if (periods->calls.fetch_add(1) == 0) periods->first = frames;
    std::fill_n(samples, frames, 0.0f);
  };
  Periods played, captured;
  std::unique_ptr<AudioBackend> backend = make_sdl_audio_backend();
  ASSERT_TRUE(backend->init());
  ASSERT_EQ(backend->open(AudioDirection::playback, "", callback, &played), OpenResult::started);
  ASSERT_EQ(backend->open(AudioDirection::capture, "", callback, &captured), OpenResult::started);
  EXPECT_TRUE(wait_for([&] { return played.calls.load() > 0 && captured.calls.load() > 0; }));
  backend->close(AudioDirection::capture);
  backend->close(AudioDirection::playback);
  backend->quit();
  EXPECT_EQ(played.first.load(), 2 * kFrameSamples);
  EXPECT_EQ(captured.first.load(), kFrameSamples);
}

}  // namespace
}  // namespace qv
