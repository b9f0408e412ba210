// The preview of the main window driven through its controls with the real player (dummy sound): playing to the
// end, resuming, the position slider and its bar, the selection's effects, snapshots in every format and a
// snapshot folder that cannot take one, and the volume at closing.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include <QSlider>
#include <QTest>

#include "AppTestSupport.h"
#include "common/TestSupport.h"
#include "dialogs/PreferencesDialog.h"
#include "ffbind/Handles.h"
#include "player/Player.h"
#include "widgets/PlayerVideoWidget.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using Preview = TWindowTest;
namespace fs = std::filesystem;

struct TButtons {
  bool Play, Pause, Stop, Shot;
  bool operator==(const TButtons&) const = default;
};

void PrintTo(const TButtons& b, std::ostream* os) {
  *os << "play " << b.Play << " pause " << b.Pause << " stop " << b.Stop << " shot " << b.Shot;
}

TButtons Buttons(TForm1& form) {
  return {form.PlayButton->isEnabled(), form.PauseButton->isEnabled(), form.StopButton->isEnabled(),
          form.SnapshotButton->isEnabled()};
}

// Nothing open in the player.
bool Closed(TForm1& form) { return form.FFPlayer->VideoStreamIndex() < 0 && form.FFPlayer->AudioStreamIndex() < 0; }

bool Playing(TForm1& form) { return form.FFPlayer->State() == psPlay || form.FFPlayer->State() == psResume; }

