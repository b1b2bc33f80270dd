// The playback callback must never wait behind a talker's decoding,
// concealment, or the making or freeing of its decoder: one talker flooding
// the network thread would otherwise make every talker drop out.
//
// This program puts itself in front of libopus's decoder entry points. An
// armed entry point holds the network thread inside it until the playback
// thread has completed a mix that started after the network thread entered,
// or until a generous bound passes, which is the failure.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/tests/audio_test_util.h"
#include "audio/tests/fake_audio_backend.h"
#include "tests/support/manual_clock.h"

namespace {

enum class DecoderCall { none, create, decode, conceal, destroy };

// Set on the thread that runs the playback callback.
thread_local bool on_playback_thread = false;

// The rendezvous between an armed decoder call and the playback thread.
class Rendezvous {
 public:
  void arm(DecoderCall call) {
    std::lock_guard lock(mutex_);
    armed_ = call;
    outcome_ = Outcome::pending;
  }

  // Playback thread: one mix has completed.
  void mixed() {
    std::lock_guard lock(mutex_);
    ++mixes_;
    changed_.notify_all();
  }

  // Network thread, inside a decoder call. The mixer's own concealment of a
  // stream that ran dry is not what is armed: holding it would stop the very
  // thread that is to go on.
  void enter(DecoderCall call) {
    if (on_playback_thread) return;
    std::unique_lock lock(mutex_);
    if (armed_ != call) return;
    armed_ = DecoderCall::none;
    // A mix in progress now may have started before; the one after it did not.
    const long wanted = mixes_ + 2;
    const bool met = changed_.wait_for(lock, std::chrono::seconds(3), [&] { return mixes_ >= wanted; });
    outcome_ = met ? Outcome::mixed_meanwhile : Outcome::mixer_waited;
  }

  // Whether the armed call was reached, and whether mixing went on meanwhile.
  bool reached() {
    std::lock_guard lock(mutex_);
    return outcome_ != Outcome::pending;
  }
  bool mixer_went_on() {
    std::lock_guard lock(mutex_);
    return outcome_ == Outcome::mixed_meanwhile;
  }

 private:
  enum class Outcome { pending, mixed_meanwhile, mixer_waited };

  std::mutex mutex_;
  std::condition_variable changed_;
  DecoderCall armed_ = DecoderCall::none;
  Outcome outcome_ = Outcome::pending;
  long mixes_ = 0;
};

Rendezvous g_rendezvous;

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

OpusDecoder* opus_decoder_create(opus_int32 rate, int channels, int* error) {
  static const auto next = real<OpusDecoder* (*)(opus_int32, int, int*)>("opus_decoder_create");
  g_rendezvous.enter(DecoderCall::create);
  return next(rate, channels, error);
}

int opus_decode_float(OpusDecoder* decoder, const unsigned char* data, opus_int32 length, float* pcm, int frame_size,
                      int decode_fec) {
  static const auto next =
      real<int (*)(OpusDecoder*, const unsigned char*, opus_int32, float*, int, int)>("opus_decode_float");
  g_rendezvous.enter(data == nullptr ? DecoderCall::conceal : DecoderCall::decode);
  return next(decoder, data, length, pcm, frame_size, decode_fec);
}

void opus_decoder_destroy(OpusDecoder* decoder) {
  static const auto next = real<void (*)(OpusDecoder*)>("opus_decoder_destroy");
  g_rendezvous.enter(DecoderCall::destroy);
  next(decoder);
}

}  // extern "C"

namespace qv {
namespace {

constexpr uint16_t kFloodedTalker = 9;

struct FloodCase {
  const char* name;
  DecoderCall call;
  // What the network (or interface) thread does while the call is armed.
  std::function<void(AudioEngine&, test::PacketMaker&, test::ScopedManualClock&)> action;
};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

void send(AudioEngine& engine, test::PacketMaker& maker, uint16_t talker, uint16_t sequence) {
  const std::vector<uint8_t> packet = maker.packet();
  engine.on_voice(talker, sequence, packet.data(), packet.size());
}

class PlaybackFloodTest : public ::testing::TestWithParam<FloodCase> {};

TEST_P(PlaybackFloodTest, TheMixerGoesOnWhileTheNetworkThreadIsInTheDecoder) {
  const FloodCase& c = GetParam();
  test::ScopedManualClock clock;
  auto owned = std::make_unique<test::FakeAudioBackend>();
  test::FakeAudioBackend& backend = *owned;
  AudioEngine engine(std::move(owned));
  ASSERT_TRUE(engine.start());
  test::PacketMaker maker;
  // The talker is in full flow: its stream is playing.
  for (uint16_t sequence = 0; sequence < 4; ++sequence) send(engine, maker, kFloodedTalker, sequence);

  std::atomic<bool> done{false};
  std::thread playback([&] {
    on_playback_thread = true;
    std::vector<float> out(kFrameSamples);
    while (!done.load()) {
      backend.run_playback(out.data(), out.size());
      g_rendezvous.mixed();
      std::this_thread::yield();
    }
  });

  g_rendezvous.arm(c.call);
  std::thread network([&] { c.action(engine, maker, clock); });
  network.join();
  done = true;
  playback.join();

  ASSERT_TRUE(g_rendezvous.reached()) << "the action never made the armed decoder call";
  EXPECT_TRUE(g_rendezvous.mixer_went_on()) << "the playback callback waited for the decoder";
  g_rendezvous.arm(DecoderCall::none);
}

INSTANTIATE_TEST_SUITE_P(
    DecoderCalls, PlaybackFloodTest,
    ::testing::Values(FloodCase{"decoding_a_packet", DecoderCall::decode,
                                [](AudioEngine& engine, test::PacketMaker& maker, test::ScopedManualClock&) {
                                  send(engine, maker, kFloodedTalker, 4);
                                }},
                      FloodCase{"concealing_a_gap_of_ten", DecoderCall::conceal,
                                [](AudioEngine& engine, test::PacketMaker& maker, test::ScopedManualClock&) {
                                  send(engine, maker, kFloodedTalker, 15);
                                }},
                      FloodCase{"making_a_new_talkers_decoder", DecoderCall::create,
                                [](AudioEngine& engine, test::PacketMaker& maker, test::ScopedManualClock&) {
                                  send(engine, maker, kFloodedTalker + 1, 0);
                                }},
                      FloodCase{"freeing_a_decoder_when_the_talker_leaves", DecoderCall::destroy,
                                [](AudioEngine& engine, test::PacketMaker&, test::ScopedManualClock&) {
                                  engine.remove_stream(kFloodedTalker);
                                }},
                      FloodCase{"freeing_a_decoder_for_a_new_talker", DecoderCall::destroy,
                                [](AudioEngine& engine, test::PacketMaker& maker, test::ScopedManualClock& clock) {
                                  for (uint16_t talker = 100; engine.stream_count() < kMaxVoiceStreams; ++talker) {
                                    send(engine, maker, talker, 0);
                                  }
                                  clock.advance(kStreamEvictionSilenceMs);
                                  send(engine, maker, 1000, 0);
                                }},
                      FloodCase{"freeing_every_decoder", DecoderCall::destroy,
                                [](AudioEngine& engine, test::PacketMaker&, test::ScopedManualClock&) {
                                  engine.clear_streams();
                                }}),
    test::CaseName());

}  // namespace
}  // namespace qv
