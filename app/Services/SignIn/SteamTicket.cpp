/*
 * Splits the ticket at its first ".", decodes the part before it and copies the account fields
 * from the command found there into a session.
 */
#include "app/Services/SignIn/SteamTicket.h"

#include "app/Services/SignIn/Base64Url.h"
#include "interop/QvCommand.h"

namespace Quorvelle::App::Services {

std::optional<SteamSession> ParseSteamTicket(const QString& ticket) {
  const qsizetype dot = ticket.indexOf(u'.');
  // Covers both a missing "." (-1) and an empty payload (0).
  if (dot <= 0) return std::nullopt;
  const std::optional<QByteArray> payload = DecodeBase64Url(QStringView(ticket).left(dot));
  if (!payload) return std::nullopt;
  const Interop::QvCommand command = Interop::QvCommand::Parse(QString::fromUtf8(*payload));
  if (command.Name != QStringLiteral("ticket")) return std::nullopt;
  SteamSession session;
  // The whole ticket is kept, not just the payload: "abc.def" is decoded from "abc", but Token
  // stays "abc.def".
  session.Token = ticket;
  session.SteamId = command.Find(QStringLiteral("steamid"), 0).value_or(QString());
  session.Name = command.Find(QStringLiteral("name"), 0).value_or(QString());
  session.Avatar = command.Find(QStringLiteral("avatar"), 0).value_or(QString());
  return session;
}

}  // namespace Quorvelle::App::Services
