#pragma once
// What stands at a path where a small per-user file is expected. Only a
// regular file is read or replaced; a folder, a named pipe, a socket or a
// device in its place is told by name, never opened for long (a pipe would
// block the opening until a writer comes).

#include <sys/stat.h>

#include <QString>
#include <optional>

namespace Quorvelle::App::Services {

// "a directory", "a named pipe", "a socket", "a device" or "not a regular
// file" for anything but a regular file; nothing for a regular file.
std::optional<QString> NonRegularKind(mode_t mode);

// The same for the entry at path, links followed; nothing also when there
// is no entry (or it cannot be looked at).
std::optional<QString> NonRegularKindAt(const QString& path);

}  // namespace Quorvelle::App::Services
