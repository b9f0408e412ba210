// The parts of the old-film effect: scratch lines, dust, the clip reading, the bilinear resize and the multiply.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "EffectTestImages.h"
#include "common/TestSupport.h"
#include "effects/EffectRandom.h"
#include "effects/OldFilm.h"
#include "effects/OldFilmClipReader.h"

namespace {

TEST(ScratchLines, NewLinesAreBlackWithRandomPlaceSpeedAndLife) {
  TEffectRandom random(1);
  std::set<double> speeds;
  std::set<int> lives, thicknesses;
  int lowestX = 1000, highestX = -1;
  for (int i = 0; i < 3000; ++i) {
    const TOLDLine line(random, 50);
    EXPECT_FALSE(line.Dead);
    EXPECT_EQ(line.Color.Red + line.Color.Green + line.Color.Blue, 0);
    lowestX = std::min(lowestX, static_cast<int>(line.X));
    highestX = std::max(highestX, static_cast<int>(line.X));
    speeds.insert(std::round(line.Speed * 10) / 10);
    lives.insert(line.Life);
    thicknesses.insert(line.Thickness);
  }
  EXPECT_EQ(lowestX, 0);
  EXPECT_EQ(highestX, 49);
  EXPECT_EQ(speeds, (std::set<double>{-1.0, -0.8, -0.6, -0.4, -0.2, 0.0, 0.2, 0.4, 0.6, 0.8}));
  EXPECT_EQ(*lives.begin(), 10);
  EXPECT_EQ(*lives.rbegin(), 99);
  EXPECT_EQ(lives.size(), 90u);
  EXPECT_EQ(thicknesses, (std::set<int>{1, 2, 3}));
}

TEST(ScratchLines, CountFollowsTheOldFilmLevel) {
  TEffectRandom random(2);
  TScratchLines lines;
  const int cases[][2] = {{30, 7}, {4, 1}, {5, 2}, {0, 1}, {29, 6}};
  for (const auto& c : cases) {
    RebuildScratchLines(lines, c[0], 640, random);
    EXPECT_EQ(static_cast<int>(lines.size()), c[1]) << "level " << c[0];
    EXPECT_EQ(ScratchLineCountFor(c[0]), c[1]);
    for (const auto& line : lines) EXPECT_LT(line->X, 640);
  }
}

TEST(ScratchLines, DrawAColumnMoveOnAndDie) {
  TEffectRandom random(3);
  TOLDLine line(random, 6);
  line.X = 2.5;  // halves round to the even column
  line.Speed = 1.0;
  line.Life = 2;
  TBitmap24 image(6, 3);
  image.Fill(200, 150, 100);
  line.Draw(image);
  EXPECT_EQ(line.X, 3.5);
  EXPECT_EQ(line.Life, 1);
  EXPECT_FALSE(line.Dead);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(PixelAt(image, 2, y), (TPx{0, 0, 0}));
    EXPECT_EQ(PixelAt(image, 3, y), (TPx{200, 150, 100}));
  }
  line.Draw(image);  // 3.5 rounds to 4
  EXPECT_EQ(PixelAt(image, 4, 1), (TPx{0, 0, 0}));
  EXPECT_EQ(PixelAt(image, 3, 1), (TPx{200, 150, 100}));
  EXPECT_TRUE(line.Dead);

  // Columns outside the picture draw nothing.
  TBitmap24 clean(6, 3);
  clean.Fill(9, 9, 9);
  const TBitmap24 before = clean;
  for (double x : {-0.6, 6.0, 5.5, -3.0}) {
    line.X = x;
    line.Draw(clean);
  }
  EXPECT_EQ(clean, before);
}

