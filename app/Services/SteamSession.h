#pragma once
// The signed-in Steam session: the ticket servers receive (Token) and what
// the ticket says about the account. Every field starts empty.

#include <QString>

namespace Quorvelle::App::Services {

struct SteamSession {
  QString Token;
  QString SteamId;
  QString Name;
  QString Avatar;

  bool operator==(const SteamSession&) const = default;
};

}  // namespace Quorvelle::App::Services
