/*
 * Checks small helpers that do not depend on each other: size texts, string splitting, file
 * queries, local time, number helpers, main-thread calls and a log file of limited size. Some
 * tests change process-wide settings, namely the decimal separator and TZ, and set them again
 * before they end.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "common/TestSupport.h"
#include "ffbind/LogFile.h"
#include "ffbind/MainThread.h"
#include "ffbind/MyUtils.h"

TEST(MyUtilsTest, FormatFileSize) {
  SetDecimalSeparator('.');
  // A unit is left only above 1024 of it: 1024 stays in bytes and 1025 becomes 1.00 KB. 8870000 /
  // 1048576 is 8.459, shown as 8.46.
  struct {
    std::int64_t n;
    const char* text;
  } cases[] = {{0, "0 Byte"},
               {-5, "-5 Byte"},
               {1024, "1024 Byte"},
               {1025, "1.00 KB"},
               {1048576, "1024.00 KB"},
               {1048577, "1.00 MB"},
               {8870000, "8.46 MB"},
               {1073741824, "1024.00 MB"},
               {1073741825, "1.00 GB"},
               {5LL * 1073741824 + 536870912, "5.50 GB"}};
  for (auto c : cases) EXPECT_EQ(FormatFileSize(c.n), c.text) << c.n;
  SetDecimalSeparator(',');
  EXPECT_EQ(FormatFileSize(1025), "1,00 KB") << "the user's decimal separator";
  SetDecimalSeparator('.');
}

TEST(MyUtilsTest, SplitAtSeparator) {
  // The head is what stands before the first separator. The source changes only when cut is set;
  // it then keeps the rest, or nothing if the separator is missing.
  struct {
    std::string source, separator;
    bool cut;
    std::string head, rest;
  } cases[] = {{"a=b=c", "=", false, "a", "a=b=c"}, {"a=b=c", "=", true, "a", "b=c"},
               {"abc", "=", false, "abc", "abc"},   {"abc", "=", true, "abc", ""},
               {"x<CRLF>y", "<CRLF>", true, "x", "y"}, {"=v", "=", true, "", "v"},
               {"", "=", true, "", ""}};
  for (auto c : cases) {
    // SplitAtSeparator modifies its argument, so it works on a copy.
    std::string s = c.source;
    EXPECT_EQ(SplitAtSeparator(s, c.separator, c.cut), c.head) << c.source;
    EXPECT_EQ(s, c.rest) << c.source;
  }
}

TEST(MyUtilsTest, FileSizeAndExistence) {
  const std::string dir = TempDir("utils");
  const std::string file = dir + "/five.bin";
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // size is asked.
  std::ofstream(file) << "12345";
  EXPECT_EQ(FileSizeOf(file), 5);
  EXPECT_TRUE(FileExistsW(file));
  EXPECT_EQ(FileSizeOf(dir), -1) << "a folder counts as no file";
  EXPECT_FALSE(FileExistsW(dir));
  EXPECT_EQ(FileSizeOf(dir + "/missing"), -1);
  EXPECT_FALSE(FileExistsW(""));
  const std::string wide = dir + "/ünïcödé 日本.bin";
  std::ofstream(wide) << "x";
  EXPECT_EQ(FileSizeOf(wide), 1);
}

TEST(MyUtilsTest, UnixTimeToLocalAddsTheStandardOffsetOnly) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  // 2009-07-01 12:00:00 UTC is summer time in that zone, but only the standard hour is added.
  std::tm t = UnixTimeToLocal(1246449600);
  EXPECT_EQ(t.tm_year + 1900, 2009);
  EXPECT_EQ(t.tm_mon + 1, 7);
  EXPECT_EQ(t.tm_mday, 1);
  EXPECT_EQ(t.tm_hour, 13);
  t = UnixTimeToLocal(1230768000);  // 2009-01-01 00:00 UTC
  EXPECT_EQ(t.tm_hour, 1);
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  // Makes the C library read the restored zone again.
  tzset();
}

TEST(MyUtilsTest, ClipAndFractions) {
  EXPECT_EQ(Clip(-5, 0, 10), 0);
  EXPECT_EQ(Clip(15, 0, 10), 10);
  EXPECT_EQ(Clip(7, 0, 10), 7);
  // The second number limits the terms of the fraction: with 255, 1.7777777778 becomes 16/9. A
  // negative value puts its sign on the numerator.
  struct {
    double x;
    int max, num, den;
  } cases[] = {{29.97, 100000, 2997, 100}, {25.0, 255, 25, 1}, {1.7777777778, 255, 16, 9},
               {0.5, 10, 1, 2},           {-1.5, 100, -3, 2}};
  for (auto c : cases) {
    const TRational r = RealToFraction(c.x, c.max);
    EXPECT_EQ(r.num, c.num) << c.x;
    EXPECT_EQ(r.den, c.den) << c.x;
  }
}

TEST(MyUtilsTest, WithoutDispatcherRunInMainThreadCallsAtOnce) {
  // The rest holds only without a dispatcher, so a test that installs one must remove it.
  ASSERT_EQ(MainThreadDispatcher(), nullptr);
  EXPECT_TRUE(IsMainThread());
  bool ran = false;
  std::thread([&] {
    EXPECT_FALSE(IsMainThread());
    RunInMainThread([&] { ran = true; });
    EXPECT_TRUE(ran) << "called before RunInMainThread returned";
  }).join();
  ProcessPendingMessages();  // nothing to do, must not block
}

TEST(LogFileTest, StaysBoundedByMovingTheOldPartAside) {
  const std::string dir = TempDir("logfile");
  TLogFile log(dir + "/sub/brenlow.log", 1000);
  // 100 entries of 46 or 47 characters make at least 4690 bytes, so the limit of 1000 is passed
  // several times.
  for (int i = 0; i < 100; ++i) log.Append("line " + std::to_string(i) + std::string(40, '.'));
  EXPECT_LE(FileSizeOf(dir + "/sub/brenlow.log"), 1000);
  EXPECT_LE(FileSizeOf(dir + "/sub/brenlow.log.1"), 1000);
  std::ifstream in(dir + "/sub/brenlow.log");
  std::string last, line;
  while (std::getline(in, line)) last = line;
  EXPECT_NE(last.find("line 99"), std::string::npos) << "the newest line is kept";
}
