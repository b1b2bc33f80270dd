#pragma once
// What the command line asks of start-up: the settings profile, and a server
// to connect to once the main window is open. Both read the arguments as the
// user gave them, without the program name, before Qt removes its own.

#include <QString>
#include <QStringList>
#include <optional>

#include "app/Services/Settings/AppSettings.h"

namespace Quorvelle::App::Startup {

// The port "--connect" uses when the address names none.
inline constexpr quint16 kDefaultServerPort = 9987;

// The value after the last "--profile" (ordinal); none when no "--profile"
// has an argument after it. A value is still read as an option in its turn.
std::optional<QString> ProfileFromArguments(const QStringList& arguments);

// "--connect ADDRESS", "--nick NAME" and "--password TEXT" (ordinal,
// case-sensitive), each taking the next argument whatever it is; an option
// that is the last argument is ignored, every other argument is passed over.
// The first option that takes effect makes the target from the bookmark
// defaults and later ones change it. An empty nickname becomes
// settingsNickname. None when no option took effect.
std::optional<Services::Bookmark> ParseConnectArguments(const QStringList& arguments, const QString& settingsNickname);

}  // namespace Quorvelle::App::Startup
