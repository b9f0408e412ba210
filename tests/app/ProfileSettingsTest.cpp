// The profile settings dialog of the real main window ("Advanced", "Profile Settings"): its lists filled from
// the task's profile, every change reaching the task at once, "Cancel" and "Default", and "Save as" with the
// name dialog, User.ini, the "User Defined" menu and the saved profile after a restart.
#include <filesystem>

#include <QApplication>
#include <QTest>

#include "RunTestSupport.h"
#include "app/ProfileBar.h"
#include "app/ProfileMenuWidget.h"
#include "app/TaskTreeModel.h"
#include "common/TestSupport.h"
#include "dialogs/ConvertDialog.h"
#include "dialogs/ProfileSettingsDialog.h"
#include "dialogs/SaveProfileDialog.h"
#include "model/CatalogueFixture.h"
#include "model/IniFile.h"

namespace {
namespace fs = std::filesystem;

// The built-in profile the tests start from: 352*288, 1150 kbps, 25 fps, 44100 Hz, 224 kbps, stereo, "mp2a",
// no video encoders of its own.
constexpr const char* Mpeg1 = "MPEG-1 Video";

// Used on the dialog's lists and on the main window's boxes alike, so that whole lists can be
// compared, order included.
QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// The profile menu keeps an item's profile name in data(), so the captions are read from there and
// not from text().
QStringList ActionCaptions(const QMenu* menu) {
  QStringList captions;
  for (const QAction* a : menu->actions()) captions << a->data().toString();
  return captions;
}

// Drives the settings dialog and the name dialog of the current form. Both are fetched through
// Form() on each call, because a restart with CreateRunForm replaces the form, and a reference
// kept from before would point into the old one.
class ProfileSettings : public TRunTest {
protected:
  void SetUp() override {
    TRunTest::SetUp();
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on a
    // form that did not start.
    ASSERT_FALSE(Form().StartupFailed());
  }
  TForm_seting& Dialog() { return *Form().Form_seting; }
  TForm_SavePro& NameDialog() { return *Form().Form_SavePro; }
  // Finds a list by its object name. This works while the dialog is closed too, which the test of
  // "Cancel" relies on.
  QComboBox* List(const char* name) {
    auto* box = Dialog().findChild<QComboBox*>(name);
    EXPECT_NE(box, nullptr) << name;
    return box;
  }
  // Chooses by text. setCurrentIndex signals a change only if the index differs from the current
  // one, so a pick should name an item that is not selected yet. The ASSERT ends Pick alone, not
  // the test that called it.
  void Pick(const char* list, const QString& item) {
    QComboBox* box = List(list);
    const int index = box->findText(item);
    ASSERT_GE(index, 0) << list << ": " << item.toStdString();
    box->setCurrentIndex(index);
  }
  // Opens the dialog with "Advanced" and runs inside it; inside should close it.
  void WithDialog(const std::function<void()>& inside) {
    // The script has to be in place before the click, since a modal dialog holds up the caller
    // until it is closed. Done() counts the steps that ran, so 1 means that the dialog came up and
    // inside was run.
    TDialogScript script(&Dialog(), {inside});
    Form().AdvancedButton->click();
    Settle();
    EXPECT_EQ(script.Done(), 1) << "the dialog was not shown";
  }
  std::string UserIni() const { return SettingsDir + "/User.ini"; }
  // The names the "User Defined" submenu lists, in order.
  QStringList UserMenu() { return ActionCaptions(Form().ProfileMenu->RootMenu("R14")); }
  // "Save as" with a name (answered in the name dialog).
  void SaveAs(const QString& name) {
    TDialogScript naming(&NameDialog(), {[&] {
                           NameDialog().NameEdit->setText(name);
                           NameDialog().OKButton->click();
                         }});
    Dialog().SaveAsButton->click();
    EXPECT_EQ(naming.Done(), 1);
  }
};

TEST_F(ProfileSettings, TheListsShowTheTasksProfileAndEveryChangeReachesTheTaskAtOnce) {
  Add({"h264_aac.mp4"});
  ASSERT_EQ(Task(0)->Data.ProfileName, Mpeg1);
  // A reference into the live task, so each check below sees what the dialog has written by then.
  TTree& t = Task(0)->Data;
  // Set by hand, so that the return to "Ready" after the changes can be seen.
  t.State = "Done";
  const TFormat& profile = Form().Catalogue.Profiles[static_cast<std::size_t>(t.ProfileIndex)];
  EXPECT_TRUE(Form().findChild<QAction*>("ProfileSettings1")->isEnabled());

  WithDialog([&] {
    EXPECT_EQ(Dialog().windowTitle(), "Profile settings");
    EXPECT_FALSE(Dialog().windowFlags() & Qt::WindowCloseButtonHint);
    QStringList captions;
    for (const QLabel* label : Dialog().findChildren<QLabel*>()) captions << label->text();
    for (const char* caption : {"Resolution:", "Bit Rate:", "Frame Rate:", "Encoder:", "Aspect Ratio:", "Sample Rate:",
                                "Channels:", "Volume:"})
      EXPECT_TRUE(captions.contains(caption)) << caption;
    // Each row gives a list, all its items and the selected one. Sizes and bit rates must match
    // the main window's boxes, and frame rates the comma-separated list of the profile itself; the
    // other lists are fixed.
    const struct {
      const char* List;
      QStringList Items;
      QString Selected;
    } lists[] = {
        {"Video_size1", Items(Form().VideoSizeBox), "352*288"},
        {"video_quality1", Items(Form().VideoBitrateBox), "1150 kbps"},
        {"Video_FrameRate", QString::fromStdString(profile.FrameRateList).split(','), "25 fps"},
        {"Video_Encoder", {"Default"}, "Default"},  // the profile names no video encoder
        {"AspectRatio", {"Auto", "4:3", "16:9", "37:20", "47:20"}, "Auto"},
        {"audio_quality1", Items(Form().AudioBitrateBox), "224 kbps"},
        {"Audio_SampleRate", {"32000 Hz", "44100 Hz", "48000 Hz"}, "44100 Hz"},
        {"Channels", {"1 Channel Mono", "2 Channels Stereo"}, "2 Channels Stereo"},
        {"Audio_Encoder", {"mp2a", "mp3"}, "mp2a"},
        {"Audio_Volume", {"Keep original volume", "255", "225", "200", "180", "150", "100", "50", "0"},
         "Keep original volume"},
    };
    for (const auto& l : lists) {
      QComboBox* box = List(l.List);
      EXPECT_EQ(Items(box), l.Items) << l.List;
      EXPECT_EQ(box->currentText(), l.Selected) << l.List;
      EXPECT_FALSE(box->isEditable()) << l.List;
    }
    // List reports a missing box, so this one must exist and yet stay hidden and empty.
    EXPECT_FALSE(List("Norm")->isVisible());
    EXPECT_EQ(List("Norm")->count(), 0);

    // Each change has its own check, which runs straight after the pick and before any button is
    // pressed. That shows the value is written on the change and not on "OK". Bit rates are held
    // in bits per second, so "3000 kbps" becomes 3000000. Size and both bit rates must also appear
    // in the main window's boxes.
    const struct {
      const char* List;
      const char* Item;
      std::function<bool()> Taken;
    } changes[] = {
        {"Video_FrameRate", "29.97 fps", [&] { return t.Frame_Rate == 29.97; }},
        {"Audio_SampleRate", "48000 Hz", [&] { return t.Sample_Rate == 48000; }},
        {"Channels", "1 Channel Mono", [&] { return t.Channels == 1; }},
        {"Audio_Encoder", "mp3", [&] { return t.AudioEncoder == "mp3"; }},
        {"AspectRatio", "16:9", [&] { return t.AspectRatio == "16:9"; }},
        {"Audio_Volume", "150", [&] { return t.Volume == 150; }},
        {"Video_size1", "640*480",
         [&] { return t.Width == 640 && t.Height == 480 && Form().VideoSizeBox->currentText() == "640*480"; }},
        {"video_quality1", "3000 kbps",
         [&] { return t.Video_Bitrate == 3000000 && Form().VideoBitrateBox->currentText() == "3000 kbps"; }},
        {"audio_quality1", "128 kbps",
         [&] { return t.Audio_Bitrate == 128000 && Form().AudioBitrateBox->currentText() == "128 kbps"; }},
    };
    for (const auto& c : changes) {
      Pick(c.List, c.Item);
      EXPECT_TRUE(c.Taken()) << c.List << " " << c.Item;
    }
    EXPECT_EQ(t.State, "Ready");
    // 2 s at 3000 + 128 kbit/s.
    EXPECT_EQ(t.EstimatedSize, "0.78 MB");
    // 3128 kbit/s over 2 s is 6,256,000 bits or 782,000 bytes, which is 0.78 MB at a million bytes
    // each. The tree must show the same text as the task holds.
    EXPECT_EQ(Form().TreeModel->data(Form().TreeModel->IndexOf(Task(0), TTaskTreeModel::ColEstimatedSize)).toString(),
              "0.78 MB");
    // A main-window box and its twin in the dialog show the same.
    Form().VideoSizeBox->setCurrentIndex(Form().VideoSizeBox->findText("320*240"));
    // The table above went from the dialog to the main window; this is the other direction, with
    // the dialog still open.
    EXPECT_EQ(List("Video_size1")->currentText(), "320*240");
    EXPECT_EQ(t.Width, 320);
    Dialog().OKButton->click();
  });
  // "OK" only closes: the task keeps what was chosen.
  EXPECT_EQ(t.Volume, 150);
  EXPECT_DOUBLE_EQ(t.Frame_Rate, 29.97);
  EXPECT_EQ(t.Width, 320);
}

TEST_F(ProfileSettings, CancelPutsBackWhatTheTaskHadWhenTheDialogOpened) {
  Add({"h264_aac.mp4"});
  TTree& t = Task(0)->Data;
  // This opening ends with "OK", so 4:3 and 200 are where the next one starts. "Cancel" must go
  // back to these and not to the profile's own "Auto" and original volume.
  WithDialog([&] {
    Pick("AspectRatio", "4:3");
    Pick("Audio_Volume", "200");
    Dialog().OKButton->click();
  });
  // A copy, since t itself changes with every pick in the next opening.
  const TTree before = t;
  t.State = "Done";  // converted since

  WithDialog([&] {
    Pick("Video_FrameRate", "29.97 fps");
    Pick("Audio_SampleRate", "32000 Hz");
    Pick("video_quality1", "3000 kbps");
    Pick("Video_size1", "640*480");
    Pick("AspectRatio", "16:9");
    Pick("Audio_Volume", "0");
    // Makes sure that the estimate really moved; otherwise finding the old one after "Cancel"
    // would prove nothing.
    EXPECT_NE(t.EstimatedSize, before.EstimatedSize);
    Dialog().CancelButton->click();
  });
  EXPECT_DOUBLE_EQ(t.Frame_Rate, 25);
  EXPECT_EQ(t.Sample_Rate, 44100);
  EXPECT_EQ(t.Video_Bitrate, 1150000);
  EXPECT_EQ(t.Width, 352);
  EXPECT_EQ(t.Height, 288);
  EXPECT_EQ(t.AspectRatio, "4:3");  // chosen before this opening, so kept
  EXPECT_EQ(t.Volume, 200);
  EXPECT_EQ(t.EstimatedSize, before.EstimatedSize);
  // A change sets the state to "Ready". Once all changes are taken back, the finished conversion
  // counts again, so the state has to return as well.
  EXPECT_EQ(t.State, "Done");
  // The lists show the task again.
  EXPECT_EQ(Form().VideoBitrateBox->currentText(), "1150 kbps");
  EXPECT_EQ(List("Video_FrameRate")->currentText(), "25 fps");
  EXPECT_EQ(List("AspectRatio")->currentText(), "4:3");
  EXPECT_EQ(List("Audio_Volume")->currentText(), "200");

  // Escape cancels too.
  WithDialog([&] {
    Pick("Channels", "1 Channel Mono");
    // QDialog turns Escape into reject() without a click on the button, so this is a second way
    // out that must restore the task too.
    QTest::keyClick(&Dialog(), Qt::Key_Escape);
  });
  EXPECT_EQ(t.Channels, 2);
}

TEST_F(ProfileSettings, DefaultPutsBackTheProfilesValuesTheSourcesShapeAndTheOriginalVolume) {
  Add({"h264_aac.mp4"});
  TTree& t = Task(0)->Data;
  // Not const, because the size list of this catalogue entry is replaced in place below.
  TFormat& profile = Form().Catalogue.Profiles[static_cast<std::size_t>(t.ProfileIndex)];
  // A profile whose own size is not among its sizes: the list shows its last size, the task keeps the
  // profile's.
  profile.SizeList = "Keep Original,320*240,640*480";
  WithDialog([&] {
    // These picks move the task away from the profile's values, so the checks after "Default" can
    // tell a value put back from one that never changed.
    Pick("Video_size1", "320*240");
    Pick("video_quality1", "800 kbps");
    Pick("Video_FrameRate", "30 fps");
    Pick("Audio_SampleRate", "48000 Hz");
    Pick("Channels", "1 Channel Mono");
    Pick("Audio_Encoder", "mp3");
    Pick("AspectRatio", "37:20");
    Pick("Audio_Volume", "50");
    Dialog().DefaultButton->click();

    // 352*288 is not among the three sizes, so the list ends up on 640*480. Showing that item must
    // not count as a choice, or the task would be given 640*480 in place of the profile's size.
    EXPECT_EQ(t.Width, 352);
    EXPECT_EQ(t.Height, 288);
    EXPECT_EQ(List("Video_size1")->currentText(), "640*480");
    EXPECT_EQ(t.Video_Bitrate, 1150000);
    EXPECT_DOUBLE_EQ(t.Frame_Rate, 25);
    EXPECT_EQ(t.Sample_Rate, 44100);
    EXPECT_EQ(t.Channels, 2);
    EXPECT_EQ(t.AudioEncoder, "mp2a");
    EXPECT_EQ(t.VideoEncoder, "Default");
    EXPECT_EQ(t.AspectRatio, "Auto");
    // -1 stands for the original volume, which the list shows as "Keep original volume".
    EXPECT_EQ(t.Volume, -1);
    EXPECT_EQ(t.EstimatedSize, "0.34 MB");  // 2 s at 1150 + 224 kbit/s
    EXPECT_EQ(t.State, "Ready");
    // The size list is not in this table, because here it differs from the task on purpose, as
    // checked above.
    const struct {
      const char* List;
      const char* Selected;
    } shown[] = {{"video_quality1", "1150 kbps"},   {"Video_FrameRate", "25 fps"}, {"Audio_SampleRate", "44100 Hz"},
                 {"Channels", "2 Channels Stereo"}, {"Audio_Encoder", "mp2a"},    {"AspectRatio", "Auto"},
                 {"Audio_Volume", "Keep original volume"}};
    for (const auto& s : shown) EXPECT_EQ(List(s.List)->currentText(), s.Selected) << s.List;
    EXPECT_EQ(Form().VideoBitrateBox->currentText(), "1150 kbps");
    Dialog().OKButton->click();
  });
}

TEST_F(ProfileSettings, AdvancedAndTheMenuEntryNeedATaskWithAProfile) {
  QAction* entry = Form().findChild<QAction*>("ProfileSettings1");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), "Profile Settings");
  EXPECT_FALSE(Form().AdvancedButton->isEnabled());
  EXPECT_FALSE(entry->isEnabled());
  Add({"audio.mp3"});  // a video profile does not fit a sound file
  // The button and the menu entry follow the same rule, so they are checked side by side at every
  // step.
  EXPECT_FALSE(Form().AdvancedButton->isEnabled());
  EXPECT_FALSE(entry->isEnabled());
  Add({"h264_aac.mp4"});
  // Adding a task that has a profile is enough to enable both; the test makes no selection of its
  // own.
  EXPECT_TRUE(Form().AdvancedButton->isEnabled());
  EXPECT_TRUE(entry->isEnabled());

  // The script stays in place for both triggers. Done() reaches 1 with the first and must still be
  // 1 after the second, when the entry is disabled.
  TDialogScript script(&Dialog(), {[&] { Dialog().OKButton->click(); }});
  entry->trigger();
  Settle();
  EXPECT_EQ(script.Done(), 1);
  SelectTasks({});
  EXPECT_FALSE(entry->isEnabled());
  entry->trigger();  // nothing happens
  Settle();
  EXPECT_EQ(script.Done(), 1);
}

