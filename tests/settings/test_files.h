// Files and folders as the settings tests lay them out and read them back;
// no window needed.
#pragma once

#include <string>
#include <vector>

namespace palomet_settings_test {

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
/// Names in a folder, "." and ".." left out.
std::vector<std::string> FolderEntries(const std::string& folder);

} // namespace palomet_settings_test
