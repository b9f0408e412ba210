// The update file: its version line, its message with or without a link, its download list, and the checks that
// keep every download inside the program folder.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "upgrade/UpdateFile.h"

TEST(UpdateFile, TheFirstLineIsTheVersionOrZero) {
  const struct {
    const char* Line;
    double Version;
  } cases[] = {
      {"2.0", 2.0},    {"2.01", 2.01},  {"3", 3.0},      {" 2.5\t", 2.5}, {"25e-1", 2.5}, {"+2.1", 2.1},
      {"-1", -1.0},    {".5", 0.5},     {"2.0abc", 0},   {"", 0},         {"v2.1", 0},    {"2,1", 0},
      {"2.01\r", 0},   {"inf", 0},      {"nan", 0},      {"0x10", 0},     {"1e", 0},      {"1e999", 0},
      {".", 0},        {"2..1", 0},     {"\x89PNG", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_DOUBLE_EQ(ParseUpdateFile(std::string(c.Line) + "\nmessage\n<download>\n").Version, c.Version);
  }
  // A file of one line is only a version.
  const TUpdateFile only = ParseUpdateFile("2.5");
  EXPECT_DOUBLE_EQ(only.Version, 2.5);
  EXPECT_FALSE(only.HasDownload);
}

TEST(UpdateFile, TheMessageRunsToTheDownloadMarkerAndTheLinkIsCutOut) {
  const TUpdateFile plain =
      ParseUpdateFile("2.1\nBrenlow 2.1 is out.\nGet it now?\n<download>\nhttp://h/a\n12345678\n");
  EXPECT_TRUE(plain.HasDownload);
  EXPECT_FALSE(plain.HasLink);
  EXPECT_EQ(plain.Message, "Brenlow 2.1 is out.\nGet it now?\n");
  ASSERT_EQ(plain.Entries.size(), 1u);
  EXPECT_EQ(plain.Entries[0].Address, "http://h/a");
  EXPECT_EQ(plain.Entries[0].TargetLine, "12345678");

  // The address ends before the character that ends its line; that character stays with the message. A list
  // after a link is not read.
  const TUpdateFile link =
      ParseUpdateFile("2.1\nA new version!\n<link>https://brenlow.test/new\n<download>\nhttp://h/a\n12345678\n");
  EXPECT_TRUE(link.HasLink);
  EXPECT_EQ(link.Link, "https://brenlow.test/new");
  EXPECT_EQ(link.Message, "A new version!\n\n");
  EXPECT_TRUE(link.Entries.empty());

  // Without the download marker there is nothing to offer, with or without a link.
  for (const char* text : {"2.1\nA new version!\n<link>https://brenlow.test/new\n", "2.1\nJust news\n"}) {
    const TUpdateFile none = ParseUpdateFile(text);
    EXPECT_FALSE(none.HasDownload) << text;
    EXPECT_FALSE(none.HasLink) << text;
  }
  // Markers at the very edges.
  const TUpdateFile bare = ParseUpdateFile("2.1\n<link><download>");
  EXPECT_TRUE(bare.HasLink);
  EXPECT_EQ(bare.Link, "");
  const TUpdateFile first = ParseUpdateFile("2.1\n<download>");
  EXPECT_TRUE(first.HasDownload);
  EXPECT_EQ(first.Message, "");
  EXPECT_TRUE(first.Entries.empty());
}

TEST(UpdateFile, TheListEndsAtItsEndMarkerOrAtTheEndOfTheText) {
  const std::string head = "2.1\nNew\n<download>\n";
  const struct {
    std::string List;
    std::vector<std::string> Addresses;
    bool LastHasTarget;
  } cases[] = {
      {"http://h/a\n12345678\\\nhttp://h/b\n12345678\\data\\\n<end>\nhttp://h/ignored\nx\n",
       {"http://h/a", "http://h/b"},
       true},
      {"http://h/a\n12345678\\\nhttp://h/b\n12345678\\data\\", {"http://h/a", "http://h/b"}, true},
      {"http://h/a\n12345678\\\nhttp://h/b\n12345678\\data\\\n", {"http://h/a", "http://h/b"}, true},
      {"http://h/a\n12345678\\\nhttp://h/b\n", {"http://h/a", "http://h/b"}, false},   // the text ends first
      {"http://h/a\n<end>\n", {"http://h/a"}, false},                                   // the end comes first
      {"<end>\n", {}, true},
      {"", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.List);
    const TUpdateFile file = ParseUpdateFile(head + c.List);
    std::vector<std::string> addresses;
    for (const TUpdateListEntry& e : file.Entries) addresses.push_back(e.Address);
    EXPECT_EQ(addresses, c.Addresses);
    if (!file.Entries.empty()) {
      EXPECT_EQ(file.Entries.back().HasTargetLine, c.LastHasTarget);
    }
  }
}

TEST(UpdateFile, DownloadsArePlannedInsideTheProgramFolderOnly) {
  const struct {
    const char* Address;
    const char* TargetLine;
    const char* Path;  // nullptr: refused
  } cases[] = {
      {"http://h/brenlow", "{app}   \\", "brenlow"},
      {"https://h/dl/format.dat", "{app}   \\data\\", "data/format.dat"},
      {"HTTPS://h/format.dat", "12345678data", "data/format.dat"},           // no separators around it
      {"http://h/negate.so", "12345678/hooks/./x/", "hooks/x/negate.so"},    // "/" separates too, "." is nothing
      {"http://h/a", "1234", "a"},                                           // shorter than the ignored part
      {"http://h/a", "12345678\\\\etc\\", nullptr},                          // absolute after one separator
      {"http://h/a", "12345678/etc", "etc/a"},                               // one leading separator goes
      {"http://h/a", "12345678//etc/", nullptr},
      {"http://h/a", "12345678..\\", nullptr},
      {"http://h/a", "12345678data\\..\\..\\", nullptr},
      {"http://h/a", "12345678C:\\Windows\\", nullptr},
      {"http://h/a", "12345678da\tta", nullptr},
      {"http://h/a\r", "12345678", nullptr},                                 // CR LF lines keep their CR
      {"http://h/a", "12345678data\r", nullptr},
      {"ftp://h/a", "12345678", nullptr},
      {"file:///etc/passwd", "12345678", nullptr},
      {"http://h/", "12345678", nullptr},
      {"http://h", "12345678", nullptr},
      {"http://h/..", "12345678", nullptr},
      {"http://h/a b", "12345678", nullptr},
      {"http://h/Update.dat", "12345678", nullptr},                          // the update's own places
      {"http://h/x", "12345678UpdateFiles\\", nullptr},
      {"http://h/Update.manifest", "12345678", nullptr},                     // where the manifest waits
      {"http://h/Update.manifest.sig", "12345678", nullptr},
      {"http://h/Update.manifest", "12345678data", "data/Update.manifest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Address) + " | " + c.TargetLine);
    std::vector<TDownloadItem> items;
    std::string reason;
    const bool planned = PlanDownloads({{c.Address, c.TargetLine, true}}, false, items, &reason);
    EXPECT_EQ(planned, c.Path != nullptr) << reason;
    if (c.Path && planned) {
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0].RelativePath, c.Path);
      EXPECT_EQ(items[0].SignatureAddress, std::string(c.Address) + ".sig");
    }
    if (!planned) {
      EXPECT_TRUE(items.empty());
      EXPECT_FALSE(reason.empty());
    }
  }
}

