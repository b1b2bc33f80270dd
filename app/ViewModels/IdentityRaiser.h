#pragma once
// Raises the security level of the identity, and reads its uid and level,
// off the interface thread: a raise spends tens of millions of hashes
// (seconds), and the native search may hold its lock meanwhile.
//
// One instance belongs to the main view model, so a raise outlives the
// window that asked for it; windows listen with themselves as the context
// of the connection, so a result that arrives after a window closed touches
// nothing. Destruction waits for a running call to end (a raise cannot be
// interrupted, and the native half must not be used after the process has
// begun to take it down); the identity file is replaced in one step by the
// native half, so it is never left half-written.
//
// The search goes in slices of a million tries, each a native call that
// publishes its result as a whole search would; destruction stops it at the
// end of the running slice (a fraction of a second), so quitting during a
// raise does not leave a window-less process hashing on for seconds. The
// identity file is written once, after the last slice, and only when the
// level rose.

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>

namespace Quorvelle::App::ViewModels {

class IdentityRaiser : public QObject {
  Q_OBJECT

 public:
  // The raise aims two levels above the current one within this many tries.
  static constexpr int kLevelStep = 2;
  static constexpr int64_t kTryBudget = 40'000'000;
  static constexpr int64_t kSliceTries = 1'000'000;

  explicit IdentityRaiser(QObject* parent = nullptr);
  ~IdentityRaiser() override;

  // From Raise until its result has been delivered.
  bool Running() const { return running_; }

  // Starts a raise of the identity in "identity.txt" of the settings folder;
  // does nothing while one runs. Its end delivers IdentityRead with the
  // level reached, then RunningChanged.
  void Raise();

  // Ends a running raise once its current slice is done; later raises
  // stop at once too. Destruction stops as well.
  void Stop() { stopping_.store(true); }

  // Reads the uid and the level; delivers IdentityRead, unless a raise has
  // delivered a newer reading since this one started.
  void Refresh();

 signals:
  void RunningChanged(bool running);
  void IdentityRead(const QString& uid, int level);

 private:
  // Interface thread: hands the reading on unless it is older than the
  // last one delivered.
  void Deliver(uint64_t started_generation, const QString& uid, int level);

  // Ends a raise between two slices.
  std::atomic<bool> stopping_{false};
  bool running_ = false;
  // Counts delivered raise results, so a reading started before one is dropped.
  uint64_t generation_ = 0;
  QThreadPool pool_;
};

}  // namespace Quorvelle::App::ViewModels