// The picture in an image file as FFmpeg's decoder of that format reads it: its width and height, or 0 x 0.
QSize DecodedSize(const std::string& fileName, AVCodecID codecId) {
  std::ifstream in(fileName, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const AVCodec* codec = avcodec_find_decoder(codecId);
  TCodecContextPtr context(avcodec_alloc_context3(codec));
  TPacketPtr packet(av_packet_alloc());
  TFramePtr frame(av_frame_alloc());
  if (bytes.empty() || avcodec_open2(context.get(), codec, nullptr) < 0 ||
      av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0)
    return {};
  std::copy(bytes.begin(), bytes.end(), packet->data);
  if (avcodec_send_packet(context.get(), packet.get()) < 0) return {};
  avcodec_send_packet(context.get(), nullptr);
  if (avcodec_receive_frame(context.get(), frame.get()) < 0) return {};
  return QSize(frame->width, frame->height);
}

class PreviewPlaying : public TWindowTest {
protected:
  // Adds the fixture and starts playing it with the play button.
  void Play(const std::string& fixture) {
    ASSERT_EQ(Add({QString::fromStdString(fixture)}), 1);
    Settle();
    ASSERT_TRUE(Form().PlayButton->isEnabled());
    Form().PlayButton->click();
    ASSERT_TRUE(WaitFor([&] { return Form().PlayerDuration > 0 && Playing(Form()); }, 10000));
  }
};

TEST_F(PreviewPlaying, TheEndLeavesTheFilePausedAtItsStartAndPlayResumes) {
  ASSERT_NO_FATAL_FAILURE(Play("h264_aac.mp4"));
  EXPECT_EQ(Buttons(Form()), (TButtons{false, true, true, false}));
  EXPECT_TRUE(Form().PositionSlider->isEnabled());
  EXPECT_EQ(Form().PreviewDurationLabel->text(), "00:00:02.000");
  ASSERT_TRUE(WaitFor([&] { return Form().PositionSlider->value() > 100; }, 10000)) << "the slider follows";
  EXPECT_GT(Form().PreviewPanel->PictureCount(), 10);

  // Two seconds later the file is paused at its start.
  ASSERT_TRUE(WaitFor([&] { return Form().FFPlayer->State() == psPause && Form().FFPlayer->Position() < 200000; },
                      15000));
  Settle();
  EXPECT_EQ(Buttons(Form()), (TButtons{true, false, true, true}));
  EXPECT_FALSE(Form().PreviewPanel->Snapshot().isNull()) << "the first picture stays on the panel";

  // Play again resumes the same file; a pause in the middle and play again goes on from there.
  Form().PlayButton->click();
  ASSERT_TRUE(WaitFor([&] { return Playing(Form()) && Form().FFPlayer->Position() > 600000; }, 10000));
  Form().PauseButton->click();
  ASSERT_TRUE(WaitFor([&] { return Form().PlayButton->isEnabled(); }, 5000));
  const std::int64_t pausedAt = Form().FFPlayer->Position();
  Form().PlayButton->click();
  ASSERT_TRUE(WaitFor([&] { return Playing(Form()) && Form().FFPlayer->Position() > pausedAt; }, 5000));
  EXPECT_EQ(Buttons(Form()), (TButtons{false, true, true, true}));

  // Stop closes the file: the panel goes black, the slider back to the start.
  Form().StopButton->click();
  ASSERT_TRUE(WaitFor([&] { return !Form().StopButton->isEnabled(); }, 5000));
  EXPECT_EQ(Buttons(Form()), (TButtons{true, false, false, false}));
  EXPECT_EQ(Form().PreviewPositionLabel->text(), "00:00:00.000");
  EXPECT_FALSE(Form().PositionSlider->isEnabled());
  EXPECT_EQ(Form().PositionBar->width(), 1);
  EXPECT_TRUE(Form().PreviewPanel->Snapshot().isNull());
}

TEST_F(PreviewPlaying, DraggingTheSliderPausesAndTheReleaseResumesAtThePlaceChosen) {
  ASSERT_NO_FATAL_FAILURE(Play("join_10s.mp4"));
  ASSERT_TRUE(WaitFor([&] { return Form().FFPlayer->Position() > 300000; }, 10000));
  QSlider* slider = Form().PositionSlider;
  slider->setSliderDown(true);
  slider->setValue(135);  // the middle: 5 s
  EXPECT_TRUE(Form().FFPlayer->IsPaused());
  EXPECT_TRUE(Form().SliderDragging);
  EXPECT_TRUE(Form().PausedForDrag);
  slider->setSliderDown(false);  // the release waits for the position of the new place
  EXPECT_FALSE(Form().SliderDragging);
  EXPECT_FALSE(Form().PausedForDrag);
  EXPECT_EQ(Buttons(Form()), (TButtons{false, true, true, true}));
  EXPECT_TRUE(WaitFor([&] { return Playing(Form()) && std::abs(Form().FFPlayer->Position() - 5000000) < 1000000; },
                      5000))
      << Form().FFPlayer->Position();
  // The drag's pause may be reported after the release on a busy machine: the buttons keep following the player.
  Form().FFPlayerState(psPause);
  Settle();
  EXPECT_EQ(Buttons(Form()), (TButtons{false, true, true, true}));

  // A drag while paused leaves the file paused.
  Form().PauseButton->click();
  ASSERT_TRUE(WaitFor([&] { return Form().PlayButton->isEnabled(); }, 5000));
  slider->setSliderDown(true);
  slider->setValue(27);
  slider->setSliderDown(false);
  EXPECT_TRUE(Form().FFPlayer->IsPaused());
  EXPECT_FALSE(Form().PausedForDrag);
}

TEST_F(Preview, ThePlayedBarIsElevenPercentShorterThanTheSliderValue) {
  const struct {
    int Value, Width;
  } cases[] = {{270, 240}, {100, 89}, {50, 44}, {1, 1}, {0, 0}};
  Form().PositionSlider->setEnabled(true);
  for (const auto& c : cases) {
    Form().PositionSlider->setValue(c.Value == 0 ? 1 : 0);
    Form().PositionSlider->setValue(c.Value);
    EXPECT_EQ(Form().PositionBar->width(), c.Width) << c.Value;
  }
}

TEST_F(PreviewPlaying, AnotherSelectionStopsThePreviewAndClearingSwitchesItOff) {
  ASSERT_EQ(Add({"mpeg4_mp3.avi"}), 1);
  ASSERT_NO_FATAL_FAILURE(Play("h264_aac.mp4"));
  SelectTasks({0});
  Settle();
  ASSERT_TRUE(WaitFor([&] { return Closed(Form()); }, 5000)) << "stopped";
  EXPECT_EQ(Form().PreviewFile, Fixture("mpeg4_mp3.avi"));
  EXPECT_EQ(Buttons(Form()), (TButtons{true, false, false, false}));

  Form().PlayButton->click();
  ASSERT_TRUE(WaitFor([&] { return Playing(Form()); }, 10000));
  EXPECT_EQ(Form().FFPlayer->FileName(), Fixture("mpeg4_mp3.avi").toStdString());
  Form().ClearAction->trigger();
  Settle();
  EXPECT_TRUE(Closed(Form())) << "stopped with waiting";
  EXPECT_EQ(Buttons(Form()), (TButtons{false, false, false, false}));
  EXPECT_FALSE(Form().PositionSlider->isEnabled());
  EXPECT_FALSE(Form().VolumeBar->isEnabled());
  EXPECT_EQ(Form().PositionSlider->value(), 0);
}

TEST_F(PreviewPlaying, TheVolumeBarAndTheMutePicturesDriveThePlayerAndClosingSilencesIt) {
  ASSERT_NO_FATAL_FAILURE(Play("h264_aac.mp4"));
  EXPECT_TRUE(Form().VolumeBar->isEnabled());
  Form().VolumeBar->setValue(40);
  EXPECT_EQ(Form().FFPlayer->AudioVolume(), 40);
  Form().SoundOnButton->click();
  EXPECT_TRUE(Form().FFPlayer->Mute());
  EXPECT_TRUE(Form().SoundOffButton->isVisible());
  Form().SoundOffButton->click();
  EXPECT_FALSE(Form().FFPlayer->Mute());
  EXPECT_FALSE(Form().SoundOffButton->isVisible());
  Form().close();
  EXPECT_EQ(Form().FFPlayer->AudioVolume(), 0);
}

// The window goes while the player keeps handing it events: the player ends first, so none of its events waits
// for a hand-over that is already gone (which used to hang the window's end now and then).
TEST_F(PreviewPlaying, TheWindowEndsWhilePositionsArrive) {
  for (int round = 0; round < 8; ++round) {
    ASSERT_NO_FATAL_FAILURE(Play("join_10s.mp4"));
    const std::int64_t reached = Form().FFPlayer->Position();
    ASSERT_TRUE(WaitFor([&] { return Form().FFPlayer->Position() > reached; }, 10000)) << "round " << round;
    // Every other round the file is still closing on the player's thread (as after another selection).
    if (round % 2) Form().FFPlayer->Stop(false);
    CreateForm();
  }
}

TEST_F(Preview, AFileThePlayerCannotOpenBeepsAndSetsTheButtonsAsPlayDoes) {
  Form().PreviewFile = QString::fromStdString(TempDir("broken") + "/gone.mp4");
  Form().PlayButton->setEnabled(true);
  Form().PlayButton->click();
  EXPECT_EQ(Buttons(Form()), (TButtons{false, true, true, false}));
  EXPECT_EQ(Form().FFPlayer->VideoStreamIndex(), -1);
  EXPECT_EQ(Form().FFPlayer->AudioStreamIndex(), -1);
}

class Snapshot : public PreviewPlaying {
protected:
  // movie.avi in a folder of its own, added and paused on a picture.
  void PlayMovie() {
    const std::string folder = TempDir("movie");
    fs::copy_file(FixturePath("mpeg4_mp3.avi"), folder + "/movie.avi");
    ASSERT_EQ(Form().AddFiles({QString::fromStdString(folder + "/movie.avi")}), 1);
    Settle();
    Form().PlayButton->click();
    ASSERT_TRUE(WaitFor([&] { return Playing(Form()) && Form().FFPlayer->Position() > 300000; }, 10000));
    Form().PauseButton->click();
    ASSERT_TRUE(WaitFor([&] { return Form().SnapshotButton->isEnabled(); }, 5000));
  }
  void SetSnapshots(const std::string& folder, int format, int count) {
    Form().Form_Preferences->SnapshotFolderEdit->setText(QString::fromStdString(folder));
    Form().Form_Preferences->SnapshotFormatList->setCurrentIndex(format);
    Form().Form_Preferences->SetSnapshotCount(count);
  }
};

TEST_F(Snapshot, EachFormatIsNamedAfterTheFileAndTheCounterAndReadsBackAtTheSourceSize) {
  ASSERT_NO_FATAL_FAILURE(PlayMovie());
  const std::string shots = TempDir("shots");
  const struct {
    int Format;
    const char* Name;
    AVCodecID Codec;
  } cases[] = {{0, "movie_5.JPG", AV_CODEC_ID_MJPEG}, {1, "movie_6.BMP", AV_CODEC_ID_BMP},
               {2, "movie_7.TGA", AV_CODEC_ID_TARGA}, {3, "movie_8.TIFF", AV_CODEC_ID_TIFF},
               {4, "movie_9.GIF", AV_CODEC_ID_GIF},   {5, "movie_10.PNG", AV_CODEC_ID_PNG}};
  SetSnapshots(shots, 0, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Form().Form_Preferences->SnapshotFormatList->setCurrentIndex(c.Format);
    Form().SnapshotButton->click();
    const std::string file = shots + "/" + c.Name;
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(DecodedSize(file, c.Codec), QSize(320, 240));
  }
  EXPECT_EQ(Form().Form_Preferences->SnapshotCount(), 10);
  EXPECT_NE(ReadTextFile(SetupIni()).find("Snapshot_count=10"), std::string::npos);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(shots)) ++files;
  EXPECT_EQ(files, 6) << "nothing else is left in the folder";
}

