// The playback mixer over the talkers, the microphone test and the sound
// queue: local mutes, output mute and volume, the limit, the sound queue.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/tests/audio_test_util.h"
#include "audio/tests/fake_audio_backend.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

// Drives one AudioEngine over a fake backend, without a sound device, and judges it by the samples
// mix_playback hands back. Voice packets enter through on_voice, sounds through play_file, and
// microphone blocks through on_capture followed by pop_capture_frame. A mix takes one period out
// of what is waiting, so the number of mixes before a check is part of that check. play_file needs
// a start first, while packets are mixed without one.
constexpr uint32_t kFrame = 960;

class MixerTest : public ::testing::Test {
 protected:
  MixerTest() {
    auto backend = std::make_unique<test::FakeAudioBackend>();
    // Taken before the move, since the engine owns the backend from then on; the pointer stays
    // usable only as long as engine_ lives.
    backend_ = backend.get();
    engine_ = std::make_unique<AudioEngine>(std::move(backend));
  }

  // A talker sends frames packets in order, starting at sequence first.
  void talk(uint16_t client_id, uint16_t first, int frames) {
    for (int i = 0; i < frames; ++i) {
      const std::vector<uint8_t> packet = maker_.packet();
      engine_->on_voice(client_id, static_cast<uint16_t>(first + i), packet.data(), packet.size());
    }
  }

  // RMS of the next period.
  double mix_rms() {
    std::vector<float> out(kFrame);
    engine_->mix_playback(out.data(), kFrame);
    return test::rms(out.data(), out.size());
  }

  // A WAV file of one constant value.
  std::string constant_wav(const char* name, float value, size_t samples) {
    const std::string path = (dir_ / name).string();
    test::write_sound_file(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, std::vector<float>(samples, value));
    return path;
  }

  test::ScopedManualClock clock_;
  test::TempDir dir_;
  test::PacketMaker maker_;
  test::FakeAudioBackend* backend_ = nullptr;
  std::unique_ptr<AudioEngine> engine_;
};

TEST_F(MixerTest, ATalkerIsHeardOnceItsBufferHoldsThreeFrames) {
  talk(1, 0, 2);
  EXPECT_EQ(mix_rms(), 0.0);
  talk(1, 2, 1);
  EXPECT_GT(mix_rms(), 0.05);
}

TEST_F(MixerTest, ATalkerMutedBeforeItSpokeIsSilentFromItsFirstPacket) {
  test::PacketMaker maker4, maker5;
  std::vector<std::vector<uint8_t>> packets4, packets5;
  for (int i = 0; i < 5; ++i) {
    packets4.push_back(maker4.packet());
    packets5.push_back(maker5.packet());
  }
  engine_->set_client_muted(4, true);
  // A second engine hears talker 5 alone and gets the same packets, so its output is the exact
  // reference for the first engine, where talker 4 is muted.
  AudioEngine only5(std::make_unique<test::FakeAudioBackend>());
  for (uint16_t i = 0; i < 5; ++i) {
    engine_->on_voice(4, i, packets4[i].data(), packets4[i].size());
    engine_->on_voice(5, i, packets5[i].data(), packets5[i].size());
    only5.on_voice(5, i, packets5[i].data(), packets5[i].size());
  }
  std::vector<float> both(kFrame), alone(kFrame);
  engine_->mix_playback(both.data(), kFrame);
  only5.mix_playback(alone.data(), kFrame);
  // Without this, two silent mixes would satisfy the comparison below.
  EXPECT_GT(test::rms(alone.data(), kFrame), 0.05);
  for (size_t i = 0; i < kFrame; ++i) ASSERT_EQ(both[i], alone[i]) << i;
}

// The mute belongs to the client id, not to the stream, so removing the stream, a stop and start,
// and clear_streams each leave it in force. The sequence numbers 100, 7 and 0 stand for streams
// that begin afresh.
TEST_F(MixerTest, ALocalMuteOutlivesTheTalkersStream) {
  engine_->set_client_muted(4, true);
  talk(4, 0, 4);
  EXPECT_EQ(mix_rms(), 0.0);
  engine_->remove_stream(4);  // the talker left
  talk(4, 100, 4);            // and came back
  EXPECT_EQ(mix_rms(), 0.0);
  engine_->stop();  // a reconnect
  ASSERT_TRUE(engine_->start());
  talk(4, 7, 4);
  EXPECT_EQ(mix_rms(), 0.0);
  engine_->clear_streams();
  talk(4, 0, 4);
  EXPECT_EQ(mix_rms(), 0.0);
  // Four frames were queued after clear_streams and the muted mix took one, so three remain to be
  // heard here.
  engine_->set_client_muted(4, false);
  EXPECT_GT(mix_rms(), 0.05) << "unmuting applies to the running stream";
}

