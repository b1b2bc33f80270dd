/*
 * Reads start-up options in two independent passes over the same list, so neither function sees
 * what the other took.
 */
#include "app/Startup/CommandLine.h"

#include "app/Services/Shared/ServerAddress.h"

namespace Quorvelle::App::Startup {

using Services::Bookmark;

std::optional<QString> ProfileFromArguments(const QStringList& arguments) {
  std::optional<QString> profile;
  // The bound guarantees a following argument. Nothing is skipped after a match: "--profile
  // --profile x" first gives "--profile", then "x".
  for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("--profile")) profile = arguments[i + 1];
  }
  return profile;
}

std::optional<Bookmark> ParseConnectArguments(const QStringList& arguments, const QString& settingsNickname) {
  std::optional<Bookmark> target;
  for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
    const QString& option = arguments[i];
    const QString& value = arguments[i + 1];
    if (option == QLatin1String("--connect")) {
      const Services::ServerAddress address = Services::SplitServerAddress(value, kDefaultServerPort);
      if (!target) target.emplace();
      target->Host = address.Host;
      target->Port = address.Port;
    } else if (option == QLatin1String("--nick")) {
      if (!target) target.emplace();
      target->Nickname = value;
    } else if (option == QLatin1String("--password")) {
      if (!target) target.emplace();
      target->ServerPassword = value;
    } else {
      continue;
    }
    // With "--nick --connect host" the nickname becomes "--connect", and "host" is then passed
    // over as an unknown argument.
    ++i;  // the value is taken
  }
  // This also covers an explicit empty "--nick" value, but a missing target stays missing.
  if (target && target->Nickname.isEmpty()) target->Nickname = settingsNickname;
  return target;
}

}  // namespace Quorvelle::App::Startup
