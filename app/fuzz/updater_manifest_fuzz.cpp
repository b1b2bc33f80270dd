// The update host's manifest, and the version comparison its text feeds.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/Services/Update/UpdateManifest.h"
#include "app/Services/Update/VersionCompare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Quorvelle::App::Services;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (const auto info = ReadUpdateManifest(text)) {
    if (info->Version.isEmpty() || info->Url.isEmpty() || info->Sha256 != info->Sha256.toLower()) std::abort();
    // A version is never newer than itself, and never newer both ways.
    if (IsNewerVersion(info->Version, info->Version)) std::abort();
    if (IsNewerVersion(info->Version, QStringLiteral("0.3.0")) &&
        IsNewerVersion(QStringLiteral("0.3.0"), info->Version)) {
      std::abort();
    }
  }
  return 0;
}
