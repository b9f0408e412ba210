// The rules of the probe's text description, piece by piece.
#include <gtest/gtest.h>

#include "ffbind/Handles.h"
#include "ffbind/MyUtils.h"
#include "probe/FormatInfoText.h"

namespace {

// 24000/1001 = 23.976 is rounded to 23.98, and 1/2 keeps both decimals as 0.50, while 50/2 is
// whole and loses them. 12800 is no multiple of 1000 and stays in full; 90000 becomes 90k. A zero
// numerator or denominator gives an empty text without the leading comma.
TEST(InfoText, RatesKeepTwoDecimalsOnlyWhenNeededAndThousandsAsK) {
  const struct {
    AVRational rate;
    const char* suffix;
    const char* expected;
  } cases[] = {
      {{30000, 1001}, "fps", ", 29.97 fps"},
      {{24000, 1001}, "fps", ", 23.98 fps"},
      {{25, 1}, "fps", ", 25 fps"},
      {{50, 2}, "tbr", ", 25 tbr"},
      {{2997, 100}, "tbr", ", 29.97 tbr"},
      {{12800, 1}, "tbn", ", 12800 tbn"},
      {{90000, 1}, "tbn", ", 90k tbn"},
      {{1200000, 1}, "tbn", ", 1200k tbn"},
      {{100000, 1}, "tbn", ", 100k tbn"},
      {{1, 2}, "fps", ", 0.50 fps"},
      {{0, 1}, "fps", ""},
      {{25, 0}, "tbc", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RateText(c.rate, c.suffix), c.expected) << c.rate.num << "/" << c.rate.den << " " << c.suffix;
}

TEST(InfoText, RatesFollowTheUsersDecimalSeparator) {
  const char old = DecimalSeparator();
  SetDecimalSeparator(',');
  EXPECT_EQ(RateText({30000, 1001}, "fps"), ", 29,97 fps");
  EXPECT_EQ(RateText({25, 1}, "fps"), ", 25 fps");
  // The separator outlives the test, so it is put back; the EXPECT checks do not return early, so
  // this line is reached.
  SetDecimalSeparator(old);
}

TEST(InfoText, DurationAndStartTimeTexts) {
  EXPECT_EQ(DurationLine(7384500000LL), "Duration: 02:03:04.500");  // 2 h 3 min 4.5 s
  EXPECT_EQ(DurationLine(0), "Duration: 00:00:00.000");
  EXPECT_EQ(DurationLine(360000000000LL), "Duration: 100:00:00.000");  // hours are not wrapped
  // Cut, not rounded: 999999 microseconds stay below one second.
  EXPECT_EQ(DurationLine(999999), "Duration: 00:00:00.999");
  EXPECT_EQ(DurationLine(-1), "Duration: N/A");
  EXPECT_EQ(DurationLine(AV_NOPTS_VALUE), "Duration: N/A");

  EXPECT_EQ(StartTimeText(0), "0.000000");
  EXPECT_EQ(StartTimeText(1429089), "1.429089");
  EXPECT_EQ(StartTimeText(7384500000LL), "7384.500000");
  // The whole seconds are 0 here, so the minus sign cannot come from them.
  EXPECT_EQ(StartTimeText(-23220), "-0.023220");
  EXPECT_EQ(StartTimeText(-1500000), "-1.500000");
}

TEST(InfoText, OldTagKeysAreTranslatedExactly) {
  // Three-letter ID3v2.2 keys and their four-letter successors meet in one name: TAL and TALB both
  // give album.
  const std::pair<const char*, const char*> table[] = {
      {"TALB", "album"},     {"TAL", "album"},        {"TCOM", "composer"}, {"TCON", "genre"},
      {"TCO", "genre"},      {"TCOP", "copyright"},   {"TDRL", "date"},     {"TENC", "encoder"},
      {"TEN", "encoder"},    {"TIT2", "title"},       {"TT2", "title"},     {"TLAN", "language"},
      {"TPE1", "artist"},    {"TP1", "artist"},       {"TPOS", "disc"},     {"TPUB", "publisher"},
      {"TRCK", "track"},     {"TRK", "track"},        {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
      {"TSOT", "titlesort"}, {"TYER", "year"},
  };
  for (const auto& [from, to] : table) EXPECT_EQ(TranslateTagKey(from), to) << from;
  // Exact and case-sensitive: anything else stays as it is.
  for (const char* key : {"talb", "TALB ", "TAL2", "title", "TXXX", ""}) EXPECT_EQ(TranslateTagKey(key), key);
}

struct TTagCase {
  std::vector<std::pair<const char*, const char*>> tags;
  const char* prefix;
  std::vector<std::string> expected;
};

// Keys are padded to 16 columns, so title gets 11 spaces; compatible_brands has 17 characters and
// is not cut. Continuation lines put 2 + 2 + 16 = 20 spaces before the colon with a prefix of two.
// A language tag on its own yields no header either.
TEST(InfoText, TagBlocks) {
  const TTagCase cases[] = {
      {{}, "", {}},
      {{{"language", "eng"}}, "  ", {}},  // the language is shown in the stream line already
      {{{"language", "eng"}, {"title", "Commentary"}}, "  ", {"  Metadata:", "    title           : Commentary"}},
      {{{"TALB", "An Album"}, {"TPE1", "Someone"}, {"custom", ""}},
       "",
       {"Metadata:", "  album           : An Album", "  artist          : Someone", "  custom          : "}},
      {{{"compatible_brands", "isomiso2"}}, "", {"Metadata:", "  compatible_brands: isomiso2"}},
      // A value with line breaks keeps one line per piece, each with the block's prefix.
      {{{"comment", "first\r\nsecond\nthird"}},
       "  ",
       {"  Metadata:", "    comment         : first", "                    : second", "                    : third"}},
  };
  for (const TTagCase& c : cases) {
    AVDictionary* raw = nullptr;
    for (const auto& [k, v] : c.tags) av_dict_set(&raw, k, v, 0);
    // Ownership is taken after the last av_dict_set, which may change raw. With no tags raw stays
    // null, so AppendTagBlock is also tested with a null dictionary.
    const TDictionaryPtr tags(raw);
    // The line already there shows that the block is appended and earlier lines are kept.
    std::vector<std::string> lines{"before"};
    AppendTagBlock(lines, tags.get(), c.prefix);
    std::vector<std::string> expected{"before"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(lines, expected) << (c.tags.empty() ? "no tags" : c.tags.front().first);
  }
}

}  // namespace
