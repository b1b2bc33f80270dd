#pragma once
// How a failing check shows a SteamSession: its four texts, not its bytes.

#include <ostream>

#include "app/Services/SignIn/SteamSession.h"

namespace Quorvelle::App::Services {

inline void PrintTo(const SteamSession& s, std::ostream* os) {
  *os << "{Token=" << s.Token.toStdString() << " SteamId=" << s.SteamId.toStdString()
      << " Name=" << s.Name.toStdString() << " Avatar=" << s.Avatar.toStdString() << "}";
}

}  // namespace Quorvelle::App::Services
