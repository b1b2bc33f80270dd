#pragma once
// The signed-in Steam session: the ticket servers receive (Token) and what
// the ticket says about the account. Every field starts empty.

#include <QMetaType>
#include <QString>

namespace Quorvelle::App::Services {

// Views read the account fields; the ticket stays out of their reach.
struct SteamSession {
  Q_GADGET
  Q_PROPERTY(QString SteamId MEMBER SteamId CONSTANT)
  Q_PROPERTY(QString Name MEMBER Name CONSTANT)
  Q_PROPERTY(QString Avatar MEMBER Avatar CONSTANT)

 public:
  QString Token;
  QString SteamId;
  QString Name;
  QString Avatar;

  bool operator==(const SteamSession&) const = default;
};

}  // namespace Quorvelle::App::Services
