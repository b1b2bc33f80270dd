#pragma once
// Decoded sound files kept between plays, so a notification heard again is
// not decoded again (an MP3 costs far more to decode than to mix). A file
// whose size or modification time changed since it was decoded is read
// anew, so a replaced file is heard as it is now. Not synchronised: the
// engine guards it with a lock of its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <map>
#include <vector>

namespace qv {

class SoundCache {
 public:
  // Turns a path into samples at full volume (decode_sound_samples, or a
  // counting wrapper in tests).
  using Decoder = std::function<std::vector<float>(const std::string& path)>;

  // The notification sounds are eleven; a caller playing many other files
  // only makes the least recently played ones be decoded again.
  static constexpr size_t kMaxFiles = 16;

  explicit SoundCache(Decoder decoder);

  // The file's samples at full volume, decoded at the first call and again
  // only when the file changed; empty when it is missing or does not decode.
  // Valid until the next call.
  const std::vector<float>& samples(const std::string& path);

 private:
  struct Entry {
    int64_t size = 0;
    int64_t modified_ns = 0;
    uint64_t last_use = 0;
    std::vector<float> samples;
  };

  void make_room();

  Decoder decoder_;
  std::map<std::string, Entry> entries_;
  uint64_t uses_ = 0;
  const std::vector<float> none_;
};

}  // namespace qv
