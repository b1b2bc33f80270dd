#pragma once
// The signed-in Steam session: the ticket servers receive (Token) and what
// the ticket says about the account. Every field starts empty.

#include <QMetaType>
#include <QString>

#include "app/Services/Settings/SecretText.h"

namespace Quorvelle::App::Services {

// Views read the account fields; the ticket stays out of their reach.
struct SteamSession {
  Q_GADGET
  Q_PROPERTY(QString SteamId MEMBER SteamId CONSTANT)
  Q_PROPERTY(QString Name MEMBER Name CONSTANT)
  Q_PROPERTY(QString Avatar MEMBER Avatar CONSTANT)

 public:
  SecretText Token;
  QString SteamId;
  QString Name;
  QString Avatar;

  // The token compares with the stored form it keeps.
  bool operator==(const SteamSession& other) const {
    return Token.SameAs(other.Token) && SteamId == other.SteamId && Name == other.Name && Avatar == other.Avatar;
  }
};

}  // namespace Quorvelle::App::Services
