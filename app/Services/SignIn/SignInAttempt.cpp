/*
 * Runs one browser sign-in as a small event-driven object. Start opens the listener and then the
 * browser; OnRequest turns the callback into a saved session and answers the browser; ReplyDone
 * then leads to Finish. Failures and cancellation also end in Finish, which hands over the result
 * at most once, while a destroyed context leads to Abandon and no callback. The shared state is
 * saved_, which cancellation reports too, so a session already on disk is not lost to the caller.
 */
#include "app/Services/SignIn/SignInAttempt.h"

#include <QDesktopServices>
#include <QTimer>
#include <QtGlobal>
#include <utility>

#include "app/Services/Shared/ServiceEndpoints.h"
#include "app/Services/SignIn/CallbackRequest.h"
#include "app/Services/SignIn/SignInPage.h"

namespace Quorvelle::App::Services {

// The cancel state is sampled here because a signal emitted before the connect below would not
// arrive. options_ must be declared before listener_, which is built from it.
SignInAttempt::SignInAttempt(const Cancellation& cancel, QObject* context,
                             std::function<void(std::optional<SteamSession>)> done, SignInOptions options)
    : cancelledBeforeStart_(cancel.IsCancelled()),
      context_(context),
      done_(std::move(done)),
      options_(std::move(options)),
      listener_(new CallbackListener(options_.listener, this)) {
  connect(context, &QObject::destroyed, this, [this] { Abandon(); });
  connect(&cancel, &Cancellation::Cancelled, this, [this] { Finish(saved_); });
  connect(&cancel, &QObject::destroyed, this, [this] { Finish(saved_); });
  connect(listener_, &CallbackListener::RequestReceived, this, &SignInAttempt::OnRequest);
  connect(listener_, &CallbackListener::Failed, this, [this] { Finish(std::nullopt); });
  connect(listener_, &CallbackListener::ReplyDone, this, [this] { Finish(saved_); });
}

void SignInAttempt::Start() {
  const std::optional<QUrl> base = SignInServiceBase();
  if (cancelledBeforeStart_ || !base || !listener_->Listen()) {
    // Reported from the event loop, as every other outcome is.
    QTimer::singleShot(0, this, [this] { Finish(std::nullopt); });
    return;
  }
  // The page address carries the listener's port, so Listen has to succeed before this line.
  const QUrl page = ServiceUrl(*base, QStringLiteral("/login.php?port=%1").arg(listener_->Port()));
  const bool opened = options_.openBrowser ? options_.openBrowser(page) : QDesktopServices::openUrl(page);
  if (!opened) QTimer::singleShot(0, this, [this] { Finish(std::nullopt); });
}

void SignInAttempt::OnRequest(const QByteArray& request) {
  const std::optional<QString> token = FindCallbackToken(request);
  std::optional<SteamSession> session = token ? SteamAuth::ParseTicket(*token) : std::nullopt;
  if (session) {
    // Saved before the browser hears anything, so it never shows success
    // for a session the application does not have.
    QString error;
    if (SteamAuth::Save(*session, &error)) {
      saved_ = session;
    } else {
      qWarning("The sign-in session could not be saved: %s", qUtf8Printable(error));
    }
  }
  listener_->Reply(SignInReply(saved_ ? std::optional<QString>(saved_->Name) : std::nullopt));
}

void SignInAttempt::Finish(std::optional<SteamSession> result) {
  if (done_ == nullptr) return;
  // Emptying done_ first makes a second call return at once, for instance when the start timer
  // fires after a cancellation.
  auto done = std::exchange(done_, nullptr);
  listener_->Close();
  // Finish can run inside a signal of the listener, which is a child of this object, so deletion
  // waits for the event loop.
  deleteLater();
  if (context_ != nullptr) done(std::move(result));
}

void SignInAttempt::Abandon() {
  done_ = nullptr;
  listener_->Close();
  deleteLater();
}

}  // namespace Quorvelle::App::Services
