#pragma once
// The start-up check of a signed-in session: the sign-in service reports the
// profile's current name and avatar, and a change means the session is stale.

#include <QByteArray>
#include <QString>
#include <optional>

#include "app/Services/SignIn/SteamSession.h"

namespace Quorvelle::App::Services {

struct SteamProfile {
  QString Name;
  QString Avatar;
};

// "/profile.php?steamid=" and the id percent-encoded as a query value.
QString ProfileCheckPathAndQuery(const QString& steamId);

// The answer: a strict JSON object whose "name" and "avatar" (exact case) are
// read and every other key skipped. None when the body is not such an object,
// or "name" is null or not a string, or "avatar" is not a string; a null
// avatar reads as "".
std::optional<SteamProfile> ReadSteamProfile(const QByteArray& body);

// Whether the answer shows a different profile: it must carry a name, and
// that name or the avatar must differ from the session's, exactly.
bool ProfileChanged(const SteamSession& session, const std::optional<SteamProfile>& answer);

}  // namespace Quorvelle::App::Services
