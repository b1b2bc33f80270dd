#pragma once
// The page the browser shows at the end of a sign-in: the whole HTTP answer
// written to the loopback callback connection.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace Quorvelle::App::Services {

// "&", "<", ">", the double quote and the apostrophe as entities; U+00A0 to
// U+00FF and characters beyond U+FFFF as decimal references; an unpaired
// surrogate as U+FFFD; everything else unchanged.
QString HtmlEscape(QStringView text);

// The answer, UTF-8: status line, two header lines, an empty line and the
// page. With a name the page greets it; without one it is the failure page.
QByteArray SignInReply(const std::optional<QString>& signedInName);

}  // namespace Quorvelle::App::Services
