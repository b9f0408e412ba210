// The conversion run from the main window to the files on disk: the checked tasks are converted in the
// progress window, the tasks' states, the gauges and the tray follow the engine, the batch can be paused,
// resumed and stopped, effects reach the frames of their task, failures are told the way the program tells
// them, and the after-done action follows the end of the batch.
#include <cstring>
#include <filesystem>
#include <thread>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include "RunTestSupport.h"
#include "app/QtDispatcher.h"
#include "app/RunController.h"
#include "app/TaskTreeModel.h"
#include "app/TrayIcon.h"
#include "common/TestSupport.h"
#include "dialogs/ConvertDialog.h"
#include "dialogs/PreferencesDialog.h"
#include "engine/FFEngine.h"
#include "ffbind/MainThread.h"
#include "ffbind/SoundSystem.h"
#include "widgets/FittingLabel.h"
#include "widgets/Gauge.h"
#include "widgets/PreviewImage.h"

namespace {
namespace fs = std::filesystem;

constexpr const char* StopQuestion =
    "Are you sure to stop converting?\nUnfinished-conversion file in some formats cannot be played properly.";
constexpr const char* FailureWarning =
    "Current file can not be conversion! Please modify its profile settings.\nTip: If your video does not contain "
    "sound, so the video can not be conversion.";

}  // namespace

// The slow profile of the tests that act during a run: a ten-second clip into HD MPEG-2 takes over a second.
constexpr int SlowProfile = 9;  // "HD MPEG-2 Video"

