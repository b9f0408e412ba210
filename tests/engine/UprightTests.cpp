// Videos stored sideways, as phones store them: the hook, the preview and the output get the pictures as they
// are shown, crops and sizes are in the shown picture's coordinates, and the output carries no display matrix
// of its own. The fixtures turnedN.mp4, shown upright, are 160x96 grey with a red block in the top left corner
// and a green one in the top right corner.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ostream>

#include "EngineTestSupport.h"
#include "ffbind/Bitmap24.h"

namespace {
// What a region of the picture looks like: "red", "green", "grey" or "other".
std::string ColourName(double red, double green, double blue) {
  if (red > 150 && green < 100 && blue < 100) return "red";
  if (green > 150 && red < 100 && blue < 100) return "green";
  if (std::abs(red - green) < 30 && std::abs(green - blue) < 30 && red > 90 && red < 170) return "grey";
  return "other";
}

struct TLook {
  int Width = 0, Height = 0;
  std::string TopLeft, TopRight, Bottom;
  bool operator==(const TLook&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TLook& look) {
  return out << look.Width << "x" << look.Height << " " << look.TopLeft << "/" << look.TopRight << "/" << look.Bottom;
}

// pixel(x, y) gives red, green and blue of a pixel; the regions are parts of the picture, whatever its size.
template <typename TPixel>
TLook LookOf(int width, int height, TPixel pixel) {
  const auto region = [&](double left, double top, double right, double bottom) {
    double sum[3] = {};
    int count = 0;
    for (int y = static_cast<int>(top * height); y < static_cast<int>(bottom * height); ++y)
      for (int x = static_cast<int>(left * width); x < static_cast<int>(right * width); ++x, ++count) {
        const auto [r, g, b] = pixel(x, y);
        sum[0] += r, sum[1] += g, sum[2] += b;
      }
    return count ? ColourName(sum[0] / count, sum[1] / count, sum[2] / count) : std::string("empty");
  };
  return {width, height, region(0.05, 0.05, 0.2, 0.2), region(0.8, 0.05, 0.95, 0.2), region(0.4, 0.6, 0.6, 0.9)};
}

TLook LookOf(const TBitmap24& bitmap) {
  return LookOf(bitmap.Width(), bitmap.Height(), [&](int x, int y) {
    const std::uint8_t* p = bitmap.ScanLine(y) + x * 3;
    return std::array<int, 3>{p[2], p[1], p[0]};
  });
}

// The first picture of a file as the ffmpeg tool decodes it.
TLook FirstPictureLook(const std::string& file) {
  const std::string size = ProbeStream(file, "v:0", "width") + "x" + ProbeStream(file, "v:0", "height");
  const int width = std::atoi(size.c_str()), height = std::atoi(size.c_str() + size.find('x') + 1);
  const std::string raw = RawVideoFrames(file, "rgb24");
  if (width <= 0 || height <= 0 || raw.size() < static_cast<std::size_t>(width) * height * 3) return {};
  return LookOf(width, height, [&](int x, int y) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(raw.data()) + (static_cast<std::size_t>(y) * width + x) * 3;
    return std::array<int, 3>{p[0], p[1], p[2]};
  });
}

// The turn a display matrix of the file's video asks for, as ffprobe reports it; empty when there is none.
std::string DisplayMatrixOf(const std::string& file) {
  std::string rotation = RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries stream_side_data=rotation -of csv=p=0 " + ShellQuote(file));
  while (!rotation.empty() && (rotation.back() == '\n' || rotation.back() == ',')) rotation.pop_back();
  return rotation;
}

const TLook kUpright{160, 96, "red", "green", "grey"};
}  // namespace

TEST(Upright, HookPreviewAndOutputSeeThePictureAsShown) {
  for (const int turn : {90, 180, 270}) {
    SCOPED_TRACE(turn);
    TFFEngine engine;
    engine.SetPreviewBitmap(true);
    TLook hook, preview;
    engine.OnCustomHook = [&](TCustomFFEngine*, PHookInfo info) {
      if (info->FrameNumber == 1) hook = LookOf(*info->Bitmap);
    };
    engine.OnPreviewBitmap = [&](TCustomFFEngine*, const TPreviewInfo& info) {
      if (preview.Width == 0) preview = LookOf(*info.Bitmap);
    };
    TOutputOptions record = OutputWith("vcodec=mpeg4\nqscale=2\nan=1");
    record.CustomHook = true;
    const std::string out = TempDir("upright") + "/out.mp4";
    const TTerminateInfo end = RunOneTask(FixturePath("turned" + std::to_string(turn) + ".mp4"), out, record, &engine);
    ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
    EXPECT_EQ(hook, kUpright);
    EXPECT_EQ(preview, kUpright);
    EXPECT_EQ(FirstPictureLook(out), kUpright);
    EXPECT_EQ(DisplayMatrixOf(out), "") << "the pictures are upright already";
  }
}

// The crop is taken from the shown picture: its right half's top half, where the green block is.
TEST(Upright, CropsAreInTheShownPicture) {
  const std::string out = TempDir("upright-crop") + "/out.mp4";
  const TTerminateInfo end = RunOneTask(FixturePath("turned90.mp4"), out,
                                        OutputWith("cropleft=80\ncropbottom=48\nvcodec=mpeg4\nqscale=2\nan=1"));
  ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
  EXPECT_EQ(FirstPictureLook(out), (TLook{80, 48, "grey", "green", "grey"}));
}

// Real recordings of phones and tablets: the pictures match what the ffmpeg tool shows of them (it turns them
// upright too), at a small size.
TEST(Upright, PhoneRecordingsLookAsFfmpegShowsThem) {
  SKIP_WITHOUT_MEDIA();
  const struct {
    const char* File;
    int Width, Height;
  } cases[] = {{"mov_ipad2_h264_aac_568x320_rotate180_tags.mov", 284, 160},
               {"mp4_android-phone_h264_4k60_vfr_rotate90_aac.mp4", 216, 384},
               {"mov_iphone14pro_hevc-main10-hlg_aac_rotate90_gps.mov", 180, 320}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string size = std::to_string(c.Width) + "x" + std::to_string(c.Height);
    const std::string out = TempDir("upright-real") + "/out.nut";
    const TTerminateInfo end =
        RunOneTask(MediaPath(c.File), out, OutputWith("s=" + size + "\nvcodec=rawvideo\npix_fmt=rgb24\nan=1"));
    ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
    const std::string ours = RawVideoFrames(out, "rgb24");
    const std::string theirs =
        RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(MediaPath(c.File)) + " -vf scale=" +
                   std::to_string(c.Width) + ":" + std::to_string(c.Height) +
                   " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    const std::size_t bytes = static_cast<std::size_t>(c.Width) * c.Height * 3;
    ASSERT_GE(ours.size(), bytes);
    ASSERT_EQ(theirs.size(), bytes);
    double difference = 0;
    for (std::size_t i = 0; i < bytes; ++i)
      difference += std::abs(int{static_cast<std::uint8_t>(ours[i])} - int{static_cast<std::uint8_t>(theirs[i])});
    EXPECT_LT(difference / bytes, 4.0);
  }
}
