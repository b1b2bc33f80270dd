// Sound files played from several threads at once while the interface
// thread closes and opens the devices: each play is decoded through the one
// cache and queued whole or refused whole. Run under ThreadSanitizer in CI,
// where an unguarded cache or device flag shows as a race.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/tests/audio_test_util.h"
#include "audio/tests/fake_audio_backend.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

TEST(SoundFileThreads, PlaysFromManyThreadsShareTheCacheSafely) {
  auto owned = std::make_unique<test::FakeAudioBackend>();
  test::FakeAudioBackend& backend = *owned;
  AudioEngine engine(std::move(owned));
  ASSERT_TRUE(engine.start());

  test::TempDir dir;
  std::vector<std::string> sounds;
  // More files than the cache keeps, so the players also evict each other's.
  for (size_t i = 0; i < SoundCache::kMaxFiles + 4; ++i) {
    const auto path = dir / ("tone" + std::to_string(i) + ".wav");
    test::write_sound_file(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1,
                           test::make_tone(440.0 + 20.0 * static_cast<double>(i), 0.2f, 480));
    sounds.push_back(path.string());
  }

  constexpr int kPlayers = 4;
  constexpr int kPlaysEach = 200;
  std::atomic<int> started{0};
  std::vector<std::thread> players;
  for (int p = 0; p < kPlayers; ++p) {
    players.emplace_back([&, p] {
      ++started;
      for (int i = 0; i < kPlaysEach; ++i) {
        // Refused while the devices are closed; either result is right here.
        (void)engine.play_file(sounds[static_cast<size_t>(p * 7 + i) % sounds.size()], 0.5f);
      }
    });
  }
  // The interface thread closes and reopens the devices meanwhile; plays
  // between a close and the next open are refused.
  while (started.load() < kPlayers) std::this_thread::yield();
  for (int round = 0; round < 20; ++round) {
    engine.stop();
    ASSERT_TRUE(engine.start());
    std::vector<float> out(480);
    backend.run_playback(out.data(), out.size());
  }
  for (std::thread& player : players) player.join();

  // Every file still decodes and plays once the storm is over.
  for (const std::string& sound : sounds) EXPECT_TRUE(engine.play_file(sound, 1.0f)) << sound;
  engine.stop();
  EXPECT_FALSE(engine.play_file(sounds.front(), 1.0f)) << "a play with the devices closed was queued";
}

}  // namespace
}  // namespace qv