TEST_F(TRunTest, ConvertsTheCheckedTasksIntoNewFilesAndKeepsEarlierOnes) {
  ASSERT_EQ(Add({"h264_aac.mp4", "mpeg4_mp3.avi"}), 2);  // both get the current profile, "MPEG-1 Video"
  ASSERT_EQ(Task(0)->Data.ProfileName, "MPEG-1 Video");
  // The completion sound goes through the program's sound system; its file-writing test driver keeps what the
  // device played last.
  const std::string soundDir = TempDir("sound");
  const std::string sound = soundDir + "/done.wav", played = soundDir + "/played.raw";
  WriteShortWave(sound, 1000);
  setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
  std::string error;
  ASSERT_TRUE(SoundSystem()->SelectDriver("disk", error)) << error;
  struct TDefaultDriverAfterwards {
    ~TDefaultDriverAfterwards() {
      std::string ignored;
      SoundSystem()->SelectDriver("", ignored);
    }
  } restoreDriver;
  Form().Form_Preferences->SoundFileEdit->setText(QString::fromStdString(sound));
  Form().Form_Preferences->PriorityButtons->button(1)->click();  // "Lowest"
  const int playedBefore = Form().CompletionSound.PlayedCount();
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    EXPECT_TRUE(Form().Tray->PauseAction->isEnabled());
    EXPECT_TRUE(c.BackgroundButton->isEnabled());
    ASSERT_TRUE(WaitForFinish());
    EXPECT_EQ(c.CurrentGauge->text(), "100 %");
    EXPECT_EQ(c.TotalGauge->text(), "100 %");
    EXPECT_EQ(c.TotalGauge->value(), 100);
    EXPECT_TRUE(c.ClipLabel->text().startsWith("Current Clip [2/2]: "));
    EXPECT_TRUE(c.ClipLabel->text().endsWith("mpeg4_mp3_(new).mpg")) << c.ClipLabel->text().toStdString();
    EXPECT_EQ(c.RemainingLabel->text(), "00:00:00");
    EXPECT_FALSE(c.CancelButton->isEnabled());
    EXPECT_FALSE(c.BackgroundButton->isEnabled());
    EXPECT_FALSE(c.Clock->isActive());
    EXPECT_FALSE(Form().Tray->PauseAction->isEnabled());
    EXPECT_EQ(Form().Tray->ProgressStep(), 10);
    EXPECT_EQ(Form().Tray->Icon->toolTip(), "100 % Processed");
    EXPECT_EQ(Form().Controller->EngineTag(), 0);
    EXPECT_EQ(Form().Controller->State(), rsFinished);
    EXPECT_EQ(Task(0)->Data.State, "Done");
    EXPECT_EQ(Task(1)->Data.State, "Done");
    c.ActionButton->click();  // "Finish" closes the window
  }));
  EXPECT_FALSE(Form().Form_Convert->isVisible());
  EXPECT_EQ(Form().FFEngine->ThreadPriority(), tpLowest);
  EXPECT_EQ(Task(0)->Data.State, "Done");
  EXPECT_EQ(Task(1)->Data.State, "Done");
  EXPECT_TRUE(Form().centralWidget()->isEnabled());
  EXPECT_EQ(StreamCodecs(Output("h264_aac_(new).mpg")), "mpeg1video,mp2");
  EXPECT_EQ(StreamCodecs(Output("mpeg4_mp3_(new).mpg")), "mpeg1video,mp2");
  // One sound per finished task, played without holding the window up.
  Form().CompletionSound.WaitUntilQuiet();
  EXPECT_EQ(Form().CompletionSound.PlayedCount() - playedBefore, 2);
  // The device got the sound's samples, then silence.
  const std::string samples = ReadTextFile(played);
  ASSERT_GE(samples.size(), 800u);
  int loud = 0;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    std::int16_t sample;
    std::memcpy(&sample, samples.data() + i, 2);
    loud += sample == 1000;
  }
  EXPECT_EQ(loud, 400);
  EXPECT_EQ(SoundSystem()->OpenDeviceCount(), 0) << "the device is given back after the sound";
  // Tasks that are done are not converted again; once a setting changed, the new file takes a new name and
  // the first one stays as it was.
  const auto firstSize = fs::file_size(Output("h264_aac_(new).mpg"));
  const auto firstTime = fs::last_write_time(Output("h264_aac_(new).mpg"));
  Form().SelectOnly(Task(0));
  Form().ApplyProfile(0);
  Settle();
  ASSERT_EQ(Task(0)->Data.State, "Ready");
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForFinish());
    EXPECT_TRUE(c.ClipLabel->text().startsWith("Current Clip [1/1]: "));
    c.ActionButton->click();
  }));
  EXPECT_TRUE(fs::exists(Output("h264_aac_(new_1).mpg")));
  EXPECT_FALSE(fs::exists(Output("mpeg4_mp3_(new_1).mpg")));
  EXPECT_EQ(fs::file_size(Output("h264_aac_(new).mpg")), firstSize);
  EXPECT_EQ(fs::last_write_time(Output("h264_aac_(new).mpg")), firstTime);
}

TEST_F(TRunTest, EffectsReachTheFramesOfTheirOwnTask) {
  // The same file twice: the second task gets the next free name and a picture made white by its effects.
  ASSERT_EQ(Add({"h264_aac.mp4", "h264_aac.mp4"}), 2);
  TTree& bright = Task(1)->Data;
  bright.EffectOn = true;
  bright.EffectWholeFrame = true;
  bright.Brightness = 255;
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForFinish());
    c.ActionButton->click();
  }));
  const auto plain = MiddlePixel(Output("h264_aac_(new).mpg"));
  const auto white = MiddlePixel(Output("h264_aac_(new_1).mpg"));
  ASSERT_GE(plain[0], 0);
  ASSERT_GE(white[0], 0);
  for (int channel = 0; channel < 3; ++channel) EXPECT_GT(white[channel], 245) << channel;
  EXPECT_LT(plain[0] + plain[1] + plain[2], 3 * 230);
}

