#pragma once
// Signing in with a Steam account through the maker's sign-in service: the
// browser shows the service's page, the service sends the browser back to a
// one-shot listener on 127.0.0.1 with a ticket, and the ticket becomes the
// session kept in "steam.json". At start the session's profile is checked.
// Results come back through callbacks on the caller's thread; nothing here
// blocks it. A callback does not run when its context object is gone.

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "app/Services/Shared/Cancellation.h"
#include "app/Services/Shared/HttpGet.h"
#include "app/Services/Shared/ServiceLimits.h"
#include "app/Services/SignIn/CallbackListener.h"
#include "app/Services/SignIn/SteamSession.h"

namespace Quorvelle::App::Services {

struct ProfileValidation {
  std::optional<SteamSession> Session;  // the session to keep, or none
  bool ProfileChanged = false;
};

struct SignInOptions {
  // Opens the sign-in page; false when no browser could be started.
  std::function<bool(const QUrl&)> openBrowser;  // empty: the desktop's default browser
  CallbackListenerLimits listener;
};

class SteamAuth {
 public:
  // The stored session, or none (no file, unreadable, or no Token or SteamId).
  static std::optional<SteamSession> Load();
  // Replaces "steam.json"; false with *error when it cannot be written.
  static bool Save(const SteamSession& session, QString* error = nullptr);
  // Deletes "steam.json"; failures are ignored.
  static void Clear();
  static std::optional<SteamSession> ParseTicket(const QString& ticket);

  // One sign-in attempt. done receives the new session, already saved, or
  // none: no service configured, no listener, no browser, no usable ticket,
  // a failed save, or cancel triggered before the session was saved. The
  // browser sees the success page only once the session is saved.
  static void SignInAsync(const Cancellation& cancel, QObject* context,
                          std::function<void(std::optional<SteamSession>)> done, SignInOptions options = {});

  // Asks the service for the profile behind the session. A changed name or
  // avatar clears "steam.json" and gives none with ProfileChanged; every
  // failure (offline, slow, bad answer) keeps the session.
  static void ValidateAsync(const SteamSession& session, QObject* context, std::function<void(ProfileValidation)> done,
                            HttpLimits limits = kProfileCheckLimits);
};

}  // namespace Quorvelle::App::Services
