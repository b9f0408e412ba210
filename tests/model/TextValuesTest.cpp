// Number texts of the model's files and option records.
#include "common/TestSupport.h"
#include "model/TextValues.h"

TEST(TextValues, NumbersReadStrictlyAndWriteShortest) {
  // Blanks around the number and a leading plus are accepted, but the whole text must be one
  // decimal integer.
  const std::pair<const char*, bool> integers[] = {{"42", true}, {" -7 ", true}, {"+3", true}, {"4x", false},
                                                   {"", false},  {"1.0", false}, {"0x10", false}};
  for (const auto& [text, ok] : integers) {
    int value = 0;
    EXPECT_EQ(ParseInteger(text, value), ok) << text;
  }
  // Exponents and "inf" are refused although the C library's strtod would read them.
  const std::pair<const char*, bool> decimals[] = {{"29.97", true}, {"-1", true}, {".5", true}, {"1e5", false},
                                                   {"inf", false},  {"1.2.3", false}, {".", false}, {"", false}};
  for (const auto& [text, ok] : decimals) {
    double value = 0;
    EXPECT_EQ(ParseDecimal(text, value), ok) << text;
  }
  EXPECT_EQ(DecimalText(29970 / 1000.0), "29.97");
  EXPECT_EQ(DecimalText(25), "25");
  EXPECT_EQ(DecimalText(96.5), "96.5");
  EXPECT_EQ(DecimalText(-1), "-1");
  // 60 * 141 / 1000 is 8.46. FixedText keeps the asked number of decimals even for 0, where
  // DecimalText drops what is not needed.
  EXPECT_EQ(FixedText(60.0 * 141 / 1000, 2), "8.46");
  EXPECT_EQ(FixedText(0, 2), "0.00");
  // Ties go to the even neighbour: 2.5 falls to 2 and 3.5 rises to 4.
  const std::pair<double, std::int64_t> rounding[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4, 2}, {2.6, 3}, {180.0, 180}};
  for (const auto& [value, rounded] : rounding) EXPECT_EQ(RoundHalfEven(value), rounded) << value;
}

TEST(TextValues, DurationText) {
  // Milliseconds are cut, not rounded: 3723004999 microseconds end in .004 despite the 999 left
  // over. Hours run on past 24, up to 100 in the last case.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "00:00:00.000"}, {90500000, "00:01:30.500"}, {3723004999LL, "01:02:03.004"}, {360000000000LL, "100:00:00.000"}};
  for (const auto& [us, text] : cases) EXPECT_EQ(FormatDuration(us), text);
}

TEST(TextValues, ClipTimeHasThreeFieldsEachRoundedByItself) {
  // Each field may have a fraction, and ties round to even in microseconds: 0.0000005 s is half a
  // microsecond and gives 0, 0.0000015 s is one and a half and gives 2.
  const std::pair<const char*, std::int64_t> valid[] = {
      {"0:1:30.5", 90500000},       {"00:00:02", 2000000},          {"1.5:0:0", 5400000000LL},
      {"0:0.5:0", 30000000},        {"0:0:0.0000005", 0},           {"0:0:0.0000015", 2},
      {"0:0:.25", 250000},          {"2562047788:0:0", 9223372036800000000LL}};
  for (const auto& [text, us] : valid) {
    std::int64_t value = -5;
    EXPECT_TRUE(ParseClipTime(text, value)) << text;
    EXPECT_EQ(value, us) << text;
  }
  // Past the largest time that fits (2562047788 hours), whole or summed, 64-bit microseconds would overflow. A
  // negative field is refused wherever it stands, also when the whole would still be positive.
  for (const char* text : {"01:00", "1:2:3:4", "a:b:c", "0:0: 1", " 0:0:1", "0::1", "", "0:0:1e2",
                           "2562047789:0:0", "99999999999999999999:0:0", "2000000000:0:9000000000000",
                           "0:-1:0", "-2:0:0", "0:0:-5", "0:-2:30", "1:-30:0", "-0.5:0:0", "0:0:-0.0000001",
                           "-0:0:1", "0:0:-99999999999999999999", "-2000000000:0:-9000000000000"}) {
    // The -5 must survive, so a refused text leaves the caller's value alone. In
    // "2000000000:0:9000000000000" each field fits by itself (7.2e18 and 9e18 microseconds), but
    // the sum passes the 64-bit limit of about 9.22e18.
    std::int64_t value = -5;
    EXPECT_FALSE(ParseClipTime(text, value)) << text;
    EXPECT_EQ(value, -5) << text;
  }
}
