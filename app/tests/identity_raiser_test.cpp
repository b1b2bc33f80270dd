// The security-level raise off the interface thread: what it asks of the
// native half, that the interface keeps running while the search does, that
// a second click is ignored, and that a listener gone before the result
// arrives is never touched.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ViewModels/IdentityRaiser.h"
#include "app/tests/app_test_environment.h"
#include "interop/NativeClient.h"
#include "interop/NativeMethods.h"
#include "interop/tests/fake_native_api.h"

namespace Quorvelle::App::ViewModels {
namespace {

using Interop::Testing::Fake;
using Interop::Testing::ScopedFakeNative;
using Services::Testing::AppTestEnvironment;

constexpr int kWaitMs = 5000;

// One call of the fake's improve entry.
struct ImproveCall {
  std::string path;  // "<null>" for none
  int target = 0;
  int64_t budget = 0;
  bool operator==(const ImproveCall&) const = default;
};

std::string PathText(const char* path) { return path == nullptr ? std::string("<null>") : std::string(path); }

// Holds the fake search inside the native call until the test lets it go.
class ImproveGate {
 public:
  // Installs the gate as the fake's improve entry; the entry answers `level`.
  explicit ImproveGate(int level) {
    released_ = release_.get_future().share();
    Fake().improve = [this, level](const char* path, int target, int64_t budget) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({PathText(path), target, budget});
      }
      if (++count_ == 1) entered_.set_value();
      released_.wait();
      left_ = true;
      return level;
    };
  }
  // Waiting here blocks the interface thread, which the worker never needs.
  bool WaitEntered() {
    return entered_.get_future().wait_for(std::chrono::milliseconds(kWaitMs)) == std::future_status::ready;
  }
  void Release() { release_.set_value(); }
  std::vector<ImproveCall> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  int Count() const { return count_.load(); }

  std::atomic<bool> left_{false};

 private:
  std::mutex mutex_;
  std::vector<ImproveCall> calls_;
  std::atomic<int> count_{0};
  std::promise<void> entered_;
  std::promise<void> release_;
  std::shared_future<void> released_;
};

class IdentityRaiserTest : public testing::Test {
 protected:
  IdentityRaiserTest() {
    Fake().identity_uid = "UidUidUidUidUidUidUidUidUid=";
    Fake().identity_level = 9;
  }
  ~IdentityRaiserTest() override {
    // A test that failed half-way must not leave the worker waiting forever.
    if (gate_ && !released_) gate_->Release();
  }

  void Release() {
    released_ = true;
    gate_->Release();
  }

  AppTestEnvironment env_;
  ScopedFakeNative native_;
  std::unique_ptr<ImproveGate> gate_;
  bool released_ = false;
  // Declared last: destroyed first, so its worker ends while the fake is in use.
  IdentityRaiser raiser_;
};

TEST_F(IdentityRaiserTest, RaisesTwoLevelsASliceAtATimeIntoTheSettingsFolder) {
  gate_ = std::make_unique<ImproveGate>(12);
  QSignalSpy running(&raiser_, &IdentityRaiser::RunningChanged);
  QSignalSpy read(&raiser_, &IdentityRaiser::IdentityRead);

  raiser_.Raise();
  EXPECT_TRUE(raiser_.Running());
  ASSERT_EQ(running.count(), 1);
  EXPECT_TRUE(running.at(0).at(0).toBool());
  ASSERT_TRUE(gate_->WaitEntered());

  // While the search runs the event loop turns: a timer fires and a connect
  // goes through the bridge.
  bool fired = false;
  QTimer::singleShot(1, [&fired] { fired = true; });
  EXPECT_TRUE(QTest::qWaitFor([&fired] { return fired; }, kWaitMs));
  auto client = Interop::NativeClient::Create();
  ASSERT_TRUE(client);
  EXPECT_EQ(Interop::NativeMethods::ClientConnect(client->Handle(), QStringLiteral("127.0.0.1"), 9987,
                                                  QStringLiteral("nick"), std::nullopt),
            1);
  EXPECT_TRUE(raiser_.Running());
  EXPECT_EQ(read.count(), 0);

  Release();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !raiser_.Running(); }, kWaitMs));
  ASSERT_EQ(read.count(), 1);
  EXPECT_EQ(read.at(0).at(0).toString(), QStringLiteral("UidUidUidUidUidUidUidUidUid="));
  EXPECT_EQ(read.at(0).at(1).toInt(), 12);
  ASSERT_EQ(running.count(), 2);
  EXPECT_FALSE(running.at(1).at(0).toBool());
  // The target was reached in the first slice, which writes nothing; then
  // one call at the level reached writes the file into the settings folder.
  const std::string file = QDir(env_.ConfigRoot()).filePath(QStringLiteral("identity.txt")).toStdString();
  EXPECT_EQ(gate_->Calls(), (std::vector<ImproveCall>{{"<null>", 11, 1'000'000}, {file, 12, 1}}));
}