TEST_F(MixerTest, AMutedStreamIsDrainedNotKept) {
  talk(4, 0, 4);
  engine_->set_client_muted(4, true);
  // Four mixes for the four queued frames: a muted stream gives up a frame per period at the
  // normal pace, leaving nothing for the fifth mix.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mix_rms(), 0.0);
  engine_->set_client_muted(4, false);
  EXPECT_EQ(mix_rms(), 0.0) << "what was muted is gone, not played late";
}

TEST_F(MixerTest, MutingOrRemovingAnUnknownTalkerIsHarmless) {
  engine_->remove_stream(99);
  engine_->set_client_muted(98, false);
  engine_->clear_streams();
  talk(98, 0, 3);
  EXPECT_GT(mix_rms(), 0.05);
}

TEST_F(MixerTest, SourcesAreAddedThenScaledByTheOutputVolumeThenLimited) {
  ASSERT_TRUE(engine_->start());
  engine_->loopback = true;
  const std::string sound = constant_wav("a.wav", 0.75f, kFrame);
  const std::vector<float> block(kFrame, 0.75f);
  std::vector<float> frame;
  std::vector<float> out(kFrame);

  // Sound and microphone test both supply one full frame for the same period, so 0.75 + 0.75 = 1.5
  // meets the volume of 0.5. Limiting before the volume would cut 1.5 to the ceiling first and
  // give half of kOutputCeiling instead of 0.75.
  ASSERT_TRUE(engine_->play_file(sound, 1.0f));
  engine_->on_capture(block.data(), kFrame);
  ASSERT_TRUE(engine_->pop_capture_frame(frame));
  engine_->output_volume = 0.5f;
  engine_->mix_playback(out.data(), kFrame);
  EXPECT_FLOAT_EQ(out[10], 0.75f) << "(0.75 + 0.75) x 0.5, limited only at the end";

  ASSERT_TRUE(engine_->play_file(sound, 1.0f));
  engine_->on_capture(block.data(), kFrame);
  ASSERT_TRUE(engine_->pop_capture_frame(frame));
  engine_->output_volume = 2.0f;
  engine_->mix_playback(out.data(), kFrame);
  EXPECT_EQ(out[10], kOutputCeiling);
}

// Five talkers whose peaks each reach -0.9 dBFS: their sum is turned down,
// never clipped.
TEST_F(MixerTest, FiveLoudTalkersNeverReachFullScale) {
  for (uint16_t talker = 1; talker <= 5; ++talker) {
    test::PacketMaker maker;
    for (uint16_t i = 0; i < 50; ++i) {
      const std::vector<uint8_t> packet = maker.packet(960, 0.902f);
      engine_->on_voice(talker, i, packet.data(), packet.size());
    }
  }
  std::vector<float> out(kFrame);
  float loudest = 0.0f;
  for (int period = 0; period < 50; ++period) {
    engine_->mix_playback(out.data(), kFrame);
    for (float sample : out) loudest = std::max(loudest, std::fabs(sample));
  }
  EXPECT_GT(loudest, 0.9f);
  EXPECT_LE(loudest, kOutputCeiling);
}

struct ClampCase {
  const char* name;
  float sound_value;
  float volume;
  float expected;
};

void PrintTo(const ClampCase& row, std::ostream* os) { *os << row.name; }

class MixerClampTest : public MixerTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(MixerClampTest, LimitsEveryOutputSample) {
  const ClampCase& c = GetParam();
  ASSERT_TRUE(engine_->start());
  const std::vector<float> block(kFrame, c.sound_value);
  engine_->loopback = true;
  engine_->on_capture(block.data(), kFrame);  // clamped on the way in
  std::vector<float> frame;
  ASSERT_TRUE(engine_->pop_capture_frame(frame));
  engine_->output_volume = c.volume;
  // Filled with 123 so that a sample the mixer failed to write shows up, which matters most for
  // the rows expecting 0.
  std::vector<float> out(kFrame, 123.0f);
  engine_->mix_playback(out.data(), kFrame);
  for (size_t i = 0; i < kFrame; ++i) ASSERT_EQ(out[i], c.expected) << i;
}

