// Feeds arbitrary bytes to the readers of "settings.json" and "steam.json":
// neither may crash, hang or read out of bounds, whatever the file holds.
#include <QByteArray>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>

#include "app/Services/SettingsJson.h"
#include "app/Services/SteamSessionStore.h"

namespace {

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

void SetUpOnce() {
  static const bool done = [] {
    qInstallMessageHandler(QuietMessages);
    // Protected values must not find a real key: point the key folder nowhere.
    qputenv("XDG_DATA_HOME", "/nonexistent/quorvelle-fuzz");
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpOnce();
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  Quorvelle::App::Services::ReadSettingsJson(bytes);
  Quorvelle::App::Services::SteamSession session;
  Quorvelle::App::Services::SteamSessionStore::Parse(bytes, session);
  return 0;
}
