// A folder of a test's own under /tmp, gone again with all it holds when the
// object goes, also when the test fails half way.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace palomet_test {

class TempFolder {
public:
  /// Makes "/tmp/<tag>-XXXXXX" with a name no other folder has; Path() is
  /// empty if that failed.
  explicit TempFolder(const std::string& tag = "palomet-test") {
    std::string pattern = "/tmp/" + tag + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) {
      Folder = pattern;
    }
  }
  ~TempFolder() {
    if (!Folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(Folder, ignored);
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return Folder; }
  /// The path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return Folder + "/" + name; }

private:
  std::string Folder;
};

} // namespace palomet_test
