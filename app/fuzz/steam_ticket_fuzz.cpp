// The sign-in ticket as it arrives from the browser: any text, any length.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/Services/SignIn/Base64Url.h"
#include "app/Services/SignIn/SteamTicket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Quorvelle::App::Services;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (const auto session = ParseSteamTicket(text)) {
    if (session->Token != text) std::abort();
  }
  if (const auto bytes = DecodeBase64Url(text)) {
    if (bytes->size() > text.size()) std::abort();
  }
  return 0;
}
