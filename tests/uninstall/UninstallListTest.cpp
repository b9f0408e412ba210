// Reading Uninstall.txt: the header check, line ends, and what each line becomes. No file system involved.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UninstallList.h"

namespace {

using K = TEntryKind;

struct TExpected {
  K Kind;
  std::string Path;
};

// Entries matters for accepted bytes alone; for a refused case the test ends before looking at it.
struct TListCase {
  const char* Name;
  std::string Bytes;
  bool Accepted;
  std::vector<TExpected> Entries;
};

// Kept without a line end, so that each case can add its own: a line feed, a carriage return with
// it, a stray space or nothing.
const std::string Header = "Brenlow Uninstall";

// GoogleTest finds this through the argument's namespace, so it has to stay beside TListCase.
// Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const TListCase& c, std::ostream* os) { *os << c.Name; }

class UninstallListCases : public ::testing::TestWithParam<TListCase> {};

TEST_P(UninstallListCases, ReadsOrRefuses) {
  const TListCase& c = GetParam();
  const auto list = ParseUninstallList(c.Bytes);
  ASSERT_EQ(list.has_value(), c.Accepted);
  // A case that is refused as expected passes the check above and ends here; reading on would
  // dereference an empty optional.
  if (!list) return;
  EXPECT_EQ(list->Lines.front(), Header);
  // Lines keeps the header and Entries does not: three entries go with four lines.
  EXPECT_EQ(list->Lines.size(), list->Entries.size() + 1);
  // This has to stop the test on a mismatch, because the loop indexes both vectors by the expected
  // count.
  ASSERT_EQ(list->Entries.size(), c.Entries.size());
  for (std::size_t i = 0; i < c.Entries.size(); ++i) {
    EXPECT_EQ(list->Entries[i].Kind, c.Entries[i].Kind) << "entry " << i;
    EXPECT_EQ(list->Entries[i].Path, c.Entries[i].Path) << "entry " << i;
  }
}

// With a marker inside the line, "ab<DIR>/p/d" loses its first five characters, "ab<DI", and
// leaves "R>/p/d"; "abc<SDIR>/p/s" loses six and leaves "IR>/p/s". The zero byte is added through
// std::string(1, '\0') because a plain literal would be cut there, and the expected path gives its
// length, 6, for the same reason.
INSTANTIATE_TEST_SUITE_P(
    Lists, UninstallListCases,
    ::testing::Values(
        TListCase{"LineFeeds", Header + "\n/p/a\n<DIR>/p/d\n<SDIR>/p/s/t\n", true,
                  {{K::ekFile, "/p/a"}, {K::ekDir, "/p/d"}, {K::ekSubDirs, "/p/s/t"}}},
        TListCase{"CarriageReturnLineFeeds", Header + "\r\n/p/a\r\n<DIR>/p/d\r\n", true,
                  {{K::ekFile, "/p/a"}, {K::ekDir, "/p/d"}}},
        TListCase{"NoLineEndAtTheEnd", Header + "\n/p/a", true, {{K::ekFile, "/p/a"}}},
        TListCase{"OnlyTheHeader", Header + "\r\n", true, {}},
        TListCase{"OnlyTheHeaderWithoutLineEnd", Header, true, {}},
        TListCase{"TrailingSpaceInTheHeader", Header + " \n/p/a\n", false, {}},
        TListCase{"HeaderInOtherCase", "brenlow uninstall\n/p/a\n", false, {}},
        TListCase{"ByteOrderMarkBeforeTheHeader", "\xEF\xBB\xBF" + Header + "\n", false, {}},
        TListCase{"EmptyLineFirst", "\n" + Header + "\n", false, {}},
        TListCase{"NoBytes", "", false, {}},
        TListCase{"AnotherProductsList", "Other Uninstall\n/p/a\n", false, {}},
        // A marker anywhere makes a folder entry; the line's first 5 or 6 characters go, whatever they are.
        TListCase{"MarkerInsideTheLine", Header + "\nab<DIR>/p/d\nabc<SDIR>/p/s\n", true,
                  {{K::ekDir, "R>/p/d"}, {K::ekSubDirs, "IR>/p/s"}}},
        TListCase{"SubDirsMarkerBeforeDirMarker", Header + "\n<SDIR>/p/<DIR>x\n", true, {{K::ekSubDirs, "/p/<DIR>x"}}},
        TListCase{"MarkerAlone", Header + "\n<DIR>\n<SDIR>\n", true, {{K::ekDir, ""}, {K::ekSubDirs, ""}}},
        TListCase{"BlankLineIsAnEmptyFileEntry", Header + "\n\n/p/a\n", true, {{K::ekFile, ""}, {K::ekFile, "/p/a"}}},
        TListCase{"BytesAreKeptAsTheyAre", Header + "\n/p/\xE9t\xE9\x01.txt\n/p/a" + std::string(1, '\0') + "b\n", true,
                  {{K::ekFile, "/p/\xE9t\xE9\x01.txt"}, {K::ekFile, std::string("/p/a\0b", 6)}}}),
    [](const ::testing::TestParamInfo<TListCase>& info) { return std::string(info.param.Name); });

}  // namespace