TEST_F(ProfileSettings, ASavedProfileIsListedAppliedAndKeptAcrossARestartAndConverts) {
  Add({"h264_aac.mp4"});
  TTree& t = Task(0)->Data;
  // Saved profiles follow the built-in ones in the catalogue, so this count is also the position
  // of the first one saved.
  const int builtIn = Form().Catalogue.BuiltInCount;
  // Kept from before the save, which moves t.ProfileIndex on to the new profile, while User.ini
  // has to name the one it was made from.
  const int origin = t.ProfileIndex;
  WithDialog([&] {
    EXPECT_TRUE(Dialog().SaveAsButton->isEnabled());
    Pick("Video_size1", "320*240");
    Pick("Video_FrameRate", "29.97 fps");
    Pick("audio_quality1", "128 kbps");
    // Written out here in place of SaveAs, because the title, the label and the offered name have
    // to be checked before the name dialog is answered.
    TDialogScript naming(&NameDialog(), {[&] {
                           EXPECT_EQ(NameDialog().windowTitle(), "Save Profile As");
                           EXPECT_EQ(NameDialog().findChild<QLabel*>()->text(), "Please enter the name:");
                           // The name offered is the task's profile's.
                           EXPECT_EQ(NameDialog().findChild<QLineEdit*>("Edit1")->text(), Mpeg1);
                           NameDialog().NameEdit->setText("Small film");
                           NameDialog().OKButton->click();
                         }});
    Dialog().SaveAsButton->click();
    EXPECT_EQ(naming.Done(), 1);
    // The task goes by the new profile, which is the user's: it is not saved again.
    EXPECT_EQ(t.ProfileIndex, builtIn);
    EXPECT_EQ(t.ProfileName, "Small film");
    EXPECT_FALSE(Dialog().SaveAsButton->isEnabled());
    Dialog().OKButton->click();
  });
  ASSERT_EQ(Form().Catalogue.Count(), builtIn + 1);
  const TFormat& saved = Form().Catalogue.Profiles[static_cast<std::size_t>(builtIn)];
  EXPECT_EQ(saved.Name, "Small film");
  // 14 is the category listed under R14, which is why the profile turns up in that submenu.
  EXPECT_EQ(saved.categoryid, 14);
  EXPECT_EQ(saved.Width, 320);
  EXPECT_DOUBLE_EQ(saved.Frame_Rate, 29.97);
  EXPECT_EQ(saved.Extension, ".mpg");  // the rest is the profile it was saved from
  EXPECT_EQ(UserMenu(), QStringList({"Small film"}));
  // Items of saved profiles are named U plus the catalogue position, where built-in ones have a C.
  EXPECT_EQ(Form().ProfileMenu->RootMenu("R14")->actions()[0]->objectName(), QString("U%1").arg(builtIn));
  EXPECT_EQ(Form().TreeModel->data(Form().TreeModel->IndexOf(Task(0), TTaskTreeModel::ColProfile)).toString(),
            "Small film");
  const TIniFile user(UserIni());
  EXPECT_EQ(user.ReadInteger("Save_1", "Index", -9), origin);
  EXPECT_EQ(user.ReadString("Save_1", "Name", ""), "Small film");
  EXPECT_EQ(user.ReadInteger("Save_1", "categoryid", -9), 14);
  EXPECT_EQ(user.ReadInteger("Save_1", "Width", -9), 320);
  // Read as text, to see that the file holds 29.97 as such and not a longer run of digits.
  EXPECT_EQ(user.ReadString("Save_1", "Frame_Rate", ""), "29.97");
  EXPECT_EQ(user.ReadInteger("Save_1", "Audio_Bitrate", -9), 128000);
  // A missing key would give the default -9. Reading -1 shows that the unused slot is written out,
  // with -1 as its Index.
  EXPECT_EQ(user.ReadInteger("Save_2", "Index", -9), -1);

  // The next start reads it back, lists it and applies it like any profile.
  CreateRunForm();
  ASSERT_EQ(Form().Catalogue.Count(), builtIn + 1);
  EXPECT_EQ(Form().Catalogue.Profiles[static_cast<std::size_t>(builtIn)].Name, "Small film");
  EXPECT_EQ(UserMenu(), QStringList({"Small film"}));
  Add({"h264_aac.mp4"});
  SelectTasks({0});
  Choose("R14", 0);
  TTree& again = Task(0)->Data;
  EXPECT_EQ(again.ProfileName, "Small film");
  EXPECT_EQ(again.Width, 320);
  WithDialog([&] {
    // The restarted form still knows that this profile is the user's own, so it cannot be saved
    // again.
    EXPECT_FALSE(Dialog().SaveAsButton->isEnabled());
    EXPECT_EQ(List("Video_FrameRate")->currentText(), "29.97 fps");
    Dialog().OKButton->click();
  });
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForFinish());
    // The button is pressed only after the batch has finished, so the output checked below is
    // complete.
    c.ActionButton->click();
  }));
  const std::string output = Output("h264_aac_(new).mpg");
  ASSERT_TRUE(fs::exists(output));
  EXPECT_EQ(StreamCodecs(output), "mpeg1video,mp2");
  int status = -1;
  const std::string video = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate "
                                       "-of csv=p=0 " + ShellQuote(output), &status);
  // The size is the saved profile's 320*240 and not the 352*288 it was made from. 29.97 fps
  // becomes the exact rate 30000/1001, which is about 29.97003.
  EXPECT_EQ(video, "320,240,30000/1001\n");
}

