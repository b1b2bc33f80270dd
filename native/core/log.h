#pragma once
// The native log: one process-wide file, lines flushed as they are written.
// Callers gate on log_level() before formatting; log_write itself never filters.
// What a server can make the client write is bounded: a line equal to the one
// before is counted instead of written, and a file that reaches its size
// limit is moved aside (one previous file is kept) and a new one begun.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// A normal session writes a few lines; a megabyte holds thousands of them and
// still opens at once in any editor, so the two files never take more than
// about 2 MiB of the user's disk.
constexpr int64_t kLogFileMaxBytes = 1024 * 1024;
// Appended to the path for the one previous file kept.
constexpr const char* kLogPreviousSuffix = ".1";
// While one line keeps repeating, its count is written at least this often.
constexpr int64_t kLogRepeatReportSeconds = 60;

enum LogLevel : int { kLogError = 0, kLogWarn = 1, kLogInfo = 2, kLogDebug = 3, kLogTrace = 4 };

// Sets level and console output and (re)opens the file for appending; an empty
// path closes the file. A file that cannot be opened leaves the log without one.
void log_set_file(const std::string& path, int level, bool console);

int log_level();

// tag may be null ("-" is written). A line equal in level, tag and message to
// the last one is not written; "last message repeated N times" follows when
// another line comes, the file changes, or a minute of repeats has passed.
void log_write(int level, const char* tag, std::string_view message);

// The full line without its line feed, for a given time stamp.
std::string log_format_line(int64_t seconds_since_epoch, int level, const char* tag, std::string_view message);

}  // namespace qv
