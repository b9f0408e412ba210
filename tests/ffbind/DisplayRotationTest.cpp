// Display matrices of real phone recordings, and turning decoded pictures by each quarter turn.
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "ffbind/DisplayRotation.h"

extern "C" {
#include <libavutil/imgutils.h>
}

TEST(DisplayRotation, PhoneRecordingsReportTheirTurn) {
  SKIP_WITHOUT_MEDIA();
  const struct {
    const char* file;
    int degrees;
  } cases[] = {
      {"mp4_android-phone_h264_4k60_vfr_rotate90_aac.mp4", 90},
      {"mov_ipad2_h264_aac_568x320_rotate180_tags.mov", 180},
      {"mov_iphone14pro_hevc-main10-hlg_aac_rotate90_gps.mov", 90},
      {"avi_xvid-asp_mp3_320x240_mencoder.avi", 0},
  };
  for (const auto& c : cases) {
    AVFormatContext* ic = nullptr;
    ASSERT_EQ(avformat_open_input(&ic, MediaPath(c.file).c_str(), nullptr, nullptr), 0) << c.file;
    const int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0) << c.file;
    EXPECT_EQ(DisplayRotation(ic->streams[video]), c.degrees) << c.file;
    avformat_close_input(&ic);
  }
}

// A 4x2 grey picture with one bright pixel in its top-left corner: after each turn the picture has the turned
// size and the bright pixel sits in the corner the turn moves it to.
TEST(DisplayRotation, TurnerMovesTheTopLeftCorner) {
  const struct {
    int degrees, width, height, x, y;
  } cases[] = {{0, 4, 2, 0, 0}, {90, 2, 4, 1, 0}, {180, 4, 2, 3, 1}, {270, 2, 4, 0, 3}};
  TFramePtr frame = MakeFrame();
  frame->format = AV_PIX_FMT_GRAY8;
  frame->width = 4;
  frame->height = 2;
  ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) frame->data[0][y * frame->linesize[0] + x] = 50;
  frame->data[0][0] = 250;
  for (const auto& c : cases) {
    TUprightTurner turner(c.degrees);
    const AVFrame* turned = turner.Turn(frame.get());
    ASSERT_NE(turned, nullptr) << c.degrees;
    ASSERT_EQ(turned->width, c.width) << c.degrees;
    ASSERT_EQ(turned->height, c.height) << c.degrees;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        EXPECT_EQ(turned->data[0][y * turned->linesize[0] + x], (x == c.x && y == c.y) ? 250 : 50)
            << c.degrees << " at " << x << "," << y;
  }
  EXPECT_EQ(UprightFilterChain(0), "");
  EXPECT_TRUE(RotationSwapsSize(270));
  EXPECT_FALSE(RotationSwapsSize(180));
}