TEST_F(TRunTest, StoppingAsksFirstAndPutsTheTasksBack) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  Form().ApplyProfile(SlowProfile);
  // A stopped batch is not followed by its after-done action.
  Form().AfterDoneItems[adShutDown]->trigger();
  TMessageBoxAnswerer boxes(QMessageBox::Cancel);
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForProgress());
    EXPECT_EQ(Task(0)->Data.State, "Converting");
    c.CancelButton->click();  // answered "Cancel": the run goes on
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(boxes.Texts()[0], StopQuestion);
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(c.ActionButton->text(), "Pause");
    EXPECT_TRUE(c.BackgroundButton->isEnabled());
    boxes.SetAnswer(QMessageBox::Ok);
    c.CancelButton->click();
  }));
  EXPECT_EQ(boxes.Texts().size(), 2);
  EXPECT_EQ(Task(0)->Data.State, "Ready");
  EXPECT_EQ(Form().Controller->EngineTag(), 0);
  EXPECT_EQ(Form().Controller->State(), rsIdle);
  EXPECT_FALSE(Form().Controller->StoppedByUser());
  EXPECT_TRUE(PowerCalls->isEmpty());
  // The engine is idle: a new run could clear its tasks.
  EXPECT_TRUE(Form().Controller->NewBatch(Form().RunSettings()));
  // What was written so far stays.
  EXPECT_TRUE(fs::exists(Output("join_10s_(new).mpg")));
}

TEST_F(TRunTest, NoProgressArrivesWhilePaused) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  Form().ApplyProfile(SlowProfile);
  TMessageBoxAnswerer boxes(QMessageBox::Ok);
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForProgress());
    // The preview shows the frames being encoded, letter-boxed: the 16:9 picture leaves the top rows black.
    EXPECT_TRUE(WaitFor([&] { return c.Preview->Picture().pixelColor(139, 105) != QColor(Qt::black); }, 10000));
    EXPECT_EQ(c.Preview->Picture().pixelColor(139, 2), QColor(Qt::black));

    c.ActionButton->click();
    EXPECT_EQ(c.ActionButton->text(), "Resume");
    EXPECT_EQ(Form().Tray->PauseAction->text(), "Resume");
    EXPECT_FALSE(c.Clock->isActive());
    QSignalSpy current(c.CurrentGauge, &QProgressBar::valueChanged);
    QSignalSpy total(c.TotalGauge, &QProgressBar::valueChanged);
    const QString elapsed = c.ElapsedLabel->text();
    const QString label = c.ClipLabel->text();
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(current.count(), 0);
    EXPECT_EQ(total.count(), 0);
    EXPECT_EQ(c.ElapsedLabel->text(), elapsed);  // the clock stands still while paused
    EXPECT_EQ(c.ClipLabel->text(), label);

    // The tray's entry resumes as the button would.
    Form().Tray->PauseAction->trigger();
    EXPECT_EQ(c.ActionButton->text(), "Pause");
    EXPECT_EQ(Form().Tray->PauseAction->text(), "Pause");
    EXPECT_TRUE(c.Clock->isActive());
    EXPECT_TRUE(WaitFor([&] { return total.count() > 0 || c.ActionButton->text() == "Finish"; }, 20000));
    c.CancelButton->click();  // stopped when still running, else closed
  }));
  EXPECT_FALSE(Form().Form_Convert->isVisible());
}

TEST_F(TRunTest, TheBackgroundTakesBothWindowsAndClosingFromThereAsksNothing) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  Form().ApplyProfile(SlowProfile);
  TMessageBoxAnswerer boxes(QMessageBox::Ok);
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    Form().HideInTray();
    EXPECT_FALSE(Form().isVisible());
    EXPECT_FALSE(c.isVisible());
    // "Open Window" brings both back; the run was not started a second time.
    Form().Tray->OpenWindowAction->trigger();
    Settle();
    EXPECT_TRUE(Form().isVisible());
    EXPECT_TRUE(c.isVisible());
    EXPECT_NE(c.ActionButton->text(), "Start");
    Form().HideInTray();
    c.close();
  }));
  EXPECT_TRUE(boxes.Texts().isEmpty());
  // Closed from the notification area, the program ends with its window.
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(Form().Controller->EngineTag(), -1);
}

