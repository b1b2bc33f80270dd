#include "app/Services/Shared/HttpGet.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <utility>

#include "app/Services/Shared/ServiceEndpoints.h"

namespace Quorvelle::App::Services {
namespace {

constexpr int kMaxRedirects = 5;

// Owns its network access manager, so the connection goes away with the
// exchange; deletes itself once it has delivered or been dropped.
class HttpGetExchange : public QObject {
 public:
  HttpGetExchange(const HttpLimits& limits, QObject* context, std::function<void(HttpResult)> done)
      : limits_(limits), context_(context), done_(std::move(done)) {
    connect(context, &QObject::destroyed, this, [this] { Drop(); });
  }

  void Start(const QUrl& url) {
    if (!IsPermittedServiceUrl(url)) {
      // Still asynchronous, as every other outcome is.
      QTimer::singleShot(0, this, [this] { Finish(HttpResult::Outcome::Refused); });
      return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // Asking for the identity encoding keeps Qt from inflating a compressed
    // body behind the cap's back.
    request.setRawHeader("Accept-Encoding", "identity");
    reply_ = manager_.get(request);
    connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl& target) {
      if (IsPermittedServiceUrl(target)) {
        emit reply_->redirectAllowed();
        return;
      }
      // Aborting the reply inside its own signal makes Qt finish it twice:
      // stop listening now and finish once the signal has returned.
      reply_->disconnect(this);
      QMetaObject::invokeMethod(
          this, [this] { Finish(HttpResult::Outcome::Failed); }, Qt::QueuedConnection);
    });
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
      const QVariant declared = reply_->header(QNetworkRequest::ContentLengthHeader);
      if (declared.isValid() && declared.toLongLong() > limits_.maxBytes) Finish(HttpResult::Outcome::TooLarge);
    });
    connect(reply_, &QNetworkReply::readyRead, this, [this] { TakeBytes(); });
    connect(reply_, &QNetworkReply::finished, this, [this] { OnFinished(); });
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Finish(HttpResult::Outcome::TimedOut); });
    timer_.start(limits_.timeout);
  }

 private:
  void TakeBytes() {
    if (done_ == nullptr) return;
    const qint64 room = limits_.maxBytes - body_.size();
    if (reply_->bytesAvailable() > room) {
      Finish(HttpResult::Outcome::TooLarge);
      return;
    }
    body_ += reply_->readAll();
  }

  void OnFinished() {
    if (done_ == nullptr) return;
    TakeBytes();
    if (done_ == nullptr) return;
    status_ = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status_ != 0 && (status_ < 200 || status_ > 299)) {
      Finish(HttpResult::Outcome::HttpStatus);
    } else if (reply_->error() != QNetworkReply::NoError || status_ == 0) {
      Finish(HttpResult::Outcome::Failed);
    } else {
      Finish(HttpResult::Outcome::Ok);
    }
  }

  void Finish(HttpResult::Outcome outcome) {
    if (done_ == nullptr) return;
    auto done = std::exchange(done_, nullptr);
    HttpResult result;
    result.outcome = outcome;
    result.status = status_;
    if (outcome == HttpResult::Outcome::Ok) result.body = std::move(body_);
    Release();
    if (context_ != nullptr) done(std::move(result));
  }

  void Drop() {
    done_ = nullptr;
    Release();
  }

  // Stops the transfer and schedules the exchange, its manager and its reply
  // for deletion; a reply must not be deleted inside its own signal.
  void Release() {
    timer_.stop();
    if (reply_ != nullptr) {
      reply_->disconnect(this);
      reply_->abort();
    }
    deleteLater();
  }

  HttpLimits limits_;
  QPointer<QObject> context_;
  std::function<void(HttpResult)> done_;
  QNetworkAccessManager manager_;
  QNetworkReply* reply_ = nullptr;
  QTimer timer_;
  QByteArray body_;
  int status_ = 0;
};

}  // namespace

void HttpGet(const QUrl& url, const HttpLimits& limits, QObject* context, std::function<void(HttpResult)> done) {
  auto* exchange = new HttpGetExchange(limits, context, std::move(done));
  exchange->Start(url);
}

}  // namespace Quorvelle::App::Services
