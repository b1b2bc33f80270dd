#pragma once
// Comparisons that fold only the ASCII letters A-Z, so a name matches the same
// way whatever the user's locale (no Turkish dotless i, no Kelvin sign).

#include <QStringView>

namespace Quorvelle::App::Services {

bool EqualsIgnoringAsciiCase(QStringView a, QStringView b);

}  // namespace Quorvelle::App::Services
