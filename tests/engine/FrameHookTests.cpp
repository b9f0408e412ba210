// The custom hook and deinterlacing: what the handler sees, and what reaches the output. Outputs are written
// uncompressed, so a frame the hook left alone is bit for bit the frame of a run without the hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "EngineTestSupport.h"
#include "ffbind/Bitmap24.h"

namespace {
// Raw samples with audio dropped: there is no lossy encoder between the hook and the file, so any
// difference between two hashes comes from the picture itself.
const char* const kRawVideo = "vcodec=rawvideo\npix_fmt=yuv420p\nan=1";

// The frames of a run without hooks, as the reference.
std::vector<std::string> ReferenceHashes(const std::string& input, const std::string& options = kRawVideo) {
  const std::string out = TempDir("ref") + "/ref.nut";
  const TTerminateInfo end = RunOneTask(input, out, OutputWith(options));
  // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot stand in a
  // function that returns one.
  EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
  return VideoFrameHashes(out);
}

// The arguments come in the order blue, green, red, so Paint(bitmap, 0, 0, 255) gives pure red.
void Paint(TBitmap24& bitmap, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  bitmap.Fill(blue, green, red);
}

// The hook needs two things: this flag on the output record and a handler on the engine that is
// passed to RunOneTask.
TOutputOptions HookedOutput(const std::string& options = kRawVideo) {
  TOutputOptions record = OutputWith(options);
  record.CustomHook = true;
  return record;
}
}  // namespace

TEST(CustomHook, StopHookOnFrameTenLeavesTheLaterFramesAlone) {
  const std::string input = FixturePath("h264_aac.mp4");
  const auto reference = ReferenceHashes(input);
  ASSERT_EQ(reference.size(), 50u);

  TFFEngine engine;
  std::vector<int> seen;
  std::vector<std::int64_t> times;
  engine.OnCustomHook = [&](TCustomFFEngine*, PHookInfo info) {
    // Frame numbers count from 1, while the hash vectors below count from 0: frame 10 is index 9.
    seen.push_back(info->FrameNumber);
    times.push_back(info->PTS);
    EXPECT_TRUE(info->Update) << "Update starts true";
    EXPECT_EQ(info->Bitmap->Width(), 320);
    Paint(*info->Bitmap, 255, 255, 255);
    // Set after painting, so frame 10 still goes out white. The request takes effect from frame
    // 11, for which the handler is no longer called.
    if (info->FrameNumber == 10) info->StopHook = true;
  };
  const std::string out = TempDir("stophook") + "/out.nut";
  const TTerminateInfo end = RunOneTask(input, out, HookedOutput(), &engine);
  ASSERT_TRUE(end.Finished) << end.ExceptionMsg;

  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // The times are in microseconds: 25 pictures a second are 40000 apart, with 1000 left for
  // rounding in the file's time base.
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], 40000, 1000);
  const auto frames = VideoFrameHashes(out);
  ASSERT_EQ(frames.size(), reference.size()) << "every frame reaches the output";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i < 10)
      EXPECT_NE(frames[i], reference[i]) << "frame " << i + 1 << " was painted";
    else
      EXPECT_EQ(frames[i], reference[i]) << "frame " << i + 1 << " is unchanged";
  }
}

