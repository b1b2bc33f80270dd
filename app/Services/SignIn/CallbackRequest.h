#pragma once
// Reading the sign-in ticket out of the browser's request to the loopback
// callback. Only the token is looked at: not the method, not the path.

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace Quorvelle::App::Services {

// Bytes above 127 read as "?". The token is the text after the first
// "token=" (exact, anywhere in the request) up to the first blank, "&", CR or
// LF, percent-decoded. None when "token=" or that end is missing.
std::optional<QString> FindCallbackToken(QByteArrayView request);

}  // namespace Quorvelle::App::Services
