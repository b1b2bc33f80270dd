#pragma once
// A small file system of its own (tmpfs) on a fresh folder, for the two
// failures that permission bits cannot give to root: a full disk and a
// read-only folder. Mounting needs privileges (CI runs as root); where it is
// refused, ready() is false and refusal() says why, for the test to skip.

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace qv::test {

class ScratchMount {
 public:
  enum class Kind {
    full,      // writable, but every byte already taken by a filler file
    read_only  // empty and mounted read-only
  };
  explicit ScratchMount(Kind kind);
  ~ScratchMount();
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool ready() const { return mounted_ && refusal_.empty(); }
  const std::string& refusal() const { return refusal_; }
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TempDir folder_;
  bool mounted_ = false;
  std::string refusal_;
};

}  // namespace qv::test