TEST(CustomHook, AHandlerThatThrowsLeavesItsFrameUnchangedAndStaysAttached) {
  const std::string input = FixturePath("h264_aac.mp4");
  const auto reference = ReferenceHashes(input);
  TFFEngine engine;
  TEngineLog log;
  int calls = 0;
  engine.OnCustomHook = [&](TCustomFFEngine*, PHookInfo info) {
    ++calls;
    Paint(*info->Bitmap, 0, 0, 255);
    // Thrown after the paint on purpose: an even frame that still equals the reference shows that
    // the changed bitmap was dropped, not that nothing had been drawn.
    if (info->FrameNumber % 2 == 0) throw std::runtime_error("boom");
  };
  const std::string out = TempDir("throw") + "/out.nut";
  const TTerminateInfo end = RunOneTask(input, out, HookedOutput(), &engine);
  ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
  EXPECT_FALSE(end.Exception);
  // 25 of the 50 calls throw, so a full count means that an exception does not detach the handler.
  EXPECT_EQ(calls, 50);
  EXPECT_EQ(log.Count("Error occurs OnCustomHook: boom"), 25);
  EXPECT_TRUE(log.Contains("Error occurs OnCustomHook: boom", llError));
  const auto frames = VideoFrameHashes(out);
  ASSERT_EQ(frames.size(), reference.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const bool threw = (i + 1) % 2 == 0;
    // Checks both directions at once: an even frame must equal the reference, and an odd one must
    // differ from it.
    EXPECT_EQ(frames[i] == reference[i], threw) << "frame " << i + 1;
  }
}

TEST(CustomHook, OddSizedYuvPicturesGoThroughTheBitmapAndBack) {
  const std::string input = FixturePath("odd_321x241_yuv420p.mkv");
  // Chroma planes of 4:2:0 round up at odd sizes: 321x241 luma goes with 161x121 chroma. Rounding
  // down would lose the last column and row.
  const int w = 321, h = 241, cw = (w + 1) / 2, ch = (h + 1) / 2;
  // 77361 luma bytes and twice 19481 chroma bytes make 116323 for one tightly packed frame.
  const std::size_t frameBytes = static_cast<std::size_t>(w * h + 2 * cw * ch);
  const std::string original = RawVideoFrames(input, "yuv420p");
  ASSERT_EQ(original.size(), 10 * frameBytes);

  // Untouched bitmap: the round trip through 24-bit RGB keeps the picture (small rounding only), so nothing
  // is shifted or cut at the odd edges.
  TFFEngine engine;
  int width = 0, height = 0;
  // The handler only reads the size and leaves Update as it starts, true, so the picture is still
  // converted to the bitmap and back.
  engine.OnCustomHook = [&](TCustomFFEngine*, PHookInfo info) {
    width = info->Bitmap->Width();
    height = info->Bitmap->Height();
  };
  const std::string same = TempDir("odd") + "/same.nut";
  ASSERT_TRUE(RunOneTask(input, same, HookedOutput(), &engine).Finished);
  EXPECT_EQ(width, w);
  EXPECT_EQ(height, h);
  const std::string kept = RawVideoFrames(same, "yuv420p");
  ASSERT_EQ(kept.size(), original.size());
  // Mean absolute difference over the first frame, all three planes together. The casts matter
  // because char may be signed, which would turn bright samples negative.
  double sum = 0;
  for (std::size_t i = 0; i < frameBytes; ++i)
    sum += std::abs(static_cast<unsigned char>(kept[i]) - static_cast<unsigned char>(original[i]));
  EXPECT_LT(sum / frameBytes, 3.0);

  // A painted bitmap reaches every sample, the last column and row of each plane included.
  engine.OnCustomHook = [](TCustomFFEngine*, PHookInfo info) { Paint(*info->Bitmap, 40, 200, 100); };
  // The same engine runs a second time, now with the painting handler in place of the measuring
  // one.
  const std::string painted = TempDir("odd") + "/painted.nut";
  ASSERT_TRUE(RunOneTask(input, painted, HookedOutput(), &engine).Finished);
  const std::string pixels = RawVideoFrames(painted, "yuv420p");
  ASSERT_EQ(pixels.size(), original.size());
  // The studio-range values of red 100, green 200, blue 40.
  const double y = 16 + (65.481 * 100 + 128.553 * 200 + 24.966 * 40) / 255;
  // With these numbers y is about 146.4, u about 72.5 and v about 95.5.
  const double u = 128 + (-37.797 * 100 - 74.203 * 200 + 112.0 * 40) / 255;
  const double v = 128 + (112.0 * 100 - 93.786 * 200 - 18.214 * 40) / 255;
  // The planes lie one behind the other in the first frame: luma at 0, u at 77361, v at 96842.
  const struct {
    std::size_t Offset, Count;
    double Expected;
  } planes[] = {{0, static_cast<std::size_t>(w * h), y},
                {static_cast<std::size_t>(w * h), static_cast<std::size_t>(cw * ch), u},
                {static_cast<std::size_t>(w * h + cw * ch), static_cast<std::size_t>(cw * ch), v}};
  for (const auto& plane : planes)
    for (std::size_t i = 0; i < plane.Count; ++i) {
      const int value = static_cast<unsigned char>(pixels[plane.Offset + i]);
      // ASSERT stops at the first wrong sample, where EXPECT could report thousands. The 2.5
      // covers rounding on the way to YUV.
      ASSERT_NEAR(value, plane.Expected, 2.5) << "plane at " << plane.Offset << ", sample " << i;
    }
}

