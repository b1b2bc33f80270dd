// The transmit decision (mute, push to talk, continuous, voice activation with
// its hold time) and the Opus encoder.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <opus/opus.h>

#include <limits>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/tests/audio_test_util.h"
#include "audio/tests/fake_audio_backend.h"
#include "tests/support/manual_clock.h"

namespace {

// The engine's encoder is the last one made in this program: the test reads
// its settings back through libopus.
OpusEncoder* g_last_encoder = nullptr;

}  // namespace

// Takes the place of libopus's own function of this name for calls that resolve through the
// dynamic linker, so the engine's encoder can be inspected without an accessor. It needs the exact
// C signature and name, and a shared libopus later in the search order to forward to. A
// test::PacketMaker goes through here as well, so making one after the engine's encoder would
// replace the remembered pointer.
extern "C" OpusEncoder* opus_encoder_create(opus_int32 rate, int channels, int application, int* error) {
  using Create = OpusEncoder* (*)(opus_int32, int, int, int*);
  // RTLD_NEXT searches past this program's own definition; a search from the start could find this
  // function again and recurse without end. The static keeps the address after the first call.
  static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "opus_encoder_create"));
  // The pointer is borrowed: the caller still owns the encoder, so it may be read just as long as
  // that owner lives. A failed creation stores null here.
  g_last_encoder = next(rate, channels, application, error);
  return g_last_encoder;
}

