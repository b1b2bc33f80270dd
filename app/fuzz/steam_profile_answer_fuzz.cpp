// The sign-in service's profile answer, read as strict JSON.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "app/Services/SignIn/ProfileCheck.h"

// Raw bytes go to the profile reader, and its answer goes unexamined into the comparison with a
// fixed session, so a run passes once both calls return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Quorvelle::App::Services;
  const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto profile = ReadSteamProfile(body);
  const SteamSession session{QStringLiteral("t.s"), QStringLiteral("1"), QStringLiteral("Zoe"), QStringLiteral("a")};
  (void)ProfileChanged(session, profile);
  return 0;
}
