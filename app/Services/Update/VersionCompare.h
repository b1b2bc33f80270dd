#pragma once
// Whether a published build is newer than the running one, by the first three
// dot-separated numbers of each version text.

#include <QStringView>

namespace Quorvelle::App::Services {

// Each of the first three parts is a signed 32-bit decimal with optional white
// space around it and an optional sign; an unreadable or missing part is 0.
// Parts after the third are ignored; "1.10.0" is newer than "1.9.0".
bool IsNewerVersion(QStringView candidate, QStringView current);

}  // namespace Quorvelle::App::Services
