#pragma once
// One HTTP GET with a time limit on the whole exchange and a cap on the
// answer. Qt's transfer time-out only fires after a pause in the data, so a
// server that trickles bytes would never trip it; this timer aborts the
// request however the bytes arrive.

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>

namespace Quorvelle::App::Services {

struct HttpLimits {
  std::chrono::milliseconds timeout;  // from the request to the last byte
  qint64 maxBytes;                    // a larger body (declared or received) is refused
};

struct HttpResult {
  enum class Outcome {
    Ok,          // a 2xx status and the whole body
    Refused,     // the address is not one a service may be reached at
    Failed,      // no connection, a broken transfer, a refused redirect
    HttpStatus,  // an answer outside 2xx; status holds it
    TimedOut,    // the whole exchange took longer than the limit
    TooLarge,    // the body is over the cap
  };
  Outcome outcome = Outcome::Failed;
  int status = 0;
  QByteArray body;  // only with Ok

  bool ok() const { return outcome == Outcome::Ok; }
};

// Starts the request and returns at once. done runs exactly once on the
// caller's thread, from its event loop, unless context goes away first; then
// the request is dropped and done never runs. Redirects are followed only to
// addresses that IsPermittedServiceUrl accepts.
void HttpGet(const QUrl& url, const HttpLimits& limits, QObject* context, std::function<void(HttpResult)> done);

}  // namespace Quorvelle::App::Services
