#pragma once
// Sound files (WAV, FLAC, MP3) decoded to what the mixer plays: mono, 48 kHz,
// float, scaled by a volume and clamped, at most 10 s and one chunk.

#include <string>
#include <vector>

namespace qv {

// The samples of the file, empty when it cannot be opened or decoded or holds
// nothing. Channels are averaged; other rates are resampled to 48 kHz.
std::vector<float> decode_sound_file(const std::string& path, float volume);

// The same samples at full volume and not yet clamped, for a caller that
// keeps them and scales them at each play with scale_sound.
std::vector<float> decode_sound_samples(const std::string& path);

// Each sample times the volume, clamped: what decode_sound_file gives.
std::vector<float> scale_sound(const std::vector<float>& samples, float volume);

}  // namespace qv