// Every slice is a native call that would rewrite and flush the file when
// given the path: the slices go without it, and the file is written once,
// at the end, when the level rose.
TEST_F(IdentityRaiserTest, TheFileIsWrittenOnceAtTheEndAndOnlyWhenTheLevelRose) {
  struct Row {
    const char* name;
    std::vector<int> levels;  // what the slices reach, the last one repeating
    size_t slices;
    int reached;
    bool written;
  };
  const Row rows[] = {
      {"the target in the first slice", {11}, 1, 11, true},
      {"the target in the third slice", {9, 10, 11}, 3, 11, true},
      {"one level short all along", {10}, 40, 10, true},
      {"no rise at all", {9}, 40, 9, false},
  };
  const std::string file = QDir(env_.ConfigRoot()).filePath(QStringLiteral("identity.txt")).toStdString();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::mutex mutex;
    std::vector<ImproveCall> calls;
    Fake().improve = [&](const char* path, int target, int64_t budget) {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back({PathText(path), target, budget});
      const size_t slice = std::min(calls.size(), row.levels.size()) - 1;
      return path == nullptr ? row.levels[slice] : target;
    };
    QSignalSpy read(&raiser_, &IdentityRaiser::IdentityRead);
    raiser_.Raise();
    ASSERT_TRUE(read.wait(kWaitMs));
    EXPECT_EQ(read.at(0).at(1).toInt(), row.reached);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(calls.size(), row.slices + (row.written ? 1 : 0));
    for (size_t i = 0; i < row.slices; ++i) EXPECT_EQ(calls[i], (ImproveCall{"<null>", 11, 1'000'000})) << i;
    if (row.written) {
      EXPECT_EQ(calls.back(), (ImproveCall{file, row.reached, 1}));
    }
  }
}

TEST_F(IdentityRaiserTest, ASecondRaiseWhileOneRunsIsIgnored) {
  // Reaches the target in its first slice, so one raise makes one call.
  gate_ = std::make_unique<ImproveGate>(11);
  raiser_.Raise();
  ASSERT_TRUE(gate_->WaitEntered());
  raiser_.Raise();
  raiser_.Raise();
  Release();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !raiser_.Running(); }, kWaitMs));
  // One slice and the one write.
  EXPECT_EQ(gate_->Count(), 2);
}

TEST_F(IdentityRaiserTest, RefreshReadsTheCurrentIdentityEvenDuringARaise) {
  QSignalSpy read(&raiser_, &IdentityRaiser::IdentityRead);
  raiser_.Refresh();
  ASSERT_TRUE(read.wait(kWaitMs));
  EXPECT_EQ(read.at(0).at(0).toString(), QStringLiteral("UidUidUidUidUidUidUidUidUid="));
  EXPECT_EQ(read.at(0).at(1).toInt(), 9);

  gate_ = std::make_unique<ImproveGate>(11);
  raiser_.Raise();
  ASSERT_TRUE(gate_->WaitEntered());
  raiser_.Refresh();
  ASSERT_TRUE(QTest::qWaitFor([&read] { return read.count() == 2; }, kWaitMs));
  EXPECT_EQ(read.at(1).at(1).toInt(), 9);
  Release();
  ASSERT_TRUE(QTest::qWaitFor([&read] { return read.count() == 3; }, kWaitMs));
  EXPECT_EQ(read.at(2).at(1).toInt(), 11);
}

TEST_F(IdentityRaiserTest, AListenerGoneBeforeTheResultIsNotTouched) {
  gate_ = std::make_unique<ImproveGate>(13);
  struct Listener : QObject {
    int seen = -1;
  };
  auto listener = std::make_unique<Listener>();
  Listener* raw = listener.get();
  QObject::connect(&raiser_, &IdentityRaiser::IdentityRead, raw,
                   [raw](const QString&, int level) { raw->seen = level; });
  raiser_.Raise();
  ASSERT_TRUE(gate_->WaitEntered());
  listener.reset();
  QSignalSpy read(&raiser_, &IdentityRaiser::IdentityRead);
  Release();
  ASSERT_TRUE(read.wait(kWaitMs));
  EXPECT_EQ(read.at(0).at(1).toInt(), 13);
}

TEST_F(IdentityRaiserTest, AStopEndsTheSearchAfterTheRunningSlice) {
  // Every slice falls short, so only the stop can end the search early.
  gate_ = std::make_unique<ImproveGate>(9);
  QSignalSpy read(&raiser_, &IdentityRaiser::IdentityRead);
  raiser_.Raise();
  ASSERT_TRUE(gate_->WaitEntered());
  raiser_.Stop();
  Release();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !raiser_.Running(); }, kWaitMs));
  // No rise: nothing to write.
  EXPECT_EQ(gate_->Calls(), (std::vector<ImproveCall>{{"<null>", 11, 1'000'000}}));
  ASSERT_EQ(read.count(), 1);
  EXPECT_EQ(read.at(0).at(1).toInt(), 9);
}

TEST(IdentityRaiserLifetimeTest, DestructionWaitsForTheSearchToEnd) {
  AppTestEnvironment env;
  ScopedFakeNative native;
  ImproveGate gate(10);
  auto raiser = std::make_unique<IdentityRaiser>();
  raiser->Raise();
  ASSERT_TRUE(gate.WaitEntered());
  std::atomic<bool> destroying{false};
  std::thread releaser([&] {
    while (!destroying.load()) std::this_thread::yield();
    gate.Release();
  });
  destroying = true;
  raiser.reset();
  // Had the destructor not waited, the search would still be inside the
  // native call (and its result would be posted to a freed object).
  EXPECT_TRUE(gate.left_.load());
  releaser.join();
}

}  // namespace
}  // namespace Quorvelle::App::ViewModels