TEST(Deinterlace, OneFieldIsRebuiltFromTheOther) {
  // Each row is represented by its first sample, read at y * width, so the frames must hold one
  // byte per pixel with no padding.
  const auto rowSpread = [](const std::string& frames, int width, int height) {
    // The largest difference between two neighbouring rows of the first picture's luma, away from the top and
    // bottom edge (where the kernel lacks neighbours).
    int spread = 0;
    // For 48 rows y runs from 2 to 44, so the last pair compared is rows 44 and 45.
    for (int y = 2; y + 3 < height; ++y)
      spread = std::max(spread, std::abs(static_cast<unsigned char>(frames[static_cast<std::size_t>(y * width)]) -
                                         static_cast<unsigned char>(frames[static_cast<std::size_t>((y + 1) * width)])));
    return spread;
  };
  const std::string input = FixturePath("combed_64x48.mkv");
  const std::string dir = TempDir("deint");
  ASSERT_TRUE(RunOneTask(input, dir + "/plain.nut", OutputWith(kRawVideo)).Finished);
  // Read back as gray, the data is luma alone, which is the layout rowSpread indexes.
  const std::string plain = RawVideoFrames(dir + "/plain.nut", "gray");
  // Proves that the input really is combed; without it, a small spread after the filter would mean
  // nothing.
  EXPECT_GT(rowSpread(plain, 64, 48), 200) << "every other line white";

  TEngineLog log;
  ASSERT_TRUE(RunOneTask(input, dir + "/deint.nut", OutputWith(std::string(kRawVideo) + "\ndeinterlace=1")).Finished);
  const std::string deinterlaced = RawVideoFrames(dir + "/deint.nut", "gray");
  EXPECT_EQ(deinterlaced.size(), plain.size()) << "one picture for each picture";
  // A drop from above 200 to below 8 is only possible if one set of lines was recomputed from its
  // neighbours.
  EXPECT_LT(rowSpread(deinterlaced, 64, 48), 8);
  // This has to come before the RGB run below, which writes this very message into the same log.
  EXPECT_FALSE(log.Contains("Deinterlacing failed."));

  // A pixel format the filter cannot take: logged, and the picture passes as it was.
  const std::string rgb = FixturePath("grey_steps.avi");
  const auto reference = ReferenceHashes(rgb, "vcodec=rawvideo\npix_fmt=bgr24\nan=1");
  ASSERT_TRUE(RunOneTask(rgb, dir + "/rgb.nut", OutputWith("vcodec=rawvideo\npix_fmt=bgr24\nan=1\ndeinterlace=1"))
                  .Finished);
  EXPECT_TRUE(log.Contains("Deinterlacing failed.", llError));
  // Both runs keep bgr24 throughout, so equal hashes mean that the failed filter changed no byte.
  EXPECT_EQ(VideoFrameHashes(dir + "/rgb.nut"), reference);
}
