// Decoded sound files kept between plays: decoded once, decoded again when
// the file's size or modification time changes, and bounded in how many
// files it holds. The files are real; the decoder is the real one, counted.

#include "audio/sound_cache.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "audio/sound_file.h"
#include "audio/tests/audio_test_util.h"
#include "tests/support/temp_dir.h"

namespace qv {
namespace {

class SoundCacheTest : public ::testing::Test {
 protected:
  std::string wav(const std::string& name, float value, size_t samples) {
    const std::string path = (dir_ / name).string();
    test::write_sound_file(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, std::vector<float>(samples, value));
    return path;
  }

  test::TempDir dir_;
  std::map<std::string, int> decodes_;
  SoundCache cache_{[this](const std::string& path) {
    ++decodes_[path];
    return decode_sound_samples(path);
  }};
};

TEST_F(SoundCacheTest, AFilePlayedAgainIsNotDecodedAgain) {
  const std::string path = wav("message.wav", 0.25f, 960);
  for (int play = 0; play < 3; ++play) {
    const std::vector<float>& samples = cache_.samples(path);
    ASSERT_EQ(samples.size(), 960u);
    EXPECT_EQ(samples.front(), 0.25f);
  }
  EXPECT_EQ(decodes_[path], 1);
}

TEST_F(SoundCacheTest, AChangedFileIsDecodedAgain) {
  struct Case {
    const char* name;
    bool same_size;
  };
  for (const Case c : {Case{"new size", false}, Case{"same size, new time", true}}) {
    const std::string path = wav(std::string(c.name) + ".wav", 0.25f, 960);
    ASSERT_EQ(cache_.samples(path).front(), 0.25f) << c.name;
    const auto stamp = std::filesystem::last_write_time(path);
    wav(std::string(c.name) + ".wav", 0.5f, c.same_size ? 960 : 1920);
    // The rewrite may fall within the file system's time granularity.
    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(2));
    const std::vector<float>& samples = cache_.samples(path);
    ASSERT_EQ(samples.size(), c.same_size ? 960u : 1920u) << c.name;
    EXPECT_EQ(samples.front(), 0.5f) << c.name;
    EXPECT_EQ(decodes_[path], 2) << c.name;
  }
}

TEST_F(SoundCacheTest, AMissingFileIsEmptyAndAnUndecodableOneIsTriedOncePerVersion) {
  const std::string missing = (dir_ / "missing.wav").string();
  EXPECT_TRUE(cache_.samples(missing).empty());
  EXPECT_EQ(decodes_[missing], 0);

  const std::string garbage = (dir_ / "garbage.mp3").string();
  std::ofstream(garbage) << "not a sound";
  EXPECT_TRUE(cache_.samples(garbage).empty());
  EXPECT_TRUE(cache_.samples(garbage).empty());
  EXPECT_EQ(decodes_[garbage], 1);

  // Deleted and written again as a real sound: heard.
  std::filesystem::remove(garbage);
  EXPECT_TRUE(cache_.samples(garbage).empty());
  wav("garbage.mp3", 0.25f, 960);
  EXPECT_EQ(cache_.samples(garbage).size(), 960u);
}

TEST_F(SoundCacheTest, BeyondItsFilesTheLeastRecentlyPlayedIsDecodedAgain) {
  std::vector<std::string> paths;
  for (size_t i = 0; i <= SoundCache::kMaxFiles; ++i) paths.push_back(wav(std::to_string(i) + ".wav", 0.25f, 96));
  for (size_t i = 0; i < SoundCache::kMaxFiles; ++i) cache_.samples(paths[i]);
  cache_.samples(paths[0]);                        // the first is played again: now the second is the oldest
  cache_.samples(paths[SoundCache::kMaxFiles]);    // one file too many
  cache_.samples(paths[0]);
  cache_.samples(paths[1]);
  EXPECT_EQ(decodes_[paths[0]], 1);
  EXPECT_EQ(decodes_[paths[1]], 2);
}

}  // namespace
}  // namespace qv
