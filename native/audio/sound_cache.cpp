/*
 * Looks a path up together with its current size and modification time, returns the stored samples
 * on a match and otherwise decodes and stores them. A counter, not a clock, orders the uses for
 * eviction.
 */
#include "audio/sound_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace qv {

SoundCache::SoundCache(Decoder decoder) : decoder_(std::move(decoder)) {}

const std::vector<float>& SoundCache::samples(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    entries_.erase(path);
    return none_;
  }
  const auto size = static_cast<int64_t>(info.st_size);
  const int64_t modified_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  ++uses_;
  auto found = entries_.find(path);
  if (found != entries_.end() && found->second.size == size && found->second.modified_ns == modified_ns) {
    found->second.last_use = uses_;
    return found->second.samples;
  }
  // Only a new path needs a slot; a changed file overwrites its own entry.
  if (found == entries_.end()) make_room();
  // A file that does not decode is kept too, empty, so it is not tried at
  // every play until it changes.
  Entry& entry = entries_[path];
  entry = Entry{size, modified_ns, uses_, decoder_(path)};
  return entry.samples;
}

void SoundCache::make_room() {
  if (entries_.size() < kMaxFiles) return;
  // The map holds at least kMaxFiles entries here, so there is an oldest one to erase.
  const auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return a.second.last_use < b.second.last_use;
  });
  entries_.erase(oldest);
}

}  // namespace qv
