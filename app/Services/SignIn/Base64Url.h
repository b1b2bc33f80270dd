#pragma once
// The sign-in ticket's payload encoding: base64 with the URL-safe alphabet,
// "=" padding optional. Read strictly; Qt's own decoder accepts more.

#include <QByteArray>
#include <QStringView>
#include <optional>

namespace Quorvelle::App::Services {

// "-" and "_" stand for "+" and "/" (both spellings are read), the text is
// padded with "=" to a multiple of four and then must be strict base64:
// alphabet characters only, at most two "=" and only at the end. Bits left
// over in the last character are ignored. Anything else gives none.
std::optional<QByteArray> DecodeBase64Url(QStringView text);

}  // namespace Quorvelle::App::Services