TEST_F(ProfileSettings, ANameMustBeGivenAndATakenOneIsUsedOnlyWhenTheUserSaysSo) {
  Add({"h264_aac.mp4"});
  const int count = Form().Catalogue.Count();
  TMessageBoxAnswerer answerer(QMessageBox::Ok);
  WithDialog([&] {
    // The name dialog comes up three times, one step for each. Blanks alone are refused with a
    // message, a taken name is given up with Cancel in the question, and then the name dialog
    // itself is cancelled.
    TDialogScript naming(&NameDialog(), {[&] {
                                           NameDialog().NameEdit->setText("   ");
                                           NameDialog().OKButton->click();
                                         },
                                         [&] {
                                           // Changed only in this step, because the message about
                                           // the blank name before it is still answered with Ok.
                                           answerer.SetAnswer(QMessageBox::Cancel);
                                           // In lower case on purpose: it clashes with "MPEG-1
                                           // Video" because names are compared without regard to
                                           // case.
                                           NameDialog().NameEdit->setText("mpeg-1 video");
                                           NameDialog().OKButton->click();
                                         },
                                         [&] { NameDialog().CancelButton->click(); }});
    Dialog().SaveAsButton->click();
    EXPECT_EQ(naming.Done(), 3);
    Dialog().OKButton->click();
  });
  ASSERT_EQ(answerer.Texts().size(), 2);
  EXPECT_EQ(answerer.Texts()[0], "Please enter a name for the profile.");
  EXPECT_TRUE(answerer.Texts()[1].startsWith("A profile named \"mpeg-1 video\" already exists."))
      << answerer.Texts()[1].toStdString();
  EXPECT_EQ(Form().Catalogue.Count(), count);
  // A save that is given up does not even create the file.
  EXPECT_FALSE(fs::exists(UserIni()));
  EXPECT_EQ(Task(0)->Data.ProfileName, Mpeg1);

  // Said yes to: a second profile of that name.
  answerer.SetAnswer(QMessageBox::Ok);
  // Now the question is answered with Ok, so one step is enough. The built-in profile stays, and
  // the new one of the same name is listed under "User Defined".
  WithDialog([&] {
    SaveAs(QString::fromStdString(Mpeg1));
    Dialog().OKButton->click();
  });
  EXPECT_EQ(Form().Catalogue.Count(), count + 1);
  EXPECT_EQ(UserMenu(), QStringList({Mpeg1}));
}

