/*
 * Works out the per-user folders from the environment, with the account's home folder as the last
 * resort, and creates and syncs folders. The root lookups only build a path and touch no folder;
 * they give an empty string when no absolute home is found, and EnsureFolder refuses that as not
 * absolute.
 */
#include "app/Services/Settings/AppFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

#include "app/Services/Shared/OsAccount.h"

namespace Quorvelle::App::Services {

namespace {

const QString kAppFolderName = QStringLiteral("Quorvelle");

bool IsAbsolute(const QString& path) { return path.startsWith(u'/'); }

// A relative HOME is passed over, since the folder would then depend on the working directory.
QString HomeFolder() {
  const QString home = qEnvironmentVariable("HOME");
  if (IsAbsolute(home)) return home;
  const auto account = CurrentOsAccount();
  return account && IsAbsolute(account->Home) ? account->Home : QString();
}

// $variable when it is absolute, else home + fallback; then our folder.
QString XdgFolder(const char* variable, const char* fallback) {
  const QString xdg = qEnvironmentVariable(variable);
  QString base;
  if (IsAbsolute(xdg)) {
    base = xdg;
  } else {
    const QString home = HomeFolder();
    if (home.isEmpty()) return {};
    base = home + u'/' + QLatin1String(fallback);
  }
  // cleanPath() folds doubled slashes: a home of "/home/u/" gives "/home/u//.config/Quorvelle" and
  // ends as "/home/u/.config/Quorvelle".
  return QDir::cleanPath(base + u'/' + kAppFolderName);
}

// stat() follows symbolic links, so a link to a folder counts as a folder.
bool IsFolder(const QByteArray& path) {
  struct stat info {};
  return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsKeptCharacter(QChar c) {
  switch (c.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
      return true;
    default:
      return c == u'-' || c == u'_';
  }
}

}  // namespace

QString AppFolders::RoamingRoot() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

QString AppFolders::DataRoot() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

// Dots and slashes drop out, so "../my team" becomes "myteam" and the result is always a single
// path component or empty.
QString AppFolders::ProfileFolderName(const QString& profile) {
  QString kept;
  // Units one at a time: each half of a surrogate pair is neither a letter
  // nor a digit, so characters beyond U+FFFF drop out.
  for (const QChar c : profile) {
    if (IsKeptCharacter(c)) kept.append(c);
  }
  return kept;
}

bool AppFolders::EnsureFolder(const QString& path, QString* error) {
  const auto fail = [&](const QString& reason) {
    if (error) *error = reason;
    return false;
  };
  if (!IsAbsolute(path)) return fail(QStringLiteral("no folder to create"));
  const QString clean = QDir::cleanPath(path);
  if (IsFolder(QFile::encodeName(clean))) return true;

  // Walk from the root down, creating what is missing.
  qsizetype next = 1;
  // The search starts past the leading slash: for "/a/b" the parts are "/a" and then "/a/b", where
  // the missing last slash is taken as the end of the text.
  while (next <= clean.size()) {
    qsizetype slash = clean.indexOf(u'/', next);
    if (slash < 0) slash = clean.size();
    const QByteArray part = QFile::encodeName(clean.left(slash));
    next = slash + 1;
    if (IsFolder(part)) continue;
    // EEXIST with a folder in place means someone else made it after the check above, which is as
    // good as making it here.
    if (::mkdir(part.constData(), 0700) != 0 && !(errno == EEXIST && IsFolder(part))) {
      return fail(
          QStringLiteral("cannot create the folder %1: %2").arg(QFile::decodeName(part), qt_error_string(errno)));
    }
  }
  return true;
}

bool AppFolders::SyncFolder(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace Quorvelle::App::Services
