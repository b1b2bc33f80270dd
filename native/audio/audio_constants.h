#pragma once
// Every size and time that bounds the audio engine, in one place. All audio is
// mono 32-bit float at 48 kHz, so one sample is one frame.

#include <cstddef>
#include <cstdint>

namespace qv {

inline constexpr int kSampleRate = 48000;
// One Opus frame: 20 ms.
inline constexpr size_t kFrameSamples = 960;

// Device periods asked of the sound library, which sizes the sound server's
// buffers from them. Playback takes two frames a period: a shorter buffer
// makes the server ask for data several times a period, waking the client
// and the server hundreds of times a second even while nothing plays, and
// the jitter buffer already holds more than one period. Capture stays at one
// frame, so a frame leaves as soon as it is spoken.
inline constexpr size_t kPlaybackPeriodSamples = 2 * kFrameSamples;
inline constexpr size_t kCapturePeriodSamples = kFrameSamples;

// Real-time priority asked for the sound threads: low on the 1-99 scale, so
// they come before every ordinary thread and after the sound server's and the
// kernel's own real-time threads.
inline constexpr int kAudioRealtimePriority = 4;

// Capture and loopback queues keep the newest 12 frames (240 ms) while nothing
// takes them.
inline constexpr size_t kCaptureQueueSamples = 11520;
inline constexpr size_t kLoopbackQueueSamples = 11520;

// Level reported for silence and for blocks whose RMS is at or below the floor.
inline constexpr float kSilenceDb = -96.0f;
inline constexpr double kLevelRmsFloor = 1e-7;

// Voice activation keeps transmitting this long after the last loud frame.
inline constexpr int64_t kVadHoldMs = 350;

// Opus encoder settings.
inline constexpr int32_t kOpusBitrate = 64000;
inline constexpr int32_t kOpusComplexity = 10;
inline constexpr int32_t kOpusExpectedLossPercent = 10;

// Jitter buffer of one talker.
inline constexpr size_t kStreamTrimThreshold = 14400;  // 300 ms
inline constexpr uint16_t kMaxConcealedFrames = 10;
inline constexpr uint16_t kMaxConcealedGap = 200;   // larger forward jumps are a new start
inline constexpr uint16_t kMaxLateDistance = 200;   // packets this far behind are dropped
inline constexpr size_t kFadeSamples = 120;         // 2.5 ms
inline constexpr uint64_t kInitialDepthFrames = 3;  // 60 ms
inline constexpr uint64_t kMaxDepthFrames = 10;     // 200 ms
// Running dry this soon after a packet means the network is late, not that
// the talker paused.
inline constexpr int64_t kUnderrunWindowMs = 120;
// The depth comes back down once the stream has played this long without
// running dry or its queue falling below kDepthRelaxSpareSamples, by the
// frames that the lowest queue of that time never used. Several seconds: a
// hiccup costs delay for a while, not for the rest of the session, while a
// network whose jitter keeps the buffer in use keeps its depth.
inline constexpr int64_t kDepthRelaxCalmMs = 5000;
inline constexpr size_t kDepthRelaxSpareSamples = 2 * kFrameSamples;
// While the talker talks, depth given back leaves the queue one frame at a
// time, only where the frame and the fade after it stay below this RMS
// (-40 dBFS, the sender's default voice-activation threshold: what the
// talker's own client counts as no speech), as a pause that is 20 ms shorter.
inline constexpr float kQuietRms = 0.01f;
// Live talker streams. When all exist, a new talker takes the place of the
// one silent longest if that one has been silent this long; otherwise its
// packet is dropped. Bounds the decoders and mixing work a relaying server
// can make us hold.
inline constexpr size_t kMaxVoiceStreams = 128;
inline constexpr int64_t kStreamEvictionSilenceMs = 1000;
// A stream holds at most the trim threshold after every audio packet; one
// packet adds at most the concealed frames plus its own frame before the trim.
inline constexpr size_t kStreamQueueSamples = kStreamTrimThreshold + (kMaxConcealedFrames + 1) * kFrameSamples;

// The playback mix never goes past the largest sample a 16-bit output holds
// (32767/32768): above it the output gain drops to it at once and recovers
// by this factor a sample (20 dB a second), so a loud room is turned down
// instead of clipped. A talker's decoded peaks hardly ever pass it, so one
// talker, however loud, passes (almost) untouched.
inline constexpr float kOutputCeiling = 32767.0f / 32768.0f;
inline constexpr float kOutputGainRecovery = 1.000048f;

// Sound files: decoded in chunks of this many frames, reading stops at the
// chunk that reaches the limit (10 s).
inline constexpr size_t kSoundChunkFrames = 4096;
inline constexpr size_t kSoundFileLimitSamples = 480000;
// Whole chunks only, so at most 118 chunks: 483,328 samples.
inline constexpr size_t kSoundFileMaxSamples =
    (kSoundFileLimitSamples + kSoundChunkFrames - 1) / kSoundChunkFrames * kSoundChunkFrames;
// Two files of the most one file can yield (less than the limit plus one
// chunk), so one sound added to an empty queue is never cut: 968,192 samples.
inline constexpr size_t kSoundQueueSamples = 2 * (kSoundFileLimitSamples + kSoundChunkFrames);

// Device ids are the hex text of a fixed-size identifier.
inline constexpr size_t kDeviceIdentifierBytes = 256;

// How often the open devices are asked whether they stopped by themselves
// (unplugged), and how often a lost one is tried again until it opens.
inline constexpr int64_t kDeviceWatchIntervalMs = 200;
inline constexpr int64_t kDeviceReopenIntervalMs = 1000;

}  // namespace qv