TEST_F(ProfileSettings, TheOldestOfTwentyGoesOnlyWhenTheUserSaysSo) {
  std::string text;
  // Fills all twenty slots. Save_1 is the newest and Save_20 the oldest, so "Saved 20" is the one
  // that has to make room.
  for (int n = 1; n <= 20; ++n)
    text += "[Save_" + std::to_string(n) + "]\nIndex=0\nName=Saved " + std::to_string(n) + "\ncategoryid=14\n"
            "Width=352\nHeight=288\nVideo_Bitrate=1150000\nFrame_Rate=25\nSample_Rate=44100\nAudio_Bitrate=224000\n"
            "Channels=2\n";
  WriteTextFile(UserIni(), text);
  CreateRunForm();
  ASSERT_EQ(UserMenu().size(), 20);
  text = ReadTextFile(UserIni());  // as the start left it: it named each profile's base
  Add({"h264_aac.mp4"});
  TMessageBoxAnswerer answerer(QMessageBox::Cancel);
  WithDialog([&] {
    SaveAs("Newest");
    Dialog().OKButton->click();
  });
  // The question names the profile that would be lost. After Cancel the file must hold the very
  // same text, with no slot moved.
  ASSERT_EQ(answerer.Texts().size(), 1);
  EXPECT_TRUE(answerer.Texts()[0].contains("\"Saved 20\"")) << answerer.Texts()[0].toStdString();
  EXPECT_EQ(ReadTextFile(UserIni()), text);

  answerer.SetAnswer(QMessageBox::Ok);
  WithDialog([&] {
    SaveAs("Newest");
    Dialog().OKButton->click();
  });
  // The new profile takes slot 1 and the others move down by one: "Saved 1" goes to slot 2, "Saved
  // 19" to slot 20, and "Saved 20" drops out. Menu and file keep the same order.
  const QStringList listed = UserMenu();
  ASSERT_EQ(listed.size(), 20);
  EXPECT_EQ(listed.front(), "Newest");
  EXPECT_EQ(listed.back(), "Saved 19");
  const TIniFile user(UserIni());
  EXPECT_EQ(user.ReadString("Save_1", "Name", ""), "Newest");
  EXPECT_EQ(user.ReadString("Save_20", "Name", ""), "Saved 19");
}

