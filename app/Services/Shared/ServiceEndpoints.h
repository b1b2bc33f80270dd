#pragma once
// Where the maker's sign-in service and update host live. Both are build
// settings; an environment variable overrides each, which is how the tests
// point them at local doubles. Only https is spoken, except that while an
// override is set plain http may reach a loopback address.

#include <QString>
#include <QUrl>
#include <optional>

namespace Quorvelle::App::Services {

inline constexpr char kSignInServiceVariable[] = "QUORVELLE_SIGNIN_URL";
inline constexpr char kUpdateHostVariable[] = "QUORVELLE_UPDATE_URL";

// The configured origin (scheme, host, optional port; no path, query, user or
// fragment), read anew at each call; none when nothing usable is configured.
std::optional<QUrl> SignInServiceBase();
std::optional<QUrl> UpdateHostBase();

// Whether a request may go to the address: https with a host, or http to a
// literal loopback address while an override variable is set. Every other
// scheme (file, qrc, data, ftp...) is refused.
bool IsPermittedServiceUrl(const QUrl& url);

// The base origin followed by an already encoded path and query.
QUrl ServiceUrl(const QUrl& base, const QString& encodedPathAndQuery);

}  // namespace Quorvelle::App::Services