namespace qv {
namespace {

// A constant frame has equal peak and RMS, so 20 * log10(0.5) gives about -6 dB by either measure.
const std::vector<float> kLoud(960, 0.5f);     // about -6 dB
const std::vector<float> kQuiet(960, 0.001f);  // -60 dB

// One frame decided at a time after the previous one.
struct Decision {
  // Counted from the previous decision, not from the start: 200, 149 and 1 put the last one at 350
  // ms.
  int64_t after_ms;
  const std::vector<float>* frame;
  bool expected;
};

struct TransmitCase {
  const char* name;
  // In the table 0 is voice activation, 1 push to talk and 2 continuous; other values act as voice
  // activation.
  int32_t mode;
  bool muted;
  // The rows with modes 3 and -1 set this to show that a held key does not open voice activation.
  bool ptt;
  std::vector<Decision> decisions;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TransmitCase.
void PrintTo(const TransmitCase& row, std::ostream* os) { *os << row.name; }

class TransmitTest : public ::testing::TestWithParam<TransmitCase> {};

TEST_P(TransmitTest, DecidesEachFrame) {
  const TransmitCase& c = GetParam();
  // Declared before the engine, so the manual clock is in place for the engine's whole life.
  test::ScopedManualClock clock;
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  engine.input_mode = c.mode;
  engine.input_muted = c.muted;
  engine.ptt_pressed = c.ptt;
  for (size_t i = 0; i < c.decisions.size(); ++i) {
    const Decision& d = c.decisions[i];
    clock.advance(d.after_ms);
    EXPECT_EQ(engine.should_transmit(*d.frame), d.expected) << "decision " << i;
    // The flag other code reads must agree with the returned decision, also when a frame closes
    // the transmission.
    EXPECT_EQ(engine.transmitting.load(), d.expected) << "decision " << i;
  }
}

// The hold lasts 350 ms from the latest loud frame, end excluded. In the second row quiet frames
// come at 200, 349 and 350 ms, and the last is refused. In the third the loud frame at 300 ms
// moves the end to 650 ms: quiet passes at 640 ms and is refused at 650 ms.
INSTANTIATE_TEST_SUITE_P(
    Modes, TransmitTest,
    ::testing::Values(
        TransmitCase{"vad_loud_opens_quiet_stays_shut", 0, false, false, {{0, &kQuiet, false}, {20, &kLoud, true}}},
        TransmitCase{"vad_holds_until_349_ms",
                     0,
                     false,
                     false,
                     {{0, &kLoud, true}, {200, &kQuiet, true}, {149, &kQuiet, true}, {1, &kQuiet, false}}},
        TransmitCase{"vad_hold_restarts_on_each_loud_frame",
                     0,
                     false,
                     false,
                     {{0, &kLoud, true}, {300, &kLoud, true}, {340, &kQuiet, true}, {10, &kQuiet, false}}},
        TransmitCase{"mode_3_is_voice_activation", 3, false, true, {{0, &kQuiet, false}, {20, &kLoud, true}}},
        TransmitCase{"mode_minus_1_is_voice_activation",
                     -1,
                     false,
                     true,
                     {{0, &kQuiet, false}, {20, &kLoud, true}, {350, &kQuiet, false}}},
        TransmitCase{"push_to_talk_held", 1, false, true, {{0, &kQuiet, true}}},
        TransmitCase{"push_to_talk_released", 1, false, false, {{0, &kLoud, false}}},
        TransmitCase{"continuous_sends_silence", 2, false, false, {{0, &kQuiet, true}}},
        TransmitCase{"muted_vad_loud", 0, true, false, {{0, &kLoud, false}}},
        TransmitCase{"muted_push_to_talk_held", 1, true, true, {{0, &kLoud, false}}},
        TransmitCase{"muted_continuous", 2, true, false, {{0, &kLoud, false}}}),
    test::CaseName());

TEST(Transmit, ALevelEqualToTheThresholdTransmits) {
  test::ScopedManualClock clock;
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  // The threshold comes from the engine's own measure, so the two floats are exactly equal and the
  // comparison must include equality.
  engine.vad_threshold_db = AudioEngine::level_db(kLoud.data(), kLoud.size());
  EXPECT_TRUE(engine.should_transmit(kLoud));
  // Well past the 350 ms hold; otherwise the first frame would keep the second one transmitting.
  clock.advance(1000);
  // The level is negative, so the next float towards zero is the smallest possible raise of the
  // threshold.
  engine.vad_threshold_db = std::nextafter(engine.vad_threshold_db.load(), 0.0f);
  EXPECT_FALSE(engine.should_transmit(kLoud));
}

TEST(Transmit, AFrameThatIsNotANumberCountsAsQuiet) {
  test::ScopedManualClock clock;
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  // Far below even kQuiet's -60 dB, so a refusal cannot be put down to a low level.
  engine.vad_threshold_db = -200.0f;
  const std::vector<float> nan_frame(960, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(engine.should_transmit(nan_frame));
}

TEST(Transmit, OtherModesLeaveTheHoldTimeAlone) {
  test::ScopedManualClock clock;
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  EXPECT_TRUE(engine.should_transmit(kLoud));
  engine.input_mode = 2;
  // If continuous mode renewed the hold, it would now run to 650 ms; if it cleared it, the check
  // at 349 ms would fail.
  clock.advance(300);
  EXPECT_TRUE(engine.should_transmit(kQuiet));
  engine.input_mode = 0;
  clock.advance(49);
  EXPECT_TRUE(engine.should_transmit(kQuiet)) << "the hold from the loud frame still runs";
  clock.advance(1);
  EXPECT_FALSE(engine.should_transmit(kQuiet));
}

TEST(Transmit, InputVolumeMovesTheOpeningPoint) {
  test::ScopedManualClock clock;
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  engine.vad_threshold_db = -40.0f;
  const std::vector<float> block(960, 0.005f);  // -46 dB as captured
  std::vector<float> frame;
  engine.on_capture(block.data(), 960);
  ASSERT_TRUE(engine.pop_capture_frame(frame));
  EXPECT_FALSE(engine.should_transmit(frame));
  // 0.005 * 4 = 0.02, about -34 dB, which is above the -40 dB threshold. The first frame was
  // refused, so no hold can be what lets this one through.
  engine.input_volume = 4.0f;  // +12 dB
  engine.on_capture(block.data(), 960);
  ASSERT_TRUE(engine.pop_capture_frame(frame));
  EXPECT_TRUE(engine.should_transmit(frame));
}

TEST(Encode, AFrameOf959SamplesGivesNothing) {
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  std::vector<uint8_t> out(1024);
  EXPECT_EQ(engine.encode_frame(std::vector<float>(959, 0.1f), out.data(), 1024), 0);
  EXPECT_EQ(engine.encode_frame(kLoud, out.data(), 0), 0);
  EXPECT_EQ(engine.encode_frame(kLoud, nullptr, 1024), 0);
}

TEST(Encode, AFrameBecomesOneOpusPacketOfAFrame) {
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  std::vector<uint8_t> out(1024);
  const std::vector<float> tone = test::make_tone(440.0, 0.5f, 960);
  const int bytes = engine.encode_frame(tone, out.data(), 1024);
  ASSERT_GT(bytes, 0);
  ASSERT_LE(bytes, 1024);
  EXPECT_EQ(opus_packet_get_nb_samples(out.data(), bytes, 48000), 960);
  EXPECT_EQ(opus_packet_get_nb_channels(out.data()), 1);
  // Only the first 960 samples are encoded.
  std::vector<float> longer = tone;
  // 2000 samples hold two whole frames and a rest, so an encoder that took the vector's size would
  // not report 960.
  longer.resize(2000, 0.9f);
  const int longer_bytes = engine.encode_frame(longer, out.data(), 1024);
  // A failed encode is caught here too: for a length below one libopus returns a negative error
  // code, not 960.
  EXPECT_EQ(opus_packet_get_nb_samples(out.data(), longer_bytes, 48000), 960);
}

// Read back from the encoder itself: the size of the packets would pass for
// many wrong settings (another complexity, application, signal or bitrate).
TEST(Encode, TheEncoderUsesTheVoiceSettings) {
  AudioEngine engine(std::make_unique<test::FakeAudioBackend>());
  // Cleared after the engine is built, so the pointer checked below must come from
  // ensure_encoder() and not from an earlier test's encoder, which may be gone.
  g_last_encoder = nullptr;
  ASSERT_TRUE(engine.ensure_encoder());
  ASSERT_NE(g_last_encoder, nullptr);
  struct Setting {
    const char* name;
    int request;
    opus_int32 expected;
  };
  const Setting settings[] = {
      {"sample rate", OPUS_GET_SAMPLE_RATE_REQUEST, 48000},
      {"application", OPUS_GET_APPLICATION_REQUEST, OPUS_APPLICATION_VOIP},
      {"signal", OPUS_GET_SIGNAL_REQUEST, OPUS_SIGNAL_VOICE},
      {"bitrate", OPUS_GET_BITRATE_REQUEST, 64000},
      {"variable rate", OPUS_GET_VBR_REQUEST, 1},
      {"complexity", OPUS_GET_COMPLEXITY_REQUEST, 10},
      {"in-band error correction", OPUS_GET_INBAND_FEC_REQUEST, 1},
      {"expected loss", OPUS_GET_PACKET_LOSS_PERC_REQUEST, 10},
      {"discontinuous transmission", OPUS_GET_DTX_REQUEST, 0},
  };
  for (const Setting& setting : settings) {
    // No row expects this value, so a request that wrote nothing would fail the comparison.
    opus_int32 value = -12345;
    // The call is variadic and the compiler does not check the pointer's type; each of these
    // requests writes an opus_int32.
    ASSERT_EQ(opus_encoder_ctl(g_last_encoder, setting.request, &value), OPUS_OK) << setting.name;
    EXPECT_EQ(value, setting.expected) << setting.name;
  }
  OpusEncoder* const made = g_last_encoder;
  std::vector<uint8_t> out(1024);
  EXPECT_GT(engine.encode_frame(test::make_tone(440.0, 0.5f, 960), out.data(), 1024), 0);
  EXPECT_TRUE(engine.ensure_encoder());
  // A second creation would have passed through the function above and changed the pointer.
  EXPECT_EQ(g_last_encoder, made) << "the encoder is made once and kept";
}

}  // namespace
}  // namespace qv
