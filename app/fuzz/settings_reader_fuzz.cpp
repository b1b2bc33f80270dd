// Feeds arbitrary bytes to the readers of "settings.json" and "steam.json":
// neither may crash, hang or read out of bounds, whatever the file holds,
// and whatever they accept is written so that it reads back the same
// (passwords and token protected under a key of this run, or kept as they
// were stored when they do not open).
#include <stdlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/Services/Settings/SettingsJson.h"
#include "app/Services/Shared/Notices.h"
#include "app/Services/SignIn/SteamSessionStore.h"

namespace {

using Quorvelle::App::Services::Notices;
using Quorvelle::App::Services::ReadSettingsJson;
using Quorvelle::App::Services::SettingsReadResult;
using Quorvelle::App::Services::SteamSession;
using Quorvelle::App::Services::SteamSessionStore;
using Quorvelle::App::Services::WriteSettingsJson;

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

QByteArray& KeyFolder() {
  static QByteArray folder;
  return folder;
}

void RemoveKeyFolder() { QDir(QFile::decodeName(KeyFolder())).removeRecursively(); }

void SetUpOnce() {
  static const bool done = [] {
    qInstallMessageHandler(QuietMessages);
    // A key of this run alone, never the user's, removed at exit.
    QByteArray folder = QDir::tempPath().toLocal8Bit() + "/qv-settings-fuzz-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    KeyFolder() = folder;
    std::atexit(RemoveKeyFolder);
    qputenv("XDG_DATA_HOME", folder);
    return true;
  }();
  (void)done;
}

void CheckSettingsRoundTrip(const QByteArray& bytes) {
  const SettingsReadResult first = ReadSettingsJson(bytes);
  if (first.outcome != SettingsReadResult::Outcome::Parsed) return;
  const auto written = WriteSettingsJson(first.settings);
  if (!written) std::abort();
  const SettingsReadResult second = ReadSettingsJson(*written);
  if (second.outcome != SettingsReadResult::Outcome::Parsed || !(second.settings == first.settings)) std::abort();
}

void CheckSessionRoundTrip(const QByteArray& bytes) {
  SteamSession first;
  if (SteamSessionStore::Parse(bytes, first) != SteamSessionStore::ParseOutcome::Parsed) return;
  const auto written = SteamSessionStore::Serialize(first);
  if (!written) std::abort();
  SteamSession second;
  if (SteamSessionStore::Parse(*written, second) != SteamSessionStore::ParseOutcome::Parsed || !(second == first)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpOnce();
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  CheckSettingsRoundTrip(bytes);
  CheckSessionRoundTrip(bytes);
  // Notices pile up until someone takes them.
  Notices::TakeAll();
  return 0;
}
