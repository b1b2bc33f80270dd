// The capture and playback callbacks run on the backend's real-time threads:
// in steady state they must not allocate. This program replaces the global
// allocation functions to count the allocations made while a callback runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/tests/audio_test_util.h"
#include "audio/tests/fake_audio_backend.h"
#include "tests/support/allocation_hook.h"
#include "tests/support/temp_dir.h"

namespace {
std::atomic<long> g_allocations{0};

void count_allocation(std::size_t) { g_allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

namespace qv {
namespace {

// Allocations made by the callback runs inside f.
template <typename F>
long allocations_during(F f) {
  g_allocations = 0;
  qv::test::g_allocation_hook = &count_allocation;
  f();
  qv::test::g_allocation_hook = nullptr;
  return g_allocations.load();
}

TEST(CallbackAllocation, TheCountCatchesAnAllocation) {
  // Through a volatile pointer, so the optimiser cannot leave the pair out.
  EXPECT_EQ(allocations_during([] {
              int* volatile p = new int(1);
              delete p;
            }),
            1);
}

TEST(CallbackAllocation, SteadyStateCallbacksDoNotAllocate) {
  auto owned = std::make_unique<test::FakeAudioBackend>();
  test::FakeAudioBackend& backend = *owned;
  AudioEngine engine(std::move(owned));
  ASSERT_TRUE(engine.start());
  engine.loopback = true;
  engine.input_mode = 2;

  test::TempDir dir;
  const auto sound = dir / "ding.wav";
  test::write_sound_file(sound, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, std::vector<float>(2 * 44100, 0.1f));

  test::PacketMaker talker_a, talker_b;
  std::vector<float> captured = test::make_tone(300.0, 0.4f, 960);
  std::vector<float> played(960);
  std::vector<float> frame;
  std::vector<uint8_t> packet(1024);
  uint16_t sequence = 0;
  long during_callbacks = 0;
  double loudest = 0.0;
  for (int round = 0; round < 300; ++round) {
    // The network thread's work between callbacks may allocate (new talkers).
    for (uint16_t id : {uint16_t{1}, uint16_t{2}}) {
      const std::vector<uint8_t> p = (id == 1 ? talker_a : talker_b).packet();
      if (round % 50 != 49) engine.on_voice(id, sequence, p.data(), p.size());
    }
    if (round % 50 == 49) engine.on_voice(2, sequence, nullptr, 0);  // end of talk, the stream runs dry
    ++sequence;
    if (round % 40 == 0) {
      ASSERT_TRUE(engine.play_file(sound.string(), 0.5f));
    }
    if (round == 150) engine.set_client_muted(2, true);

    // Warm-up: the first rounds make the streams and the frame buffer.
    const long made = allocations_during([&] {
      ASSERT_TRUE(backend.run_capture(captured.data(), captured.size()));
      ASSERT_TRUE(backend.run_playback(played.data(), played.size()));
    });
    if (round >= 10) during_callbacks += made;
    loudest = std::max(loudest, test::rms(played.data(), played.size()));

    while (engine.pop_capture_frame(frame)) {
      if (engine.should_transmit(frame)) {
        ASSERT_GT(engine.encode_frame(frame, packet.data(), 1024), 0);
      }
    }
  }
  EXPECT_EQ(during_callbacks, 0);
  EXPECT_GT(loudest, 0.1) << "the callbacks did mix something";
}

}  // namespace
}  // namespace qv
