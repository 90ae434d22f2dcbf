/*
 * Small helpers that read, write and list files byte for byte, so tests can compare exact
 * contents.
 */
#include "test_files.h"

#include <fstream>
#include <sstream>

#include <dirent.h>
#include <gtest/gtest.h>

namespace palomet_settings_test {

// A file that can't be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Closing flushes the buffer, so a late write error still shows in the check below.
  file.close();
  EXPECT_TRUE(file.good()) << "could not write " << path;
}

// Names come in readdir's order, unsorted; an unreadable folder gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    closedir(dir);
  }
  return names;
}

} // namespace palomet_settings_test
