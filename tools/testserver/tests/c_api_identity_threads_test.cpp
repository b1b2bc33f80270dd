// Raising the security level runs for seconds on a background task; the
// window's thread must not wait for it. This program puts itself in front of
// libsodium's BLAKE2b: the first hash of a search started by the test holds
// the search there until the test has made its calls from another thread,
// or until a generous bound passes, which is the failure.

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "core/identity.h"
#include "core/quorvelle_native.h"
#include "tests/support/file_text.h"
#include "tests/support/hash_hook.h"
#include "tests/support/temp_dir.h"

namespace {

// The rendezvous between a search's first hash and the test's calls.
class Rendezvous {
 public:
  // Search thread, first hash: announces the search and waits for the test.
  void searching() {
    std::unique_lock lock(mutex_);
    if (search_seen_) return;
    search_seen_ = true;
    changed_.notify_all();
    calls_made_in_time_ = changed_.wait_for(lock, std::chrono::seconds(5), [&] { return calls_made_; });
  }

  // Test thread.
  bool wait_for_search() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return search_seen_; });
  }
  void calls_made() {
    std::lock_guard lock(mutex_);
    calls_made_ = true;
    changed_.notify_all();
  }
  bool calls_made_while_searching() {
    std::lock_guard lock(mutex_);
    return calls_made_in_time_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool search_seen_ = false;
  bool calls_made_ = false;
  bool calls_made_in_time_ = false;
};

Rendezvous* g_rendezvous = nullptr;
thread_local bool t_searching = false;

}  // namespace

void qv::test::on_hash(const unsigned char*, unsigned long long) {
  if (t_searching && g_rendezvous != nullptr) g_rendezvous->searching();
}

namespace qv::test {
namespace {

constexpr int64_t kBudget = 40'000'000;
// Levels a fresh identity reaches quickly, so the search ends soon after the rendezvous.
constexpr int kLevelsAbove = 4;

std::string uid() {
  char buffer[256];
  const int length = qv_identity_uid(buffer, sizeof buffer);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// Runs qv_identity_improve on its own thread; during its first hash,
// while_searching runs on the test's thread.
template <typename WhileSearching>
int improve_meanwhile(const std::string& path, int target, Rendezvous& rendezvous, WhileSearching while_searching) {
  g_rendezvous = &rendezvous;
  int reached = -1;
  std::thread search([&] {
    t_searching = true;
    reached = qv_identity_improve(path.c_str(), target, kBudget);
  });
  if (rendezvous.wait_for_search()) while_searching();
  rendezvous.calls_made();
  search.join();
  g_rendezvous = nullptr;
  return reached;
}

class IdentityImproveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qv_identity_load(path_.c_str()), 1);
    const std::string text = test::ReadFileText(path_);
    ASSERT_TRUE(Identity::parse(text.substr(0, text.find('\n')), loaded_));
  }

  TempDir folder_;
  std::string path_ = (folder_ / "identity.txt").string();
  Identity loaded_;
};

TEST_F(IdentityImproveTest, OtherEntriesAnswerWhileTheSearchRuns) {
  const int level = loaded_.security_level();
  const std::string loaded_uid = uid();
  // The same search run alone.
  Identity alone = loaded_;
  const int expected = alone.improve(level + kLevelsAbove, static_cast<uint64_t>(kBudget));
  ASSERT_GT(expected, level);

  Rendezvous rendezvous;
  std::string uid_meanwhile;
  int level_meanwhile = -1;
  const int reached = improve_meanwhile(path_, level + kLevelsAbove, rendezvous, [&] {
    uid_meanwhile = uid();
    level_meanwhile = qv_identity_level();
    char error[1024];
    (void)qv_last_error(error, sizeof error);
    qv_client* client = qv_client_create();
    EXPECT_NE(client, nullptr);
    qv_client_destroy(client);
  });

  EXPECT_TRUE(rendezvous.calls_made_while_searching()) << "the entries waited for the search";
  EXPECT_EQ(uid_meanwhile, loaded_uid);
  EXPECT_EQ(level_meanwhile, level) << "the result is published only once the search is done";
  EXPECT_EQ(reached, expected);
  EXPECT_EQ(qv_identity_level(), expected);
  EXPECT_EQ(test::ReadFileText(path_), alone.serialize() + "\n");
}

TEST_F(IdentityImproveTest, AnIdentityLoadedDuringTheSearchStands) {
  const std::string file_before = test::ReadFileText(path_);
  TempDir other_folder;
  const std::string other_path = (other_folder / "identity.txt").string();

  Rendezvous rendezvous;
  std::string other_uid;
  const int reached = improve_meanwhile(path_, loaded_.security_level() + kLevelsAbove, rendezvous, [&] {
    ASSERT_EQ(qv_identity_load(other_path.c_str()), 1);
    other_uid = uid();
  });

  EXPECT_TRUE(rendezvous.calls_made_while_searching());
  ASSERT_NE(other_uid, "");
  EXPECT_NE(other_uid, loaded_.uid());
  EXPECT_EQ(uid(), other_uid) << "the search's result must not replace the newer identity";
  EXPECT_EQ(reached, qv_identity_level());
  EXPECT_EQ(test::ReadFileText(path_), file_before) << "a dropped result writes nothing";
}

}  // namespace
}  // namespace qv::test
