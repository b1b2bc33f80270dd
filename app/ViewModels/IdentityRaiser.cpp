#include "app/ViewModels/IdentityRaiser.h"

#include <QDir>
#include <algorithm>
#include <optional>

#include "app/Services/Settings/AppSettings.h"
#include "interop/NativeApi.h"
#include "interop/NativeClient.h"
#include "interop/NativeMethods.h"

namespace Quorvelle::App::ViewModels {

IdentityRaiser::IdentityRaiser(QObject* parent) : QObject(parent) {}

IdentityRaiser::~IdentityRaiser() {
  Stop();
  pool_.waitForDone();
}

void IdentityRaiser::Raise() {
  if (running_) return;
  running_ = true;
  emit RunningChanged(true);
  pool_.start([this] {
    const int target = Interop::NativeApi::Current().identity_level() + kLevelStep;
    std::optional<QString> path;
    if (const auto folder = Services::AppSettings::DirectoryPath()) {
      path = QDir(*folder).filePath(QStringLiteral("identity.txt"));
    }
    const int start = target - kLevelStep;
    int level = start;
    // The slices search without the path: each would rewrite and flush the
    // file. It is written once, when the search has ended higher than it
    // began; a target at the level reached only writes.
    for (int64_t spent = 0; spent < kTryBudget && level < target && !stopping_.load(); spent += kSliceTries) {
      level = Interop::NativeMethods::IdentityImprove(std::nullopt, target, std::min(kSliceTries, kTryBudget - spent));
    }
    if (path && level > start) Interop::NativeMethods::IdentityImprove(path, level, 1);
    const QString uid = Interop::NativeClient::IdentityUid();
    // The pool is drained before this object goes, so the event finds it alive.
    QMetaObject::invokeMethod(
        this,
        [this, uid, level] {
          ++generation_;
          emit IdentityRead(uid, level);
          running_ = false;
          emit RunningChanged(false);
        },
        Qt::QueuedConnection);
  });
}

void IdentityRaiser::Refresh() {
  const uint64_t started = generation_;
  pool_.start([this, started] {
    const QString uid = Interop::NativeClient::IdentityUid();
    const int level = Interop::NativeApi::Current().identity_level();
    QMetaObject::invokeMethod(
        this, [this, started, uid, level] { Deliver(started, uid, level); }, Qt::QueuedConnection);
  });
}

void IdentityRaiser::Deliver(uint64_t started_generation, const QString& uid, int level) {
  if (started_generation != generation_) return;
  emit IdentityRead(uid, level);
}

}  // namespace Quorvelle::App::ViewModels
