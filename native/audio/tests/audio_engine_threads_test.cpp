// All four sides of the engine at once, as in a connection: the backend's
// capture and playback threads, the network thread taking frames and
// delivering voice, and the interface thread changing settings, mutes,
// devices and sounds. Run under ThreadSanitizer in CI.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/device_id.h"
#include "audio/tests/audio_test_util.h"
#include "audio/tests/fake_audio_backend.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(EngineThreads, CaptureNetworkPlaybackAndInterfaceRunTogether) {
  auto owned = std::make_unique<test::FakeAudioBackend>();
  test::FakeAudioBackend& backend = *owned;
  AudioEngine engine(std::move(owned));
  ASSERT_TRUE(engine.start());
  engine.input_mode = 2;

  test::TempDir dir;
  const auto sound = dir / "blip.wav";
  test::write_sound_file(sound, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, test::make_tone(880.0, 0.2f, 4800));

  std::atomic<bool> done{false};
  std::atomic<long> captured_blocks{0};
  std::atomic<long> frames_sent{0};
  std::atomic<long> mixed_blocks{0};
  std::atomic<bool> out_of_range{false};
  std::atomic<bool> heard{false};

  std::thread capture([&] {
    std::vector<float> block = test::make_tone(300.0, 0.5f, 960);
    while (!done) {
      if (backend.run_capture(block.data(), block.size())) ++captured_blocks;
      std::this_thread::yield();
    }
  });

  std::thread playback([&] {
    std::vector<float> out(960);
    while (!done) {
      if (backend.run_playback(out.data(), out.size())) {
        ++mixed_blocks;
        for (const float s : out) {
          if (!(s >= -1.0f && s <= 1.0f)) out_of_range = true;
          if (s != 0.0f) heard = true;
        }
      }
      std::this_thread::yield();
    }
  });

  // The network thread sends what is captured and plays it back as three
  // talkers, with a talker leaving now and then.
  std::thread network([&] {
    std::vector<float> frame;
    std::vector<uint8_t> packet(1024);
    uint16_t sequence = 0;
    while (!done) {
      while (engine.pop_capture_frame(frame)) {
        if (!engine.should_transmit(frame)) continue;
        const int bytes = engine.encode_frame(frame, packet.data(), 1024);
        if (bytes <= 0) continue;
        for (uint16_t id = 1; id <= 3; ++id) engine.on_voice(id, sequence, packet.data(), static_cast<size_t>(bytes));
        ++sequence;
        ++frames_sent;
        if (sequence % 25 == 0) engine.on_voice(2, sequence, nullptr, 0);
        if (sequence % 60 == 0) engine.remove_stream(3);
      }
      std::this_thread::yield();
    }
  });

  // The interface thread.
  int interface_failures = 0;
  const std::string other_mic = encode_device_id("Other mic");
  for (int i = 0; i < 1500; ++i) {
    engine.set_client_muted(static_cast<uint16_t>(1 + i % 3), i % 2 == 0);
    engine.loopback = i % 3 != 0;
    engine.output_volume = 0.5f + static_cast<float>(i % 4) * 0.25f;
    engine.input_volume = 1.0f + static_cast<float>(i % 2);
    engine.output_muted = i % 29 == 0;
    engine.input_muted = i % 31 == 0;
    engine.vad_threshold_db = -30.0f - static_cast<float>(i % 10);
    engine.ptt_pressed = i % 2 == 1;
    engine.input_mode = i % 50 == 0 ? 0 : 2;
    (void)engine.input_level_db.load();
    (void)engine.transmitting.load();
    // Failures are counted, not asserted: the threads must be joined.
    if (i % 40 == 0 && !engine.play_file(sound.string(), 0.5f)) ++interface_failures;
    if (i % 100 == 50 && !engine.set_input_device(i % 200 == 50 ? other_mic : "")) ++interface_failures;
    if (i % 120 == 119) engine.clear_streams();
    std::this_thread::yield();
    // Let the other threads make progress in each step without timing them.
    const long target = captured_blocks.load() + 1;
    while (captured_blocks.load() < target) std::this_thread::yield();
  }
  done = true;
  capture.join();
  playback.join();
  network.join();
  engine.stop();

  EXPECT_EQ(interface_failures, 0);
  EXPECT_GT(frames_sent.load(), 0);
  EXPECT_GT(mixed_blocks.load(), 0);
  EXPECT_TRUE(heard.load());
  EXPECT_FALSE(out_of_range.load());
}

}  // namespace
}  // namespace qv
