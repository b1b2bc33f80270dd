// Costs of the engine's per-frame work: encoding against raw libopus, the
// playback mixer by number of talkers and under one talker's flood,
// receiving voice, and decoding a sound.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/tests/audio_test_util.h"
#include "audio/tests/fake_audio_backend.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<std::vector<float>> tone_frames(size_t count) {
  std::vector<std::vector<float>> frames;
  for (size_t i = 0; i < count; ++i) frames.push_back(test::make_tone(440.0, 0.4f, 960, i * 960));
  return frames;
}

OpusEncoder* raw_encoder_with_engine_settings() {
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(64000));
  opus_encoder_ctl(encoder, OPUS_SET_VBR(1));
  opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(10));
  opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
  opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(10));
  opus_encoder_ctl(encoder, OPUS_SET_DTX(0));
  return encoder;
}

// Both encoders take turns on the same frames in one run, so the ratio does
// not depend on the machine's state between two runs. Target: raw / engine
// at least 0.95.
void BM_EncodeFrameAgainstRawOpus(benchmark::State& state) {
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  engine.ensure_encoder();
  OpusEncoder* raw = raw_encoder_with_engine_settings();
  const auto frames = tone_frames(50);
  std::vector<uint8_t> out(1024);
  double engine_seconds = 0.0;
  double raw_seconds = 0.0;
  size_t i = 0;
  for (auto _ : state) {
    const std::vector<float>& frame = frames[i % frames.size()];
    const auto time_engine = [&] {
      const auto start = Clock::now();
      benchmark::DoNotOptimize(engine.encode_frame(frame, out.data(), 1024));
      return seconds_since(start);
    };
    const auto time_raw = [&] {
      const auto start = Clock::now();
      benchmark::DoNotOptimize(opus_encode_float(raw, frame.data(), 960, out.data(), 1024));
      return seconds_since(start);
    };
    // Alternate which goes first, so neither always meets warm caches.
    double engine_time = 0.0;
    if (i++ % 2 == 0) {
      engine_time = time_engine();
      raw_seconds += time_raw();
    } else {
      raw_seconds += time_raw();
      engine_time = time_engine();
    }
    engine_seconds += engine_time;
    state.SetIterationTime(engine_time);
  }
  opus_encoder_destroy(raw);
  const auto n = static_cast<double>(state.iterations());
  state.counters["engine_us"] = engine_seconds / n * 1e6;
  state.counters["raw_us"] = raw_seconds / n * 1e6;
  state.counters["raw_over_engine"] = raw_seconds / engine_seconds;
}
BENCHMARK(BM_EncodeFrameAgainstRawOpus)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One 960-sample playback period with this many talkers playing. Only the
// mix is timed; each talker's next packet is delivered between periods.
// Target: at most 50 us per call with 32 talkers.
void BM_MixPlayback(benchmark::State& state) {
  const auto talkers = static_cast<uint16_t>(state.range(0));
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  test::PacketMaker maker;
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 0; i < 50; ++i) packets.push_back(maker.packet());
  uint16_t sequence = 0;
  const auto deliver = [&] {
    for (uint16_t id = 1; id <= talkers; ++id) {
      const auto& p = packets[sequence % packets.size()];
      engine.on_voice(id, sequence, p.data(), p.size());
    }
    ++sequence;
  };
  for (int i = 0; i < 4; ++i) deliver();
  std::vector<float> out(960);
  double mixing = 0.0;
  for (auto _ : state) {
    deliver();
    const auto start = Clock::now();
    engine.mix_playback(out.data(), 960);
    const double elapsed = seconds_since(start);
    mixing += elapsed;
    state.SetIterationTime(elapsed);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["share_of_50us"] = mixing / static_cast<double>(state.iterations()) / 50e-6;
}
BENCHMARK(BM_MixPlayback)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// One received packet: in order, or after 10 lost ones (10 frames concealed
// and the queue trimmed).
void BM_OnVoice(benchmark::State& state) {
  const auto step = static_cast<uint16_t>(state.range(0));
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  test::PacketMaker maker;
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 0; i < 50; ++i) packets.push_back(maker.packet());
  uint16_t sequence = 0;
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = packets[i++ % packets.size()];
    engine.on_voice(1, sequence, p.data(), p.size());
    sequence = static_cast<uint16_t>(sequence + step);
  }
}
BENCHMARK(BM_OnVoice)->ArgName("sequence_step")->Arg(1)->Arg(11)->Unit(benchmark::kMicrosecond);

// The playback callback while one talker floods the network thread: another
// thread hands that talker's packets to on_voice without pause (in order,
// with gaps of 10 lost packets, or undecodable with such gaps) while 960-sample
// mix calls come at a callback's pace. Reported: the 99th percentile and the
// worst call over up to 500 calls (or 3 s). Target: the worst call under 2 ms.
void BM_MixUnderOneTalkerFlood(benchmark::State& state) {
  const int64_t flood = state.range(0);
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  test::PacketMaker maker;
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 0; i < 50; ++i) packets.push_back(maker.packet());
  const std::vector<uint8_t> garbage = {0xff, 0xff, 0xff, 0xff};
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    const auto step = static_cast<uint16_t>(flood == 0 ? 1 : 11);
    uint16_t sequence = 0;
    for (size_t i = 0; !done.load(std::memory_order_relaxed); ++i) {
      const std::vector<uint8_t>& p = flood == 2 ? garbage : packets[i % packets.size()];
      engine.on_voice(1, sequence, p.data(), p.size());
      sequence = static_cast<uint16_t>(sequence + step);
    }
  });
  std::vector<float> out(960);
  std::vector<double> calls_us;
  calls_us.reserve(500);
  for (auto _ : state) {
    const auto began = Clock::now();
    double mixing = 0.0;
    while (calls_us.size() < 500 && seconds_since(began) < 3.0) {
      const auto start = Clock::now();
      engine.mix_playback(out.data(), 960);
      const double elapsed = seconds_since(start);
      mixing += elapsed;
      calls_us.push_back(elapsed * 1e6);
      benchmark::DoNotOptimize(out.data());
      // A device asks every 20 ms; 1 ms keeps the run short and still gives
      // the feeder the lock between calls.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.SetIterationTime(mixing);
  }
  done = true;
  feeder.join();
  std::sort(calls_us.begin(), calls_us.end());
  state.counters["calls"] = static_cast<double>(calls_us.size());
  state.counters["p99_us"] = calls_us[calls_us.size() * 99 / 100];
  state.counters["max_us"] = calls_us.back();
}
BENCHMARK(BM_MixUnderOneTalkerFlood)
    ->ArgName("flood")  // 0 in order, 1 gaps of 10, 2 undecodable with gaps of 10
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A notification sound: a 2 s MP3 at 44.1 kHz decoded, resampled and queued.
void BM_PlayFile2sMp3(benchmark::State& state) {
  test::TempDir dir;
  const auto path = (dir / "two_seconds.mp3").string();
  test::write_sound_file(path, test::kMp3Format, 44100, 1, test::make_tone(660.0, 0.3f, 2 * 44100, 0, 44100));
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  engine.start();
  for (auto _ : state) {
    if (!engine.play_file(path, 0.8f)) state.SkipWithError("play_file failed");
  }
}
BENCHMARK(BM_PlayFile2sMp3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
