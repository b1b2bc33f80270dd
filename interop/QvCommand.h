#pragma once
// The application's model of one text command: what it sends to the server,
// the events it polls from the native half, the device list, the sign-in
// ticket payload and the update manifest. Same text format as the native
// codec; the one reading difference is that an escape outside the table
// keeps only the character after the backslash.

#include <QList>
#include <QPair>
#include <QString>
#include <concepts>
#include <cstdint>
#include <optional>

namespace Quorvelle::Interop {

class QvCommand {
 public:
  using Pair = QPair<QString, QString>;
  using Row = QList<Pair>;

  // An empty name and one empty row.
  QvCommand() = default;
  explicit QvCommand(QString name) : Name(std::move(name)) {}

  // Works on the last row: the first pair with an equal key (case-sensitive)
  // gets the value, else the pair is appended. A null QString reads as "".
  QvCommand& Set(const QString& key, const QString& value);
  QvCommand& Set(const QString& key, int64_t value);
  QvCommand& Set(const QString& key, uint64_t value);
  template <std::integral T>
  requires(!std::same_as<T, bool>) QvCommand& Set(const QString& key, T value) {
    if constexpr (std::is_signed_v<T>) {
      return Set(key, static_cast<int64_t>(value));
    } else {
      return Set(key, static_cast<uint64_t>(value));
    }
  }

  // Appends an empty row; later Set calls fill it.
  QvCommand& NewRow();

  // The value of the first pair with the key in the given row; a key missing
  // there, or a row that does not exist, falls back to row 0 unless the row
  // asked for is 0 itself.
  std::optional<QString> Find(const QString& key, int row = 0) const;

  // The whole value as a decimal integer (white space around it and one sign
  // allowed); the default when missing, empty, malformed or out of range.
  int64_t GetLong(const QString& key, int row, int64_t default_value) const;
  uint64_t GetULong(const QString& key, int row, uint64_t default_value) const;

  static QString Escape(const QString& text);
  static QString Unescape(const QString& text);

  QString Serialize() const;
  QString ToString() const { return Serialize(); }

  // Never fails: any text gives a name (maybe empty) and at least one row.
  static QvCommand Parse(const QString& text);

  // As Parse, but reads at most max_rows rows (at least one); the rest of the
  // text waits in the command for ReadRows. A list of 100,000 rows then costs
  // what its first rows cost, and the rest can be read a tick at a time.
  // Read to the end, the rows are exactly what Parse gives.
  static QvCommand ParseFirstRows(const QString& text, qsizetype max_rows);
  bool HasUnreadRows() const { return unread_from_ < unread_.size(); }
  // Appends up to max_rows more rows (at least one) of the unread text.
  void ReadRows(qsizetype max_rows);

  QString Name;
  QList<Row> Rows{Row{}};

 private:
  QString unread_;
  qsizetype unread_from_ = 0;
};

}  // namespace Quorvelle::Interop
