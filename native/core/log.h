#pragma once
// The native log: one process-wide file, lines flushed as they are written.
// Callers gate on log_level() before formatting; log_write itself never filters.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

enum LogLevel : int { kLogError = 0, kLogWarn = 1, kLogInfo = 2, kLogDebug = 3, kLogTrace = 4 };

// Sets level and console output and (re)opens the file for appending; an empty
// path closes the file. A file that cannot be opened leaves the log without one.
void log_set_file(const std::string& path, int level, bool console);

int log_level();

// tag may be null ("-" is written).
void log_write(int level, const char* tag, std::string_view message);

// The full line without its line feed, for a given time stamp.
std::string log_format_line(int64_t seconds_since_epoch, int level, const char* tag, std::string_view message);

}  // namespace qv
