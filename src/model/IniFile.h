#pragma once
// INI text files (Setup.ini, User.ini): "[Section]" headers and "Key=Value" lines. Section and key names
// compare without regard to case; lines the program does not know (comments, other keys) are kept when the
// file is written back. Writing goes to a temporary file in the same folder that then replaces the old one,
// so a crash or a full disk never leaves a half-written settings file behind.
#include <cstdint>
#include <string>
#include <vector>

class TIniFile {
public:
  TIniFile() = default;
  // Reads the file when it exists; a missing or unreadable file reads as empty (every value its default).
  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return FileName_; }
  // Reads the file again, dropping unsaved changes; a missing file reads as empty. False when it is there but
  // cannot be read (see ReadSettingsFile): the content stays as it was, and a caller that means to write
  // must not, or it would replace the file with what it happens to hold.
  bool Reload();
  // Replaces the content with the given text (used by Reload and by tests).
  void SetText(const std::string& text);
  std::string Text() const;

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(const std::string& section) const;

  // A missing key, or a value that does not parse, gives the default.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  std::int64_t ReadInt64(const std::string& section, const std::string& key, std::int64_t def) const;
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  // "1"/"0" as written; any other integer counts as true when not 0; "true"/"false" are accepted too.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  double ReadFloat(const std::string& section, const std::string& key, double def) const;

  // Changes the text in memory; UpdateFile writes it.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, std::int64_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteFloat(const std::string& section, const std::string& key, double value);
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);

  // Writes the content atomically (creating the folder when needed). False with a reason in error.
  bool UpdateFile(std::string* error = nullptr) const;

private:
  struct TLine {
    bool IsValue = false;
    std::string Key;    // for value lines
    std::string Value;  // for value lines
    std::string Raw;    // comments, blank lines, lines without "="
  };
  struct TSection {
    std::string Name;  // empty for the lines before the first header
    std::vector<TLine> Lines;
  };
  const TSection* FindSection(const std::string& name) const;
  TSection* FindSection(const std::string& name);
  const TLine* FindValue(const std::string& section, const std::string& key) const;

  std::string FileName_;
  std::vector<TSection> Sections_;
};

// Writes content to fileName through a temporary file in the same folder and a rename, keeping the old
// file's permissions. The folder is created when missing. False with a reason in error.
bool WriteFileAtomically(const std::string& fileName, const std::string& content, std::string* error = nullptr);
// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& fileName, std::string& content);
// Reads a settings file: false when it is no ordinary file (a folder, a pipe), cannot be read, or is no text
// (it holds zero bytes, as a file does that a crash left unwritten).
bool ReadSettingsFile(const std::string& fileName, std::string& content);

// A settings file that is there but cannot be read is moved aside, to "<name>.unreadable" or, when an earlier
// one has that name, "<name>.unreadable-2" and so on (none is ever written over): the program then starts from
// its defaults and writes the file afresh, and whatever the old file still holds stays for the user.
struct TSettingsFileCheck {
  bool Unreadable = false;  // the file is there but cannot be read
  std::string SetAsideAs;   // where it went; empty when it could not be moved (Error says why)
  std::string Error;
};
TSettingsFileCheck SetAsideIfUnreadable(const std::string& fileName);
