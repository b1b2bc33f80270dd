/*
 * Logs each notice at once and queues it in one process-wide list, which a mutex guards between
 * the threads that add and the one that takes.
 */
#include "app/Services/Shared/Notices.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace Quorvelle::App::Services {

namespace {

Q_LOGGING_CATEGORY(lcNotices, "quorvelle.services")

QMutex& NoticesMutex() {
  static QMutex mutex;
  return mutex;
}

// Callers hold NoticesMutex for as long as they use the returned reference.
QStringList& PendingNotices() {
  static QStringList notices;
  return notices;
}

}  // namespace

void Notices::Add(const QString& text) {
  qCWarning(lcNotices).noquote() << text;
  QMutexLocker lock(&NoticesMutex());
  PendingNotices().append(text);
}

QStringList Notices::TakeAll() {
  QMutexLocker lock(&NoticesMutex());
  QStringList taken;
  taken.swap(PendingNotices());
  return taken;
}

}  // namespace Quorvelle::App::Services