// 0.8 x 3 = 2.4 lands on the ceiling and -2.4 on its negative. Zero times infinity is not a number
// in floating point, so that row needs the same fallback to silence as the volume that is itself
// not a number.
INSTANTIATE_TEST_SUITE_P(
    Samples, MixerClampTest,
    ::testing::Values(
        ClampCase{"inside", 0.5f, 1.0f, 0.5f}, ClampCase{"above", 0.8f, 3.0f, kOutputCeiling},
        ClampCase{"below", -0.8f, 3.0f, -kOutputCeiling},
        ClampCase{"volume_not_a_number_is_silence", 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
        ClampCase{"infinite_volume_is_limited", 0.5f, std::numeric_limits<float>::infinity(), kOutputCeiling},
        ClampCase{"infinite_volume_on_silence_is_silence", 0.0f, std::numeric_limits<float>::infinity(), 0.0f}),
    test::CaseName());

TEST_F(MixerTest, WithTheOutputMutedSoundsWaitAndTalkersPlayOnUnheard) {
  ASSERT_TRUE(engine_->start());
  ASSERT_TRUE(engine_->play_file(constant_wav("a.wav", 0.25f, kFrame), 1.0f));
  talk(3, 0, 3);
  // An empty packet follows the three frames. The three muted mixes use up those frames, and the
  // fourth mix must then hold nothing of the talker, while the sound still has its full 960
  // samples.
  engine_->on_voice(3, 3, nullptr, 0);
  engine_->output_muted = true;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mix_rms(), 0.0);
  engine_->output_muted = false;
  std::vector<float> out(kFrame);
  engine_->mix_playback(out.data(), kFrame);
  for (size_t i = 0; i < kFrame; ++i) ASSERT_EQ(out[i], 0.25f) << "only the sound, at " << i;
}

TEST_F(MixerTest, WhatAConnectionLeftQueuedDoesNotPlayInTheNext) {
  ASSERT_TRUE(engine_->start());
  engine_->loopback = true;
  const std::string sound = constant_wav("a.wav", 0.25f, kFrame);
  std::vector<float> block(kFrame, 0.5f);
  std::vector<float> frame;
  // A sound and a microphone-test frame wait while the output is muted.
  const auto queue_both_muted = [&] {
    engine_->output_muted = true;
    ASSERT_TRUE(engine_->play_file(sound, 1.0f));
    ASSERT_TRUE(backend_->run_capture(block.data(), block.size()));
    ASSERT_TRUE(engine_->pop_capture_frame(frame));
    EXPECT_EQ(mix_rms(), 0.0);
  };

  queue_both_muted();
  engine_->output_muted = false;
  EXPECT_FLOAT_EQ(static_cast<float>(mix_rms()), 0.75f) << "within a connection both wait for the output";

  queue_both_muted();
  engine_->stop();
  ASSERT_TRUE(engine_->start());
  // Unmuted only after the restart, so that no mix can use up the old sound and frame before stop
  // drops them.
  engine_->output_muted = false;
  EXPECT_EQ(mix_rms(), 0.0) << "the next connection starts with nothing queued";
}