TEST_F(TRunTest, AFailingTaskIsToldOnceAndTheBatchGoesOn) {
  ASSERT_EQ(Add({"h264_aac.mp4", "mpeg4_mp3.avi"}), 2);
  // The sound encoder of the profile cannot open at 7000 Hz: the task fails once it runs.
  Task(0)->Data.Sample_Rate = 7000;
  // A missing sound file plays nothing and says nothing.
  Form().Form_Preferences->SoundFileEdit->setText(QString::fromStdString(TempDir("nosound") + "/missing.wav"));
  const int playedBefore = Form().CompletionSound.PlayedCount();
  TMessageBoxAnswerer boxes(QMessageBox::Ok);
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForFinish());
    Settle();
    EXPECT_NE(Task(0)->Data.State, "Done");
    EXPECT_EQ(Task(1)->Data.State, "Done");
    c.ActionButton->click();
  }));
  ASSERT_EQ(boxes.Texts().size(), 1);
  EXPECT_EQ(boxes.Texts()[0], FailureWarning);
  EXPECT_EQ(Task(0)->Data.State, "Ready");
  EXPECT_EQ(StreamCodecs(Output("mpeg4_mp3_(new).mpg")), "mpeg1video,mp2");
  Form().CompletionSound.WaitUntilQuiet();
  EXPECT_EQ(Form().CompletionSound.PlayedCount(), playedBefore);
}

TEST_F(TRunTest, ARunThatCannotBeSetUpDoesNotStartAndSaysWhy) {
  const std::string blocker = TempDir("blocked") + "/a file";
  WriteTextFile(blocker, "not a folder");
  const struct {
    const char* Name;
    std::string Folder;       // the output folder ("" keeps the test's own)
    bool WithoutOldFilm;      // the program's data lacks the old-film clip
    const char* Message;
    std::string Detail;       // what the box's detail text says ("" when it has none)
  } cases[] = {
      {"a file for a folder", blocker, false, "                    Error ID=01                    ",
       blocker + " is not a folder"},
      {"a folder below a file", blocker + "/videos", false, "                    Error ID=01                    ",
       blocker + " is not a folder"},
      {"no old-film clip", "", true, "Can not find required files, please reinstall!", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.WithoutOldFilm) {
      const std::string data = TempDir("data");
      fs::copy_file(BinDir() + "/data/format.dat", data + "/format.dat");
      CreateRunForm(data);
    }
    if (!c.Folder.empty()) Form().OutputFolderEdit->setText(QString::fromStdString(c.Folder));
    ASSERT_EQ(Add({"h264_aac.mp4"}), 1);
    TMessageBoxAnswerer boxes(QMessageBox::Ok);
    EXPECT_FALSE(RunBatch([](TForm_Convert&) {}));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(boxes.Texts()[0], c.Message);
    EXPECT_EQ(boxes.Details()[0].toStdString(), c.Detail);
    EXPECT_EQ(Task(0)->Data.State, "Ready");
    // Nothing is left behind in the output folder, not even an empty file.
    if (c.Folder.empty()) {
      EXPECT_TRUE(fs::is_empty(OutputDir));
    }
    // The hidden log keeps the reason too.
    if (!c.Detail.empty()) {
      EXPECT_TRUE(Form().HiddenLog->toPlainText().contains(QString::fromStdString(c.Detail)));
    }
    Form().Clear1Click();
  }
}

