#pragma once
// Tells a screen reader the lines that arrive in the shown chat tab, and
// what the window says of itself (the tab the keys switched to). This Qt has
// no announcement for an application to make, so the announcer is a
// notification of its own: each announcement becomes its name, and it shows
// itself again, which a reader presents as it presents any notification.
// It draws nothing. Lines put in above the others (stored history) and the
// lines already there when the list gets a tab are not told.
//
// A reader fetches the name when it gets round to the event, so a name
// changed again before then is read twice and the one before it never: one
// announcement is made at most every kGapMs, carrying every line that came
// meanwhile, or, past kMaxLines or kMaxCharacters, how many lines came.

#include <QtQml/qqmlregistration.h>

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace Quorvelle::App::Views {

class ChatAnnouncer : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QAbstractItemModel* lines READ lines WRITE setLines NOTIFY linesChanged)
  // Where the lines are, for the count of a flood ("40 new lines in Lobby").
  Q_PROPERTY(QString place READ place WRITE setPlace NOTIFY placeChanged)
  // Lines of a tab that is not shown are told with the place first
  // ("Carol: <Carol> hi").
  Q_PROPERTY(bool tellsPlace READ tellsPlace WRITE setTellsPlace NOTIFY tellsPlaceChanged)
  Q_PROPERTY(QString text READ text NOTIFY textChanged)

 public:
  static constexpr int kMaxLines = 10;
  static constexpr qsizetype kMaxCharacters = 2000;
  static constexpr int kGapMs = 750;

  explicit ChatAnnouncer(QQuickItem* parent = nullptr);

  QAbstractItemModel* lines() const { return lines_; }
  void setLines(QAbstractItemModel* lines);
  const QString& place() const { return place_; }
  void setPlace(const QString& place);
  bool tellsPlace() const { return tellsPlace_; }
  void setTellsPlace(bool tellsPlace);
  // The last announcement.
  const QString& text() const { return text_; }

  // Announces the text now; lines waiting to be told follow it after the gap.
  Q_INVOKABLE void say(const QString& text);

 signals:
  void linesChanged();
  void placeChanged();
  void tellsPlaceChanged();
  void textChanged();

 private:
  void Collect(const QAbstractItemModel& lines, int first, int last);
  void TellWaiting();
  void Tell(const QString& text);

  QPointer<QAbstractItemModel> lines_;
  QMetaObject::Connection inserted_;
  QString place_;
  bool tellsPlace_ = false;
  QString text_;
  QStringList waiting_;
  // Every line that came since the last announcement; the texts of the
  // first kMaxLines of them.
  qsizetype waitingCount_ = 0;
  QElapsedTimer sinceTold_;
  QTimer gap_;
};

}  // namespace Quorvelle::App::Views
