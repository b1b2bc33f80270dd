#pragma once
// The real update file operations with a hook that can make any one of them
// fail, and a log of what was asked, for tests of a half-done swap.

#include <functional>
#include <string>
#include <vector>

#include "app/Services/Update/UpdateFileOps.h"

namespace qv::test {

class ScriptedFileOps : public Quorvelle::App::Services::UpdateFileOps {
 public:
  // Answers true for an operation ("write", "remove", "link", "rename") that
  // must fail; it is then not carried out.
  std::function<bool(const std::string& op, const std::string& from, const std::string& to)> fails;
  std::vector<std::string> log;

  bool WriteFile(const std::string& path, const QByteArray& bytes, mode_t mode) override {
    return Run("write", path, {}) && UpdateFileOps::WriteFile(path, bytes, mode);
  }
  bool Remove(const std::string& path) override { return Run("remove", path, {}) && UpdateFileOps::Remove(path); }
  bool Link(const std::string& existing, const std::string& newName) override {
    return Run("link", existing, newName) && UpdateFileOps::Link(existing, newName);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return Run("rename", from, to) && UpdateFileOps::Rename(from, to);
  }

 private:
  bool Run(const std::string& op, const std::string& from, const std::string& to) {
    log.push_back(op + " " + Leaf(from) + (to.empty() ? "" : " " + Leaf(to)));
    return !(fails && fails(op, from, to));
  }

  static std::string Leaf(const std::string& path) { return path.substr(path.rfind('/') + 1); }
};

}  // namespace qv::test