TEST_F(TRunTest, AFreshProgramMakesItsOutputFolderAtTheFirstRun) {
  // A program folder of its own with no settings yet: the output folder is the program's "Output", which does
  // not exist before the first run.
  ProgramDir = TempDir("program");
  SettingsDir = TempDir("settings");
  CreateForm();
  Form().SystemPower = std::make_unique<TPowerRecorder>(PowerCalls);
  const std::string output = ProgramDir + "/Output";
  ASSERT_EQ(Form().OutputFolderEdit->text().toStdString(), output);
  ASSERT_FALSE(fs::exists(output));
  ASSERT_EQ(Add({"h264_aac.mp4", "mpeg4_mp3.avi"}), 2);
  TMessageBoxAnswerer boxes(QMessageBox::Ok);
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForFinish());
    c.ActionButton->click();
  }));
  EXPECT_TRUE(boxes.Texts().isEmpty());
  EXPECT_EQ(StreamCodecs(output + "/h264_aac_(new).mpg"), "mpeg1video,mp2");
  EXPECT_EQ(StreamCodecs(output + "/mpeg4_mp3_(new).mpg"), "mpeg1video,mp2");
  EXPECT_EQ(Task(0)->Data.State, "Done");
  EXPECT_EQ(Task(1)->Data.State, "Done");
}

TEST_F(TRunTest, PauseDuringAStopDoesNotHoldTheStopUp) {
  ASSERT_EQ(Add({"join_10s.mp4"}), 1);
  Form().ApplyProfile(SlowProfile);
  auto* dispatcher = dynamic_cast<TQtMainThreadDispatcher*>(MainThreadDispatcher());
  ASSERT_NE(dispatcher, nullptr);
  TMessageBoxAnswerer boxes(QMessageBox::Ok);
  std::thread presser;
  bool pressedDuringStop = false;
  bool pauseWasOffered = true;
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForProgress());
    // The moment the stop begins, a click on "Pause" and on the tray's "Pause" is handed to the window thread
    // from another thread: the only way anything reaches the window while the engine waits for the stopped
    // task. It runs inside that wait, as a click would if the wait handled input.
    QObject::connect(Form().Controller.get(), &TRunController::StateChanged, &c, [&](TRunState state) {
      if (state != rsStopping || presser.joinable()) return;
      presser = std::thread([&] {
        RunInMainThread([&] {
          pressedDuringStop = Form().Controller->State() == rsStopping;
          pauseWasOffered = c.ActionButton->isEnabled() || Form().Tray->PauseAction->isEnabled();
          QTest::mouseClick(c.ActionButton, Qt::LeftButton);
          Form().Tray->PauseAction->trigger();
          Form().TrayPauseClick();
        });
      });
      EXPECT_TRUE(WaitWithoutEvents([&] { return dispatcher->HasPendingCalls(); }, 5000));
    });
    c.CancelButton->click();  // "OK": stopped, and the window closes once the task has ended
  }));
  if (presser.joinable()) presser.join();
  EXPECT_TRUE(pressedDuringStop);
  EXPECT_FALSE(pauseWasOffered);
  EXPECT_EQ(boxes.Texts().size(), 1);
  EXPECT_FALSE(Form().Form_Convert->isVisible());
  EXPECT_EQ(Task(0)->Data.State, "Ready");
  EXPECT_EQ(Form().Controller->State(), rsIdle);
  // Nothing was left paused: a new batch can be set up at once.
  EXPECT_TRUE(Form().Controller->NewBatch(Form().RunSettings()));
}

TEST_F(TRunTest, ASourceThatVanishedStopsTheRunAndTakesTheTasksBeforeItsFilesAway) {
  // The first task is set up (its output file made) before the second one turns out to be unreadable.
  const std::string gone = TempDir("gone") + "/gone.mp4";
  fs::copy_file(Fixture("h264_aac.mp4").toStdString(), gone);
  ASSERT_EQ(Form().AddFiles({Fixture("h264_aac.mp4"), QString::fromStdString(gone)}), 2);
  fs::remove(gone);
  TMessageBoxAnswerer boxes(QMessageBox::Ok);
  EXPECT_FALSE(RunBatch([](TForm_Convert&) {}));
  ASSERT_EQ(boxes.Texts().size(), 1);
  EXPECT_EQ(boxes.Texts()[0], "                    Error ID=01                    ");
  EXPECT_TRUE(fs::is_empty(OutputDir));
  EXPECT_EQ(Form().FFEngine->TaskCount(), 0);
}

