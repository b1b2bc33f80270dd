#pragma once
// "identity.txt": reading the identity line, and replacing the file only in
// ways that cannot lose the user's one secret key. Every write goes through
// a 0600 temporary file in the same folder (fsync, rename), and a file that
// does not parse is kept beside as a 0600 backup before it is replaced.

#include <string>

#include "core/identity.h"

namespace qv {

// Level and tries spent on a new identity before it is first written.
constexpr int kNewIdentityLevel = 8;
constexpr uint64_t kNewIdentityTries = 2'000'000;
// Bytes of the first line that are read; the line is one identity, ~120 bytes.
constexpr size_t kIdentityLineReadLimit = 4096;

// Reads the identity in the file's first line (a UTF-8 byte-order mark is
// skipped). When the file is missing, empty or its line does not parse, makes
// a new identity and writes it, after backing up a file that had content.
// Something other than a regular file at the path (a folder, a named pipe)
// is neither opened for long nor replaced. False when that write or backup
// fails or the path is not a regular file; out is then left alone and
// *error (when given) names the file and the system's reason.
bool load_identity_file(const std::string& path, Identity& out, std::string* error = nullptr);

// Replaces the file with the identity line, atomically and readable by its
// owner only. False, with the old file untouched and *error (when given)
// naming the system's reason, when it cannot.
bool write_identity_file(const std::string& path, const Identity& identity, std::string* error = nullptr);

}  // namespace qv
