#pragma once
// Sound files (WAV, FLAC, MP3) decoded to what the mixer plays: mono, 48 kHz,
// float, scaled by a volume and clamped, at most 10 s and one chunk.

#include <string>
#include <vector>

namespace qv {

// The samples of the file, empty when it cannot be opened or decoded or holds
// nothing. Channels are averaged; other rates are resampled to 48 kHz.
std::vector<float> decode_sound_file(const std::string& path, float volume);

}  // namespace qv