TEST(ScratchLines, ADeadLineIsReplacedAndItsSuccessorWaitsAFrame) {
  TEffectRandom random(4);
  TScratchLines lines;
  RebuildScratchLines(lines, 10, 20, random);  // three lines
  ASSERT_EQ(lines.size(), 3u);
  for (auto& line : lines) line->Life = 50;
  lines[0]->Life = 1;
  const TOLDLine* second = lines[1].get();
  const TOLDLine* third = lines[2].get();
  TBitmap24 image(20, 2);
  DrawScratchLines(lines, image, random);
  ASSERT_EQ(lines.size(), 3u);
  // The first died and was freed; the second moved into its place and was skipped, the third was drawn, and the
  // new line at the end was visited in the third place.
  EXPECT_EQ(lines[0].get(), second);
  EXPECT_EQ(second->Life, 50);
  EXPECT_EQ(lines[1].get(), third);
  EXPECT_EQ(third->Life, 49);
  EXPECT_FALSE(lines[2]->Dead);
  EXPECT_LT(lines[2]->Life, 100);
  EXPECT_GE(lines[2]->Life, 9);
}

TEST(Dust, RestoresRandomBytesOfTheFirstThreeWHBytes) {
  // One pixel wide: rows are padded from 3 to 4 bytes, so the byte positions 0..3WH-1 end a quarter before the
  // end of the memory, and the top rows never get dust.
  TEffectRandom random(5);
  TBitmap24 original(1, 400), image(1, 400);
  std::fill(original.Bits(), original.Bits() + original.ByteSize(), 255);
  ScatterDust(image, original, random);
  int restored = 0;
  for (std::size_t k = 0; k < image.ByteSize(); ++k) {
    if (k >= 1200) {
      ASSERT_EQ(image.Bits()[k], 0) << "byte " << k;
    }
    restored += image.Bits()[k] == 255;
  }
  // W x H draws over 3WH places leave about 1 - e^(-1/3) = 28 % of them hit.
  EXPECT_NEAR(restored / 1200.0, 0.2835, 0.05);
}

TEST(BilinearResize, WeighsNeighboursInFixedPoint) {
  // Across: ax = 65536 / 4; the weights of the right neighbour are 0, 1/4, 1/2, 3/4 (rounded down).
  TBitmap24 row = GreyImage({{0, 255}});
  TBitmap24 wide(4, 1);
  ResizeBilinear(row, wide);
  EXPECT_EQ(ChannelOf(wide, 0), (TGreyRows{{0, 63, 127, 191}}));
  // Up: ay = 65536 / 2; the second row takes (32769 x 200) >> 16 = 100 from the row above.
  TBitmap24 column = GreyImage({{0}, {200}});
  TBitmap24 tall(1, 2);
  ResizeBilinear(column, tall);
  EXPECT_EQ(ChannelOf(tall, 2), (TGreyRows{{0}, {100}}));
  // A flat picture stays flat at any size, white included (the weights add up to 65537).
  TBitmap24 flat(7, 5), big(33, 21);
  flat.Fill(255, 128, 3);
  ResizeBilinear(flat, big);
  for (const auto& r : PixelsOf(big))
    for (const TPx& p : r) ASSERT_EQ(p, (TPx{255, 128, 3}));
  // A source of one pixel reads nothing outside itself.
  TBitmap24 dot = GreyImage({{77}});
  TBitmap24 grown(5, 3);
  ResizeBilinear(dot, grown);
  EXPECT_EQ(ChannelOf(grown, 1), (TGreyRows{{77, 77, 77, 77, 77}, {77, 77, 77, 77, 77}, {77, 77, 77, 77, 77}}));
}

TEST(Multiply, ScalesEachByteByTheFilmByte) {
  TBitmap24 image = ImageOf({{{200, 255, 1}, {0, 128, 255}}});
  const TBitmap24 film = ImageOf({{{128, 255, 255}, {255, 2, 0}}});
  MultiplyImage(image, film);
  EXPECT_EQ(PixelsOf(image), (TPxRows{{{100, 254, 0}, {0, 1, 0}}}));
}

// A clip whose only failure is the one it is told to have; for the cases no real file shows reliably.
class TFailingSource : public TOldFilmFrameSource {
public:
  explicit TFailingSource(bool atEnd) : FAtEnd(atEnd) {}
  bool DecodeNextFrame() override { ++Decodes; return false; }
  bool EndOfStream() const override { return FAtEnd; }
  bool Rewind() override { ++Rewinds; return true; }
  bool GetBitmap(TBitmap24&) override { return false; }
  int Decodes = 0, Rewinds = 0;

private:
  bool FAtEnd;
};

