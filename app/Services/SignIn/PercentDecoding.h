#pragma once
// Percent-decoding of a URL component as the sign-in callback needs it.
// QByteArray::fromPercentEncoding and QUrl differ: they turn "%zz" into a byte
// or decode "+" to a blank.

#include <QString>
#include <QStringView>

namespace Quorvelle::App::Services {

// Each "%" with two hex digits is one byte; runs of such bytes are read as
// UTF-8. An escape that is not two hex digits, and an escaped byte that is not
// part of a well-formed UTF-8 sequence, stay as written. "+" stays "+".
QString PercentDecode(QStringView text);

}  // namespace Quorvelle::App::Services
