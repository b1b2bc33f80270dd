#pragma once
// Tells a screen reader the lines that arrive in the shown chat tab. This Qt
// has no announcement for an application to make, so the announcer is a
// notification of its own: each batch of new lines becomes its name, and it
// shows itself again, which a reader presents as it presents any notification.
// It draws nothing. Lines put in above the others (stored history) and the
// lines already there when the list gets a tab are not told.

#include <QtQml/qqmlregistration.h>

#include <QAbstractItemModel>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

namespace Quorvelle::App::Views {

class ChatAnnouncer : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QAbstractItemModel* lines READ lines WRITE setLines NOTIFY linesChanged)
  Q_PROPERTY(QString text READ text NOTIFY textChanged)

 public:
  // One announcement reads at most this many of the newest lines of a batch
  // (a flood arrives a batch a tick) and at most this many characters.
  static constexpr int kMaxLines = 10;
  static constexpr qsizetype kMaxCharacters = 2000;

  explicit ChatAnnouncer(QQuickItem* parent = nullptr);

  QAbstractItemModel* lines() const { return lines_; }
  void setLines(QAbstractItemModel* lines);
  // The last announcement.
  const QString& text() const { return text_; }

 signals:
  void linesChanged();
  void textChanged();

 private:
  void Announce(const QAbstractItemModel& lines, int first, int last);

  QPointer<QAbstractItemModel> lines_;
  QMetaObject::Connection inserted_;
  QString text_;
};

}  // namespace Quorvelle::App::Views