TEST(UpdateFile, AListIsPlannedWholeOrNotAtAll) {
  std::vector<TDownloadItem> items;
  std::string reason;
  const TUpdateListEntry good{"http://h/a", "12345678", true};
  ASSERT_TRUE(PlanDownloads({good, {"http://h/b", "12345678data", true}}, false, items, &reason)) << reason;
  EXPECT_EQ(items.size(), 2u);
  // One bad entry refuses the list, whichever place it has.
  EXPECT_FALSE(PlanDownloads({good, {"http://h/b", "12345678..", true}}, false, items, &reason));
  EXPECT_TRUE(items.empty());
  EXPECT_FALSE(PlanDownloads({good, {"http://h/b", "", false}}, false, items, &reason));  // no target line
  EXPECT_FALSE(PlanDownloads({}, false, items, &reason));                                 // nothing listed
  // The same file twice.
  EXPECT_FALSE(PlanDownloads({good, {"http://other/a", "12345678", true}}, false, items, &reason));
  // A file and another's signature would share one place.
  EXPECT_FALSE(PlanDownloads({good, {"http://h/a.sig", "12345678", true}}, false, items, &reason));
  EXPECT_NE(reason.find("a.sig"), std::string::npos) << reason;

  // An update file that came over https takes https downloads only: one plain address refuses the list.
  const TUpdateListEntry secure{"https://h/c", "12345678", true};
  ASSERT_TRUE(PlanDownloads({secure, {"HTTPS://h/d", "12345678", true}}, true, items, &reason)) << reason;
  EXPECT_EQ(items.size(), 2u);
  EXPECT_FALSE(PlanDownloads({secure, good}, true, items, &reason));
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(reason, "the update file came over https, but http://h/a is a plain http address");
}
