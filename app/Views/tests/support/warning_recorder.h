#pragma once
// Lets a window test say that Qt had nothing to warn about.

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

namespace Quorvelle::App::Views::Testing {

// Every warning Qt prints while installed (the model index checks and QML
// warnings among them).
class WarningRecorder {
 public:
  WarningRecorder() {
    instance_ = this;
    previous_ = qInstallMessageHandler(&WarningRecorder::Record);
  }
  ~WarningRecorder() {
    qInstallMessageHandler(previous_);
    instance_ = nullptr;
  }
  WarningRecorder(const WarningRecorder&) = delete;
  WarningRecorder& operator=(const WarningRecorder&) = delete;

  QStringList Take() {
    QMutexLocker lock(&mutex_);
    QStringList taken;
    taken.swap(warnings_);
    return taken;
  }

 private:
  static void Record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    QMutexLocker lock(&instance_->mutex_);
    instance_->warnings_ << QString::fromLatin1(context.category ? context.category : "") + u' ' + message;
  }

  static inline WarningRecorder* instance_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  QMutex mutex_;
  QStringList warnings_;
};

}  // namespace Quorvelle::App::Views::Testing
