#include "model/IniFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/TextValues.h"

namespace fs = std::filesystem;

bool ReadWholeFile(const std::string& fileName, std::string& content) {
  std::error_code ec;
  if (fileName.empty() || fs::is_directory(fileName, ec)) return false;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  content = buffer.str();
  return true;
}

bool ReadSettingsFile(const std::string& fileName, std::string& content) {
  std::error_code ec;
  if (!fs::is_regular_file(fileName, ec)) return false;  // a pipe would hold the program up for ever
  std::string text;
  if (!ReadWholeFile(fileName, text) || text.find('\0') != std::string::npos) return false;
  content = std::move(text);
  return true;
}

TSettingsFileCheck SetAsideIfUnreadable(const std::string& fileName) {
  TSettingsFileCheck check;
  std::error_code ec;
  const auto status = fs::symlink_status(fileName, ec);
  if (ec || !fs::exists(status)) return check;  // not there: the defaults, and a new file at the first write
  std::string ignored;
  if (ReadSettingsFile(fileName, ignored)) return check;
  check.Unreadable = true;
  for (int n = 1; n < 1000; ++n) {
    std::string aside = fileName + ".unreadable";
    if (n > 1) aside.append("-").append(std::to_string(n));
    // Never over an earlier one: the rename itself refuses a name that is taken.
    if (::renameat2(AT_FDCWD, fileName.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      check.SetAsideAs = aside;
      return check;
    }
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without that kind of rename: look first (nobody else writes these names).
      if (fs::exists(fs::symlink_status(aside, ec))) continue;
      if (::rename(fileName.c_str(), aside.c_str()) == 0) {
        check.SetAsideAs = aside;
        return check;
      }
    }
    check.Error = std::strerror(errno);
    return check;
  }
  check.Error = "too many files set aside already";
  return check;
}

bool WriteFileAtomically(const std::string& fileName, const std::string& content, std::string* error) {
  auto fail = [&](const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return false;
  };
  const fs::path target(fileName);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("cannot create the folder " + folder.string(), ec.value());

  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  std::string pattern = (folder / hidden).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return fail("cannot write into " + folder.string(), errno);
  // Keep the permissions of the file being replaced; a new file gets the usual 0644 (less the umask).
  struct stat old {};
  if (::stat(fileName.c_str(), &old) == 0) {
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      ::unlink(pattern.c_str());
      return fail("cannot write " + fileName, code);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int code = errno;
    ::unlink(pattern.c_str());
    return fail("cannot write " + fileName, code);
  }
  if (::rename(pattern.c_str(), fileName.c_str()) != 0) {
    const int code = errno;
    ::unlink(pattern.c_str());
    return fail("cannot replace " + fileName, code);
  }
  return true;
}

TIniFile::TIniFile(std::string fileName) : FileName_(std::move(fileName)) { Reload(); }

bool TIniFile::Reload() {
  std::string text;
  std::error_code ec;
  const bool missing = FileName_.empty() || !fs::exists(fs::symlink_status(FileName_, ec));
  if (!missing && !ReadSettingsFile(FileName_, text)) return false;
  SetText(text);
  return true;
}

void TIniFile::SetText(const std::string& text) {
  Sections_.clear();
  Sections_.push_back(TSection{});
  std::string_view rest(text);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);  // a byte-order mark left by an editor
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("\r\n");
    std::string_view line = rest.substr(0, end);
    if (end == std::string_view::npos) {
      rest = {};
    } else {
      rest.remove_prefix(end + (rest.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    const std::string_view trimmed = TrimText(line);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.find(']') != std::string_view::npos) {
      const std::size_t close = trimmed.find(']');
      Sections_.push_back(TSection{std::string(TrimText(trimmed.substr(1, close - 1))), {}});
      continue;
    }
    TLine entry;
    const std::size_t eq = trimmed.find('=');
    if (!trimmed.empty() && trimmed.front() != ';' && trimmed.front() != '#' && eq != std::string_view::npos &&
        eq > 0) {
      entry.IsValue = true;
      entry.Key = std::string(TrimText(trimmed.substr(0, eq)));
      entry.Value = std::string(TrimText(trimmed.substr(eq + 1)));
    } else {
      entry.Raw = std::string(line);
    }
    Sections_.back().Lines.push_back(std::move(entry));
  }
}