TEST(OldFilmClip, ReadsEverySecondPictureAndRewindsAtTheEnd) {
  // grey_steps.avi: five pictures with the values 0, 40, 80, 120, 160.
  TOldFilmClipReader reader;
  ASSERT_TRUE(reader.OpenFile(FixturePath("grey_steps.avi"))) << reader.LastError();
  int rewinds = 0;
  std::vector<int> values;
  TBitmap24 picture;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(ReadOldFilmFrame(reader, picture, [&] { ++rewinds; }));
    ASSERT_EQ(picture.Width(), 16);
    ASSERT_EQ(picture.Height(), 8);
    values.push_back(PixelAt(picture, 3, 5).G);
  }
  // 1st and 2nd, 3rd and 4th, 5th and the end (rewind) then 1st and 2nd, ...
  EXPECT_EQ(values, (std::vector<int>{40, 120, 40, 120, 40}));
  EXPECT_EQ(rewinds, 2);
}

TEST(OldFilmClip, GivesUpWhenNothingComesEvenAfterRewinding) {
  TBitmap24 picture;
  TFailingSource empty(true);
  int tries = 0;
  EXPECT_FALSE(ReadOldFilmFrame(empty, picture, [&] { ++tries; }));
  EXPECT_EQ(empty.Rewinds, 2);
  EXPECT_EQ(tries, 2);
  // A failure that is not the end of the clip is not cured by rewinding.
  TFailingSource broken(false);
  EXPECT_FALSE(ReadOldFilmFrame(broken, picture, {}));
  EXPECT_EQ(broken.Rewinds, 0);
  EXPECT_EQ(broken.Decodes, 2);
}

TEST(OldFilmClip, ReaderRefusesWhatItCannotRead) {
  struct TCase {
    std::string File;
    std::string Error;
  };
  const TCase cases[] = {
      {FixturePath("no_such_file.dat"), "no_such_file.dat"},
      {FixturePath("not_media.txt"), "not_media.txt"},
      {FixturePath("audio.wav"), "no video stream."},
  };
  for (const auto& c : cases) {
    TOldFilmClipReader reader;
    EXPECT_FALSE(reader.OpenFile(c.File)) << c.File;
    EXPECT_NE(reader.LastError().find(c.Error), std::string::npos) << reader.LastError();
    EXPECT_FALSE(reader.DecodeNextFrame());
    TBitmap24 picture;
    EXPECT_FALSE(ReadOldFilmFrame(reader, picture, {}));
  }
}

TEST(OldFilmClip, TheShippedClipIsBrightSepiaFilmThatLoops) {
  TOldFilmClipReader reader;
  ASSERT_TRUE(reader.OpenFile(OldFilmClipPath(BinDir()))) << reader.LastError();
  TBitmap24 first, picture;
  ASSERT_TRUE(reader.DecodeNextFrame());
  ASSERT_TRUE(reader.GetBitmap(first));
  int frames = 1;
  while (reader.DecodeNextFrame()) {
    ASSERT_TRUE(reader.GetBitmap(picture));
    ++frames;
  }
  EXPECT_TRUE(reader.EndOfStream());
  // Two to four seconds of film.
  EXPECT_GE(frames, 50);
  EXPECT_LE(frames, 100);
  ASSERT_TRUE(reader.Rewind());
  ASSERT_TRUE(reader.DecodeNextFrame());
  ASSERT_TRUE(reader.GetBitmap(picture));
  EXPECT_EQ(picture, first);

  // Bright (it is multiplied into every frame) and warm: red above green above blue.
  long sum[3] = {};
  for (const auto& row : PixelsOf(first))
    for (const TPx& p : row) sum[0] += p.B, sum[1] += p.G, sum[2] += p.R;
  const long pixels = static_cast<long>(first.Width()) * first.Height();
  EXPECT_GT(sum[2] / pixels, 190);
  EXPECT_GT(sum[2], sum[1]);
  EXPECT_GT(sum[1], sum[0]);
}

}  // namespace