TEST_F(ProfileSettings, AUserIniThatCannotBeWrittenIsToldAndLeftAsItWas) {
  const std::string text = "[Save_1]\nIndex=0\nName=Mine\ncategoryid=14\nWidth=352\nHeight=288\n";
  WriteTextFile(UserIni(), text);
  // Made read-only before the form starts. A start normally adds the base's name to each saved
  // profile, and here that must not change the file either, as the comparison with text at the end
  // shows.
  fs::permissions(UserIni(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  CreateRunForm();
  Add({"h264_aac.mp4"});
  const int count = Form().Catalogue.Count();
  TMessageBoxAnswerer answerer(QMessageBox::Ok);
  WithDialog([&] {
    SaveAs("Another");
    // The task still goes by the built-in profile after the failed save, so "Save as" stays
    // available for another try.
    EXPECT_TRUE(Dialog().SaveAsButton->isEnabled());
    Dialog().OKButton->click();
  });
  ASSERT_EQ(answerer.Texts().size(), 1);
  EXPECT_EQ(answerer.Texts()[0], "The profile could not be saved.");
  // The message itself is general; the reason is found in its details.
  EXPECT_TRUE(answerer.Details()[0].contains("read-only")) << answerer.Details()[0].toStdString();
  EXPECT_EQ(ReadTextFile(UserIni()), text);
  // A failed save must not be half done: catalogue, menu and task all stay as they were, although
  // the name had been accepted.
  EXPECT_EQ(Form().Catalogue.Count(), count);
  EXPECT_EQ(UserMenu(), QStringList({"Mine"}));
  EXPECT_EQ(Task(0)->Data.ProfileName, Mpeg1);
}

}  // namespace

namespace {

// The name of the profile a menu item stands for.
std::string ItemProfileName(TForm1& form, const QString& root, int position) {
  QAction* item = form.ProfileMenu->RootMenu(root)->actions().value(position);
  return item ? item->data().toString().toStdString() : "";
}

// The profile chosen last, as the menu draws it: the caption of the item LastClick names.
std::string LastClickCaption(TForm1& form) {
  return ItemProfileName(form, QString::fromStdString(form.Settings.Root), form.Settings.Subitem);
}

TEST_F(ProfileSettings, TheNewestOfTwoSavedProfilesIsStillChosenAfterARestart) {
  Add({"h264_aac.mp4"});
  for (const char* name : {"First", "Second"}) {
    // Each save moves the task on to the saved profile, so the second round needs a new choice
    // before "Save as" is enabled.
    Choose("R1", 1);  // a built-in profile: only those are saved
    WithDialog([&] {
      SaveAs(name);
      Dialog().OKButton->click();
    });
  }
  ASSERT_EQ(UserMenu(), QStringList({"Second", "First"}));
  // Position 0 was "First" until the second save put "Second" in front, so this is the place where
  // a position and a name are easily mixed up at a restart.
  Choose("R14", 0);
  ASSERT_EQ(Form().ProfileBar->ProfileName(), "Second");

  CreateRunForm();
  // The choice is remembered in several places: the bar, the recent list, LastClick and the
  // profile given to a task added later. All must agree on "Second".
  EXPECT_EQ(Form().ProfileBar->ProfileName(), "Second");
  EXPECT_EQ(ActionCaptions(Form().ProfileMenu->RootMenu("R0")).value(0), "Second");
  EXPECT_EQ(LastClickCaption(Form()), "Second");
  Add({"mpeg4_mp3.avi"});
  EXPECT_EQ(Task(0)->Data.ProfileName, "Second");
}

// An update brings a format.dat with one profile more, in front of the others of its category: the current and
// recent profiles, the one chosen last and the profile each saved one was made from stay what they were. The
// files start as an earlier version left them (positions only) and get the names at the first start.
TEST_F(ProfileSettings, ACatalogueWithOneProfileMoreKeepsEveryRememberedProfile) {
  const TProfileCatalogue shipped = Form().Catalogue;  // the window goes at the restart
  // The fourth item of R2. LastClick below is written as R2 and 3, so it names the same profile as
  // Default, once by its place in the menu and once by its catalogue position.
  const int current = ProfileIndex(ItemProfileName(Form(), "R2", 3));
  const int recent = ProfileIndex(ItemProfileName(Form(), "R1", 1));
  const int base = ProfileIndex(ItemProfileName(Form(), "R2", 5));
  const TFormat expectedBase = shipped.Profiles[base];
  const std::string currentName = shipped.Profiles[current].Name;
  const std::string recentName = shipped.Profiles[recent].Name;
  WriteTextFile(SetupIni(), "[ProFiles]\nDefault=" + std::to_string(current) + "\nRecent_1=" +
                                std::to_string(current) + "\nRecent_2=" + std::to_string(recent) +
                                "\n[LastClick]\nRoot=R2\nSubitem=3\n");
  WriteTextFile(UserIni(), "[Save_1]\nIndex=" + std::to_string(base) +
                               "\nName=Mine\ncategoryid=14\nWidth=320\nHeight=240\nFrame_Rate=25\n");

  // Runs once after each of the two starts, so it fetches the catalogue anew and compares names,
  // because the positions differ after the update. The ASSERT leaves only this lambda, before
  // UserSlots[0] is read from an empty list.
  const auto expectRemembered = [&] {
    const TProfileCatalogue& c = Form().Catalogue;
    EXPECT_EQ(c.Profiles[Form().CurrentProfile].Name, currentName);
    EXPECT_EQ(Form().ProfileBar->ProfileName().toStdString(), currentName);
    EXPECT_EQ(ActionCaptions(Form().ProfileMenu->RootMenu("R0")),
              QStringList({QString::fromStdString(currentName), QString::fromStdString(recentName)}));
    EXPECT_EQ(LastClickCaption(Form()), currentName);
    ASSERT_EQ(UserMenu(), QStringList({"Mine"}));
    const TFormat& mine = c.Profiles[c.UserSlots[0]];
    // The [Save_1] section written above has none of these four values. They can come only from
    // the base profile, so they show whether the right one was found; Width is the saved profile's
    // own.
    EXPECT_EQ(mine.Extension, expectedBase.Extension);
    EXPECT_EQ(mine.Description, expectedBase.Description);
    EXPECT_EQ(mine.IconName, expectedBase.IconName);
    EXPECT_EQ(mine.SizeList, expectedBase.SizeList);
    EXPECT_EQ(mine.Width, 320);
  };
  CreateRunForm();
  {
    // Both runs would report a failure at the same lines of the lambda; the trace tells them
    // apart.
    SCOPED_TRACE("the files of an earlier version");
    expectRemembered();
  }
  // Named from now on, positions beside the names.
  const TIniFile setup(SetupIni());
  // The start has added names to the files. A name still finds its profile after the position has
  // changed, which the second start depends on.
  EXPECT_EQ(setup.ReadString("ProFiles", "DefaultName", ""), currentName);
  EXPECT_EQ(setup.ReadString("ProFiles", "RecentName_2", ""), recentName);
  EXPECT_EQ(setup.ReadString("LastClick", "ProfileName", ""), currentName);
  EXPECT_EQ(setup.ReadInteger("ProFiles", "Default", -9), current);
  const TIniFile user(UserIni());
  EXPECT_EQ(user.ReadString("Save_1", "BaseName", ""), expectedBase.Name);
  EXPECT_EQ(user.ReadInteger("Save_1", "BaseCategory", -9), expectedBase.categoryid);

  // The update.
  TEntryText added;
  added.Name = "Brand-New Player";
  added.Category = 2;
  std::string catalogue = ReadTextFile(BinDir() + "/data/format.dat");
  // The first line keeps its place, and the new entry goes directly behind it, ahead of the
  // existing ones. Remembered positions therefore no longer fit the catalogue.
  catalogue.insert(catalogue.find('\n') + 1, EntryText(added));
  const std::string data = TempDir("updated");
  WriteTextFile(data + "/format.dat", catalogue);
  CreateRunForm(data);
  // Makes sure that the larger catalogue was loaded and that R2 really moved: its item 3 is now
  // item 4. Otherwise the checks below could pass without testing anything.
  ASSERT_EQ(Form().Catalogue.BuiltInCount, shipped.BuiltInCount + 1);
  ASSERT_EQ(ItemProfileName(Form(), "R2", 0), "Brand-New Player");
  {
    SCOPED_TRACE("a catalogue with one profile more");
    expectRemembered();
  }
  // A new task takes the current profile, so this shows that the remembered one is also put to use
  // and not just displayed.
  Add({"h264_aac.mp4"});
  EXPECT_EQ(Task(0)->Data.ProfileName, currentName);
}

}  // namespace
