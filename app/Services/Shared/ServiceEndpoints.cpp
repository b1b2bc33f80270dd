/*
 * Turns an environment variable or a build setting into a checked origin, and decides which
 * addresses a request may go to. A configured origin must pass the same IsPermittedServiceUrl test
 * as requests and redirects do. Nothing is cached, so a changed variable counts from the next
 * call.
 */
#include "app/Services/Shared/ServiceEndpoints.h"

#include <QByteArray>
#include <QHostAddress>
#include <QtGlobal>

// The build can name the production origins; an empty setting means none.
#ifndef QV_SIGNIN_SERVICE_URL
#define QV_SIGNIN_SERVICE_URL ""
#endif
#ifndef QV_UPDATE_HOST_URL
#define QV_UPDATE_HOST_URL ""
#endif

namespace Quorvelle::App::Services {
namespace {

bool TestOverrideActive() {
  return !qEnvironmentVariableIsEmpty(kSignInServiceVariable) || !qEnvironmentVariableIsEmpty(kUpdateHostVariable);
}

std::optional<QUrl> ConfiguredOrigin(const char* variable, const char* buildSetting) {
  // A variable that is set but empty still wins over the build setting, which leaves the service
  // without an origin.
  const QString text =
      qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : QString::fromUtf8(buildSetting);
  if (text.isEmpty()) return std::nullopt;
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || !IsPermittedServiceUrl(url)) return std::nullopt;
  if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) return std::nullopt;
  if (!url.path().isEmpty() && url.path() != QStringLiteral("/")) return std::nullopt;
  // Dropping a lone "/" keeps ServiceUrl from producing "//" when it appends a path.
  url.setPath(QString());
  return url;
}

}  // namespace

std::optional<QUrl> SignInServiceBase() { return ConfiguredOrigin(kSignInServiceVariable, QV_SIGNIN_SERVICE_URL); }

std::optional<QUrl> UpdateHostBase() { return ConfiguredOrigin(kUpdateHostVariable, QV_UPDATE_HOST_URL); }

bool IsPermittedServiceUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme();
  if (scheme == QStringLiteral("https")) return true;
  if (scheme != QStringLiteral("http") || !TestOverrideActive()) return false;
  const QHostAddress address(url.host());
  return !address.isNull() && address.isLoopback();
}

QUrl ServiceUrl(const QUrl& base, const QString& encodedPathAndQuery) {
  return QUrl(base.toString(QUrl::FullyEncoded) + encodedPathAndQuery, QUrl::StrictMode);
}

}  // namespace Quorvelle::App::Services