// The names in a folder.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Snapshot, AFolderThatCannotTakeThePictureWarnsAndKeepsTheCounter) {
  ASSERT_NO_FATAL_FAILURE(PlayMovie());
  // A folder that is missing, one that cannot exist (a file stands where its parent should be), and for any
  // user but the system's administrator (who writes into read-only folders) one that is read-only.
  const std::string missing = TempDir("missing");
  const std::string blocked = TempDir("blocked");
  WriteTextFile(blocked + "/movie", "a file, not a folder");
  const std::string readOnly = TempDir("readonly");
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
  struct TCase {
    std::string Around, Folder;
  };
  std::vector<TCase> cases = {{missing, missing + "/shots"}, {blocked, blocked + "/movie/shots"}};
  if (::geteuid() != 0) cases.push_back({readOnly, readOnly});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Folder);
    const std::vector<std::string> before = Entries(c.Around);
    SetSnapshots(c.Folder, 5, 4);
    TMessageBoxAnswerer answerer;
    Form().SnapshotButton->click();
    ASSERT_TRUE(WaitFor([&] { return !answerer.Texts().isEmpty(); }, 5000));
    EXPECT_EQ(answerer.Texts().front(), "Can not found specified folder, picture has not been saved.");
    EXPECT_EQ(Form().Form_Preferences->SnapshotCount(), 4);
    EXPECT_NE(ReadTextFile(SetupIni()).find("Snapshot_count=4"), std::string::npos);
    EXPECT_EQ(Entries(c.Around), before) << "nothing half-written";
  }
  EXPECT_EQ(ReadTextFile(blocked + "/movie"), "a file, not a folder");
  fs::permissions(readOnly, fs::perms::owner_all);
}

}  // namespace
