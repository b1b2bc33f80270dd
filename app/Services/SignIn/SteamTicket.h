#pragma once
// The sign-in ticket the service hands back through the browser: a payload,
// ".", and a part the client never reads. The payload is a text command
// named "ticket", encoded in URL-safe base64.

#include <QString>
#include <optional>

#include "app/Services/SignIn/SteamSession.h"

namespace Quorvelle::App::Services {

// A session whose Token is the whole ticket and whose SteamId, Name and Avatar
// are "steamid", "name" and "avatar" of the first record ("" when absent).
// None when there is no "." after a non-empty payload, the payload is not
// base64, or the command is not named exactly "ticket".
std::optional<SteamSession> ParseSteamTicket(const QString& ticket);

}  // namespace Quorvelle::App::Services