TEST_F(MixerTest, ASoundIsDecodedAtItsFirstPlayAndAgainOnlyWhenItsFileChanges) {
  ASSERT_TRUE(engine_->start());
  const std::string sound = constant_wav("a.wav", 0.25f, kFrame);
  ASSERT_TRUE(engine_->play_file(sound, 1.0f));
  EXPECT_FLOAT_EQ(static_cast<float>(mix_rms()), 0.25f);

  // Other bytes of the same size under the same time stamp: the file counts
  // as unchanged, so a second play that decoded again would find no sound.
  const auto stamp = std::filesystem::last_write_time(sound);
  const auto size = std::filesystem::file_size(sound);
  std::ofstream(sound, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
  // Writing moved the time stamp, so the old one goes back once the temporary stream has closed
  // the file at the end of the previous statement.
  std::filesystem::last_write_time(sound, stamp);
  ASSERT_TRUE(engine_->play_file(sound, 0.5f));
  EXPECT_FLOAT_EQ(static_cast<float>(mix_rms()), 0.125f) << "the kept samples at this play's volume";

  // A replaced file is heard as it is now.
  constant_wav("a.wav", 0.5f, 2 * kFrame);
  // Twice the length changes the file's size too, so the change is noticed even if both writes
  // fall on the same time stamp.
  ASSERT_TRUE(engine_->play_file(sound, 1.0f));
  EXPECT_FLOAT_EQ(static_cast<float>(mix_rms()), 0.5f);
}

TEST_F(MixerTest, NoSoundIsQueuedWhileNoPlaybackDeviceIsOpen) {
  const std::string sound = constant_wav("a.wav", 0.25f, kFrame);
  EXPECT_FALSE(engine_->play_file(sound, 1.0f)) << "never started";
  backend_->playback_result = OpenResult::cannot_open;
  // start still succeeds when only playback cannot open, so a true result does not mean that
  // play_file will work.
  ASSERT_TRUE(engine_->start());  // capture only
  EXPECT_FALSE(engine_->play_file(sound, 1.0f));
  engine_->stop();
  backend_->playback_result = OpenResult::started;
  ASSERT_TRUE(engine_->start());
  EXPECT_EQ(mix_rms(), 0.0) << "nothing from the time without playback";
  EXPECT_TRUE(engine_->play_file(sound, 1.0f));
  engine_->stop();
  EXPECT_FALSE(engine_->play_file(sound, 1.0f)) << "stopped";
}

TEST_F(MixerTest, TheSoundQueueKeepsItsNewest968192Samples) {
  ASSERT_TRUE(engine_->start());
  // Each file is longer than the decoder hands out: 483,328 samples each.
  const size_t twelve_seconds = 12 * 48000;
  ASSERT_TRUE(engine_->play_file(constant_wav("a.wav", 0.1f, twelve_seconds), 1.0f));
  ASSERT_TRUE(engine_->play_file(constant_wav("b.wav", 0.2f, twelve_seconds), 1.0f));
  ASSERT_TRUE(engine_->play_file(constant_wav("c.wav", 0.3f, twelve_seconds), 1.0f));
  std::vector<float> played;
  played.reserve(kSoundQueueSamples + kFrame);
  std::vector<float> out(kFrame);
  do {
    // 968,192 samples are 1,008 periods and 512 samples, so the last period ends in 448 zeros: a
    // zero at the end stops the loop and the zeros are trimmed afterwards.
    engine_->mix_playback(out.data(), kFrame);
    played.insert(played.end(), out.begin(), out.end());
  } while (out.back() != 0.0f);
  while (!played.empty() && played.back() == 0.0f) played.pop_back();
  ASSERT_EQ(played.size(), 968192u);
  // 3 x 483,328 were queued, so the oldest 481,792 of the first file went.
  EXPECT_FLOAT_EQ(played[0], 0.1f);
  // Of a.wav 483,328 - 481,792 = 1,536 samples are left, so b.wav begins at index 1536 and c.wav
  // at 1536 + 483,328 = 484,864.
  EXPECT_FLOAT_EQ(played[1535], 0.1f);
  EXPECT_FLOAT_EQ(played[1536], 0.2f);
  EXPECT_FLOAT_EQ(played[1536 + 483328], 0.3f);
}

TEST_F(MixerTest, ASingleLongSoundIsNeverCut) {
  ASSERT_TRUE(engine_->start());
  ASSERT_TRUE(engine_->play_file(constant_wav("a.wav", 0.1f, 11 * 48000), 1.0f));
  size_t played = 0;
  std::vector<float> out(kFrame);
  for (;;) {
    engine_->mix_playback(out.data(), kFrame);
    const size_t heard = static_cast<size_t>(std::count(out.begin(), out.end(), 0.1f));
    played += heard;
    // 483,328 samples are 503 full periods and 448 samples, so the 504th period ends the loop
    // after its share has been counted.
    if (heard < kFrame) break;
  }
  EXPECT_EQ(played, 483328u);
}

}  // namespace
}  // namespace qv
