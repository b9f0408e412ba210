#pragma once
// The folders a run writes into (the output folder, the temporary folder of merged items). A run makes a missing
// one, with its missing parents, before it starts; the desktop program and the command line share this, and
// with it the reasons they give when a folder cannot be used.
#include <string>

// Makes folder and every missing parent of it. True when the folder is there afterwards (made now or already
// there); false with the reason in reason: "cannot create /a/b: Permission denied", "/a/b is not a folder".
bool MakeFolder(const std::string& folder, std::string& reason);

// Why files cannot be written into folder, as far as the folder itself tells: "the folder /a does not exist",
// "/a is not a folder", "the folder /a cannot be written"; empty when none of these holds.
std::string FolderProblem(const std::string& folder);
