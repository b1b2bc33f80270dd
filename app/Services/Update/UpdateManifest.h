#pragma once
// The update host's small published manifest: one text command named
// "manifest" whose first record names the newest build.

#include <QString>
#include <optional>

namespace Quorvelle::App::Services {

struct UpdateInfo {
  QString Version;  // as published
  QString Url;      // where the new executable is downloaded from
  QString Sha256;   // its digest, hexadecimal, lower case

  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

// Trimmed and read as a text command; the name must be exactly "manifest" and
// "version", "client_url" and "client_sha256" all present and not empty. The
// digest is lower-cased. The version is not compared here.
std::optional<UpdateInfo> ReadUpdateManifest(const QString& text);

}  // namespace Quorvelle::App::Services
