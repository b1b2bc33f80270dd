#pragma once
// Lets GoogleTest print Qt texts and text lists readably in failures.

#include <QString>
#include <QStringList>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* os) {
  *os << '{';
  for (qsizetype i = 0; i < texts.size(); ++i) *os << (i > 0 ? ", \"" : "\"") << texts[i].toStdString() << '"';
  *os << '}';
}
QT_END_NAMESPACE