std::string TIniFile::Text() const {
  std::string out;
  bool afterSection = false;  // one blank line goes between two sections, none after the opening comments
  for (std::size_t k = 0; k < Sections_.size(); ++k) {
    const TSection& s = Sections_[k];
    // The lines before the first header have no header of their own; every other section's is written, "[]"
    // too: the keys below an empty header must not join the section above it when the file is read again.
    const bool opening = k == 0 && s.Name.empty();
    if (opening && s.Lines.empty()) continue;
    if (!opening) {
      if (afterSection) out += "\n";
      out += "[" + s.Name + "]\n";
      afterSection = true;
    }
    // Trailing blank lines of a section are dropped: one blank line separates the sections.
    std::size_t last = s.Lines.size();
    while (last > 0 && !s.Lines[last - 1].IsValue && TrimText(s.Lines[last - 1].Raw).empty()) --last;
    for (std::size_t i = 0; i < last; ++i) {
      const TLine& l = s.Lines[i];
      out += l.IsValue ? l.Key + "=" + l.Value : l.Raw;
      out += "\n";
    }
  }
  // Reading drops one byte-order mark at the start: when the content itself starts with those bytes (a file
  // that had two, a key that begins with them), one more goes in front so that they read back as they were.
  if (out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.insert(0, "\xEF\xBB\xBF");
  return out;
}

const TIniFile::TSection* TIniFile::FindSection(const std::string& name) const {
  for (const TSection& s : Sections_)
    if (!s.Name.empty() && SameText(s.Name, name)) return &s;
  return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(const std::string& name) {
  return const_cast<TSection*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

const TIniFile::TLine* TIniFile::FindValue(const std::string& section, const std::string& key) const {
  const TSection* s = FindSection(section);
  if (!s) return nullptr;
  for (const TLine& l : s->Lines)
    if (l.IsValue && SameText(l.Key, key)) return &l;  // the first of duplicated keys counts
  return nullptr;
}

bool TIniFile::SectionExists(const std::string& section) const { return FindSection(section) != nullptr; }
bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FindValue(section, key) != nullptr;
}

std::vector<std::string> TIniFile::SectionNames() const {
  std::vector<std::string> names;
  for (const TSection& s : Sections_)
    if (!s.Name.empty()) names.push_back(s.Name);
  return names;
}

std::vector<std::string> TIniFile::KeyNames(const std::string& section) const {
  std::vector<std::string> names;
  if (const TSection* s = FindSection(section))
    for (const TLine& l : s->Lines)
      if (l.IsValue) names.push_back(l.Key);
  return names;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  const TLine* l = FindValue(section, key);
  return l ? l->Value : def;
}

std::int64_t TIniFile::ReadInt64(const std::string& section, const std::string& key, std::int64_t def) const {
  const TLine* l = FindValue(section, key);
  std::int64_t value = def;
  return l && ParseInteger(l->Value, value) ? value : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  const TLine* l = FindValue(section, key);
  int value = def;
  return l && ParseInteger(l->Value, value) ? value : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  const TLine* l = FindValue(section, key);
  if (!l) return def;
  std::int64_t value = 0;
  if (ParseInteger(l->Value, value)) return value != 0;
  if (SameText(l->Value, "true")) return true;
  if (SameText(l->Value, "false")) return false;
  return def;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  const TLine* l = FindValue(section, key);
  double value = def;
  return l && ParseDecimal(l->Value, value) ? value : def;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // A value is one line: line breaks inside it would split it into stray lines.
  std::string clean = value;
  for (char& c : clean)
    if (c == '\r' || c == '\n') c = ' ';
  clean = std::string(TrimText(clean));
  TSection* s = FindSection(section);
  if (!s) {
    Sections_.push_back(TSection{section, {}});
    s = &Sections_.back();
  }
  for (TLine& l : s->Lines) {
    if (l.IsValue && SameText(l.Key, key)) {
      l.Value = clean;
      return;
    }
  }
  // New keys go after the last value of the section, before any trailing blank lines or comments.
  auto at = s->Lines.end();
  while (at != s->Lines.begin() && !(at - 1)->IsValue) --at;
  if (at == s->Lines.begin()) at = s->Lines.end();
  TLine entry;
  entry.IsValue = true;
  entry.Key = key;
  entry.Value = clean;
  s->Lines.insert(at, std::move(entry));
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, std::int64_t value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  WriteString(section, key, DecimalText(value));
}

void TIniFile::EraseSection(const std::string& section) {
  for (auto it = Sections_.begin(); it != Sections_.end();) {
    if (!it->Name.empty() && SameText(it->Name, section))
      it = Sections_.erase(it);
    else
      ++it;
  }
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  if (TSection* s = FindSection(section)) {
    for (auto it = s->Lines.begin(); it != s->Lines.end();) {
      if (it->IsValue && SameText(it->Key, key))
        it = s->Lines.erase(it);
      else
        ++it;
    }
  }
}

bool TIniFile::UpdateFile(std::string* error) const {
  if (FileName_.empty()) {
    if (error) *error = "no file name";
    return false;
  }
  return WriteFileAtomically(FileName_, Text(), error);
}
