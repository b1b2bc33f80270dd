#pragma once
// One sign-in from opening the listener to handing back the result. It
// owns the listener and deletes itself when done, so whatever ends the
// attempt (a request, cancellation, the caller going away) closes the port.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "app/Services/Shared/Cancellation.h"
#include "app/Services/SignIn/CallbackListener.h"
#include "app/Services/SignIn/SteamAuth.h"
#include "app/Services/SignIn/SteamSession.h"

namespace Quorvelle::App::Services {

class SignInAttempt : public QObject {
 public:
  SignInAttempt(const Cancellation& cancel, QObject* context, std::function<void(std::optional<SteamSession>)> done,
                SignInOptions options);

  void Start();

 private:
  void OnRequest(const QByteArray& request);
  void Finish(std::optional<SteamSession> result);
  void Abandon();

  bool cancelledBeforeStart_;
  QPointer<QObject> context_;
  std::function<void(std::optional<SteamSession>)> done_;
  SignInOptions options_;
  CallbackListener* listener_;
  // Set once the session is saved: from then on the attempt has succeeded,
  // whatever happens to the reply or a late cancellation.
  std::optional<SteamSession> saved_;
};

}  // namespace Quorvelle::App::Services
