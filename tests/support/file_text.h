#pragma once
// A whole file's bytes, as the tests read back what the code wrote.

#include <filesystem>
#include <string>

namespace qv::test {

// Empty when the file cannot be opened.
std::string ReadFileText(const std::filesystem::path& path);

}  // namespace qv::test
