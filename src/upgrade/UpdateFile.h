#pragma once
// The update file the update check fetches: plain 8-bit text, lines ending with a line feed (a carriage return
// before it stays part of the line).
//
//   2.01                                  the newest version, a decimal number ("0" when it is not one)
//   Brenlow 2.01 is out ...               the message, up to "<download>"; it may hold "<link>" + a web address,
//   <link>https://example.org/new         which runs to the last character before "<download>" (the line feed)
//   <download>
//   https://example.org/brenlow           without a link: pairs of lines, a download address (its file name is
//   {app}   \                             what follows the last "/") and a target line whose first 8 characters
//   https://example.org/format.dat        are ignored and whose rest names a folder relative to the program
//   {app}   \data\                        folder; the list ends at a line "<end>" or at the end of the text
//   <end>
//
// Reading touches nothing but the bytes and never fails: any byte sequence gives a result. Whether the listed
// downloads may be made (addresses, targets inside the program folder) is a second step, PlanDownloads.
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view DownloadMarker = "<download>";
inline constexpr std::string_view LinkMarker = "<link>";
inline constexpr std::string_view EndMarker = "<end>";

// Number of leading characters of a target line that are not part of its folder.
inline constexpr std::size_t TargetLinePrefixLength = 8;

struct TUpdateListEntry {
  std::string Address;     // the download address line, as it stands
  std::string TargetLine;  // the line after it; empty when the text ended first
  bool HasTargetLine = false;
};

struct TUpdateFile {
  double Version = 0;         // the first line as a decimal number, 0 when it is not one
  bool HasDownload = false;   // "<download>" follows the first line
  std::string Message;        // the text before "<download>", with the link cut out
  bool HasLink = false;       // "<link>" stands in the message
  std::string Link;           // the web address after "<link>"
  std::vector<TUpdateListEntry> Entries;  // the download list (read only without a link)
};

// A decimal number ("2", "2.01", "-1.5", "25e-1"; blanks around it allowed); fallback when the text is anything
// else ("2.0abc", "", "2.01\r", "inf").
double ParseDecimal(std::string_view text, double fallback);

TUpdateFile ParseUpdateFile(std::string_view text);

// One download the update window makes: checked, with the place of the file relative to the program folder.
struct TDownloadItem {
  std::string Address;           // the file's address (http or https)
  std::string SignatureAddress;  // where its signature is: Address + ".sig"
  std::string FileName;          // the part of the address after the last "/"
  std::string RelativePath;      // folder + file name below the program folder, "/"-separated ("data/format.dat")
};

// The relative folder a target line names ("" for the program folder itself, else ending with "/"): the line
// without its first 8 characters and without one leading separator ("\" and "/" both separate). False with a
// reason when the folder would not lie inside the program folder: an absolute path, a drive ("C:"), a ".."
// component, or control characters.
bool TargetFolderOf(std::string_view targetLine, std::string& folder, std::string* reason = nullptr);

// Checks the list of an update file and plans its downloads. False with a reason, and nothing planned, when the
// list is empty, an entry lacks its target line, an address is not an http or https address (only https with
// httpsOnly: an update file that came over https lists no plain downloads) or names no file, a target lies
// outside the program folder or in the places the update itself uses (IsUpdatePlace), or two entries name the
// same file.
bool PlanDownloads(const std::vector<TUpdateListEntry>& entries, bool httpsOnly, std::vector<TDownloadItem>& items,
                   std::string* reason = nullptr);
