/*
 * Builds the profile request, reads the answer and compares it with the session, with an
 * unreadable answer passed on as none, which ProfileChanged counts as no change.
 */
#include "app/Services/SignIn/ProfileCheck.h"

#include <QUrl>

#include "app/Services/Settings/JsonFile.h"

namespace Quorvelle::App::Services {

QString ProfileCheckPathAndQuery(const QString& steamId) {
  return QStringLiteral("/profile.php?steamid=") + QString::fromLatin1(QUrl::toPercentEncoding(steamId));
}

std::optional<SteamProfile> ReadSteamProfile(const QByteArray& body) {
  const JsonDocumentRead read = ReadJsonDocument(body);
  const std::optional<JsonValue>& document = read.object;
  if (!document) return std::nullopt;
  const JsonValue* name = document->Find(u"name", JsonKeyMatch::Exact);
  const JsonValue* avatar = document->Find(u"avatar", JsonKeyMatch::Exact);
  SteamProfile profile;
  // An absent name still gives a profile, with Name empty; ProfileChanged then reports no change,
  // whatever the avatar says.
  if (name != nullptr) {
    if (!name->IsString()) return std::nullopt;
    profile.Name = name->Text();
  }
  if (avatar != nullptr && !avatar->IsNull()) {
    if (!avatar->IsString()) return std::nullopt;
    profile.Avatar = avatar->Text();
  }
  return profile;
}

bool ProfileChanged(const SteamSession& session, const std::optional<SteamProfile>& answer) {
  if (!answer || answer->Name.isEmpty()) return false;
  // An absent or null avatar was read as "", so it counts as a change when the session has an
  // avatar.
  return answer->Name != session.Name || answer->Avatar != session.Avatar;
}

}  // namespace Quorvelle::App::Services
