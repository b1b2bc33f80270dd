/*
 * Joins the sign-in parts behind static calls. Storage and ticket parsing are passed straight on,
 * and SignInAsync hands the work to a SignInAttempt. ValidateAsync fetches the profile and either
 * keeps the session or deletes the stored one.
 */
#include "app/Services/SignIn/SteamAuth.h"

#include <QTimer>
#include <utility>

#include "app/Services/Shared/ServiceEndpoints.h"
#include "app/Services/SignIn/ProfileCheck.h"
#include "app/Services/SignIn/SignInAttempt.h"
#include "app/Services/SignIn/SteamSessionStore.h"
#include "app/Services/SignIn/SteamTicket.h"

namespace Quorvelle::App::Services {

std::optional<SteamSession> SteamAuth::Load() { return SteamSessionStore::Load(); }

bool SteamAuth::Save(const SteamSession& session, QString* error) { return SteamSessionStore::Save(session, error); }

void SteamAuth::Clear() { SteamSessionStore::Clear(); }

std::optional<SteamSession> SteamAuth::ParseTicket(const QString& ticket) { return ParseSteamTicket(ticket); }

void SteamAuth::SignInAsync(const Cancellation& cancel, QObject* context,
                            std::function<void(std::optional<SteamSession>)> done, SignInOptions options) {
  // The attempt has no parent and no owner here: it deletes itself once it finishes or its context
  // is destroyed.
  auto* attempt = new SignInAttempt(cancel, context, std::move(done), std::move(options));
  attempt->Start();
}

void SteamAuth::ValidateAsync(const SteamSession& session, QObject* context,
                              std::function<void(ProfileValidation)> done, HttpLimits limits) {
  const std::optional<QUrl> base = SignInServiceBase();
  if (!base) {
    // Even without a service the answer comes from the event loop, so done does not run before
    // ValidateAsync returns.
    QTimer::singleShot(0, context, [session, done = std::move(done)] { done({session, false}); });
    return;
  }
  HttpGet(ServiceUrl(*base, ProfileCheckPathAndQuery(session.SteamId)), limits, context,
          [session, done = std::move(done)](HttpResult result) {
            const std::optional<SteamProfile> answer =
                result.ok() ? ReadSteamProfile(result.body) : std::optional<SteamProfile>();
            if (!ProfileChanged(session, answer)) {
              done({session, false});
              return;
            }
            // The file is deleted before done runs, so a callback that starts a new sign-in does
            // not have its result cleared.
            Clear();
            done({std::nullopt, true});
          });
}

}  // namespace Quorvelle::App::Services
