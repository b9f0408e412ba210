#pragma once
// Support of the uninstaller's tests: files and links in a test's own folder, and the application object.
#include <string>

// Writes a file (and its folders); mode 0 keeps the default permissions.
void WriteTestFile(const std::string& path, const std::string& content = "x", unsigned mode = 0);
void MakeLink(const std::string& target, const std::string& link);
// Whether something (a file, a folder or a link, even a dangling one) is at path.
bool PathExists(const std::string& path);
