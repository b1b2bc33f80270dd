/*
 * Turns the manifest text into an UpdateInfo, or into none when the name or a needed value is
 * wrong.
 */
#include "app/Services/Update/UpdateManifest.h"

#include "interop/QvCommand.h"

namespace Quorvelle::App::Services {

std::optional<UpdateInfo> ReadUpdateManifest(const QString& text) {
  const Interop::QvCommand manifest = Interop::QvCommand::Parse(text.trimmed());
  if (manifest.Name != QStringLiteral("manifest")) return std::nullopt;
  UpdateInfo info;
  info.Version = manifest.Find(QStringLiteral("version"), 0).value_or(QString());
  info.Url = manifest.Find(QStringLiteral("client_url"), 0).value_or(QString());
  // Lower case matters: the updater compares this text directly with the output of toHex, which is
  // lower case.
  info.Sha256 = manifest.Find(QStringLiteral("client_sha256"), 0).value_or(QString()).toLower();
  // Missing values became empty strings above, so one test covers both cases.
  if (info.Version.isEmpty() || info.Url.isEmpty() || info.Sha256.isEmpty()) return std::nullopt;
  return info;
}

}  // namespace Quorvelle::App::Services