TEST_F(TRunTest, TheAfterDoneActionFollowsTheEndOfTheBatch) {
  const struct {
    TAfterDoneAction Action;
    bool ClosesProgram;
    bool OpensFolder;
    const char* Power;
  } cases[] = {
      {adNoAction, false, false, ""},     {adExit, true, false, ""},        {adOpenFolder, false, true, ""},
      {adExitAndOpenFolder, true, true, ""}, {adRestart, false, false, "Reboot"}, {adShutDown, false, false, "PowerOff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Action));
    CreateRunForm();
    PowerCalls->clear();
    TUrlRecorder folders({"file"});
    ASSERT_EQ(Add({"h264_aac.mp4"}), 1);
    Form().Form_Preferences->AfterDoneList->setCurrentIndex(c.Action);
    bool closedByItself = false;
    ASSERT_TRUE(RunBatch([&](TForm_Convert& window) {
      ASSERT_TRUE(WaitForFinish());
      Settle();
      closedByItself = !window.isVisible();
      if (!closedByItself) window.ActionButton->click();
    }));
    EXPECT_EQ(closedByItself, c.ClosesProgram);
    if (c.ClosesProgram) {
      EXPECT_TRUE(WaitFor([&] { return !Form().isVisible(); }, 3000));  // a second after the progress window
    } else {
      EXPECT_FALSE(Form().CloseTimer->isActive());
      EXPECT_TRUE(Form().isVisible());
    }
    ASSERT_EQ(folders.Urls.size(), c.OpensFolder ? 1 : 0);
    if (c.OpensFolder) {
      EXPECT_EQ(folders.Urls[0].toLocalFile().toStdString(), OutputDir);
    }
    EXPECT_EQ(PowerCalls->join(","), c.Power);
  }
}

TEST_F(TRunTest, AMergeGroupIsConvertedThenJoinedAndItsTemporaryFilesGo) {
  ASSERT_EQ(Add({"h264_aac.mp4", "mpeg4_mp3.avi"}), 2);
  // A merge group of both files, as the merge dialog leaves it: the group carries the profile, the members
  // their own source facts.
  TTree group = Task(0)->Data;
  group.IsMerge = true;
  group.TaskID = Form().TaskIdCounter++;
  group.SourceFile = group.OutputName = group.Caption = "Merged Item 1";
  std::vector<TTree> members = {Task(0)->Data, Task(1)->Data};
  Form().Clear1Click();
  TTaskNode* node = Form().TreeModel->AppendTask(group);
  for (TTree& member : members) {
    member.TaskID = Form().TaskIdCounter++;
    Form().TreeModel->AppendChild(node, member, false);
  }
  Form().RepaintTree();
  Settle();

  std::vector<std::string> temporary;
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_EQ(Form().Controller->MergeGroups().size(), 1u);
    temporary = Form().Controller->MergeGroups()[0].TemporaryFiles;
    ASSERT_TRUE(WaitForFinish());
    // The members were converted, then joined without preview frames.
    EXPECT_FALSE(c.PreviewCheck->isEnabled());
    EXPECT_EQ(node->Data.State, "Done");
    c.ActionButton->click();
  }));
  ASSERT_EQ(temporary.size(), 2u);  // the two members, converted
  for (const std::string& file : temporary) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(Form().Controller->MergeGroups().empty());
  EXPECT_TRUE(Form().Form_Convert->PreviewCheck->isEnabled());
  const std::string joined = Output("Merged Item 1_(new).mpg");
  EXPECT_EQ(StreamCodecs(joined), "mpeg1video,mp2");
  const std::string duration =
      RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + ShellQuote(joined));
  EXPECT_NEAR(std::stod(duration.empty() ? "0" : duration), 4.0, 0.3);
}
