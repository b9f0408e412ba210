// The preferences: read from Setup.ini when the program starts, every change written at once, "Cancel"
// writes back what the dialog showed when it opened, "Default" the built-in values, and the after-done
// choice kept in step with the main window's menu without being stored.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "AppTestSupport.h"
#include "common/TestSupport.h"
#include "dialogs/PreferencesDialog.h"
#include "model/IniFile.h"

namespace {
// The values the dialog shows, in one comparable line.
std::string Shown(const TForm_Preferences& p) {
  return std::to_string(p.AfterDone()) + "|" + std::to_string(p.ThreadMode()) + "|" +
         p.SnapshotFolder().toStdString() + "|" + std::to_string(p.SnapshotFormat()) + "|" +
         std::to_string(p.SnapshotCount()) + "|" + (p.SoundOn() ? "sound" : "quiet") + "|" +
         p.SoundFile().toStdString() + "|" + (p.ClipAccuracy() ? "Accuracy" : "Speed") + "|" +
         (p.UpdateOn() ? "update" : "no update") + "|" + std::to_string(p.UpdatePeriod());
}
}  // namespace

class PreferencesWindow : public TWindowTest {
protected:
  TForm_Preferences& Prefs() { return *Form().Form_Preferences; }
  std::string Stored(const char* key) { return TIniFile(SetupIni()).ReadString("Setup", key, "(missing)"); }
  std::string Defaults() {
    return "0|3|" + Form().Paths.DefaultSnapshotDir() + "|0|0|sound|" + Form().Paths.DefaultSoundFile() +
           "|Accuracy|update|1";
  }
};

TEST_F(PreferencesWindow, StartsFromSetupIniOrTheDefaults) {
  EXPECT_EQ(Shown(Prefs()), Defaults());
  EXPECT_EQ(Prefs().windowTitle(), "Preferences");
  EXPECT_EQ(Prefs().ComboBox1->itemText(3), "Exit and Open Destinaltion Folder");
  EXPECT_EQ(Prefs().ComboBox2->itemText(4), "Graphics Interchange Format GIF ");
  EXPECT_EQ(Prefs().Sound_complete->text(), "Play sound then the conversion finished.");

  WriteTextFile(SetupIni(),
                "[Setup]\nThreadMode=0\nSnapshot=/pictures/shots\nSnapshot_format=5\nSnapshot_count=12\nSound=0\n"
                "SoundFile=/sounds/bell.wav\nClipMode=0\nUpdate=0\nAutoupdate=2\n");
  CreateForm();
  EXPECT_EQ(Shown(Prefs()), "0|0|/pictures/shots|5|12|quiet|/sounds/bell.wav|Speed|no update|2");
  EXPECT_TRUE(Prefs().Clip_2->isChecked());
  EXPECT_FALSE(Prefs().Clip_1->isChecked());
  // Reading changes nothing in the file.
  EXPECT_EQ(Stored("ThreadMode"), "0");
}

TEST_F(PreferencesWindow, EveryChangeIsWrittenAtOnce) {
  TForm_Preferences& p = Prefs();
  const struct {
    std::function<void()> Change;
    const char* Key;
    std::string Value;
  } cases[] = {
      {[&] { p.ComboBox2->setCurrentIndex(4); }, "Snapshot_format", "4"},
      {[&] { p.PriorityButtons->button(5)->click(); }, "ThreadMode", "5"},
      {[&] { p.ComboBox3->setCurrentIndex(2); }, "Autoupdate", "2"},
      {[&] { p.Clip_2->click(); }, "ClipMode", "0"},
      {[&] { p.Clip_1->click(); }, "ClipMode", "1"},
      {[&] { p.Sound_complete->click(); }, "Sound", "0"},
      {[&] { p.update_check->click(); }, "Update", "0"},
      {[&] { p.Edit2->setText("/somewhere/shots"); }, "Snapshot", "/somewhere/shots"},
      {[&] { p.Edit3->setText("/somewhere/bell.wav"); }, "SoundFile", "/somewhere/bell.wav"},
      {[&] { p.SetSnapshotCount(7); }, "Snapshot_count", "7"},
      {[&] { p.bsSkinButton1->click(); }, "Snapshot_count", "0"},  // "Zero"
  };
  for (const auto& c : cases) {
    c.Change();
    EXPECT_EQ(Stored(c.Key), c.Value) << c.Key;
  }
  // Without the sound its file is kept but cannot be changed; without the check its period neither.
  EXPECT_EQ(p.SoundFile(), "/somewhere/bell.wav");
  EXPECT_FALSE(p.Edit3->isEnabled());
  EXPECT_FALSE(p.YCLButton2->isEnabled());
  EXPECT_FALSE(p.ComboBox3->isEnabled());
  p.Sound_complete->click();
  EXPECT_TRUE(p.Edit3->isEnabled());
  EXPECT_TRUE(p.YCLButton2->isEnabled());
  // The run takes the clip mode from here.
  p.Clip_2->click();
  EXPECT_FALSE(Form().RunSettings().ClipAccuracy);
}

TEST_F(PreferencesWindow, CancelWritesBackWhatTheDialogShowedWhenOpened) {
  Prefs().PriorityButtons->button(2)->click();
  const std::string before = Shown(Prefs());
  // Opened from the menu; the changes and "Cancel" happen while it is up.
  QTimer::singleShot(0, [this] {
    TForm_Preferences& p = Prefs();
    EXPECT_TRUE(p.isVisible());
    p.ComboBox2->setCurrentIndex(3);
    p.PriorityButtons->button(4)->click();
    p.ComboBox1->setCurrentIndex(5);
    EXPECT_EQ(Stored("Snapshot_format"), "3");
    EXPECT_EQ(Stored("ThreadMode"), "4");
    EXPECT_TRUE(Form().AfterDoneItems[5]->isChecked());
    p.CancelButton->click();
  });
  Form().N5671->trigger();
  EXPECT_FALSE(Prefs().isVisible());
  EXPECT_EQ(Shown(Prefs()), before);
  EXPECT_EQ(Stored("Snapshot_format"), "0");
  EXPECT_EQ(Stored("ThreadMode"), "2");
  EXPECT_TRUE(Form().AfterDoneItems[0]->isChecked());

  // "OK" only closes: the changes stay.
  QTimer::singleShot(0, [this] {
    Prefs().ComboBox2->setCurrentIndex(1);
    Prefs().OKButton->click();
  });
  Form().N5671->trigger();
  EXPECT_EQ(Stored("Snapshot_format"), "1");
}

TEST_F(PreferencesWindow, DefaultSetsTheBuiltInValuesButKeepsTheCounter) {
  TForm_Preferences& p = Prefs();
  p.ComboBox1->setCurrentIndex(4);
  p.PriorityButtons->button(0)->click();
  p.Edit2->setText("/elsewhere");
  p.ComboBox2->setCurrentIndex(2);
  p.SetSnapshotCount(9);
  p.Sound_complete->click();
  p.Edit3->setText("/elsewhere/bell.wav");
  p.Clip_2->click();
  p.update_check->click();
  p.ComboBox3->setCurrentIndex(0);
  p.DefaultButton->click();
  std::string expected = Defaults();
  expected.replace(expected.find("|0|sound"), 8, "|9|sound");
  EXPECT_EQ(Shown(p), expected);
  EXPECT_TRUE(Form().AfterDoneItems[0]->isChecked());
  const struct {
    const char* Key;
    std::string Value;
  } stored[] = {{"ThreadMode", "3"},      {"Snapshot", Form().Paths.DefaultSnapshotDir()},
                {"Snapshot_format", "0"}, {"Snapshot_count", "9"},
                {"Sound", "1"},           {"SoundFile", Form().Paths.DefaultSoundFile()},
                {"ClipMode", "1"},        {"Update", "1"},
                {"Autoupdate", "1"}};
  for (const auto& s : stored) EXPECT_EQ(Stored(s.Key), s.Value) << s.Key;
  EXPECT_TRUE(p.Edit3->isEnabled());
  EXPECT_TRUE(p.ComboBox3->isEnabled());
}

TEST_F(PreferencesWindow, TheAfterDoneChoiceFollowsTheMenuAndIsNotKept) {
  Form().AfterDoneItems[5]->trigger();
  EXPECT_EQ(Prefs().ComboBox1->currentText(), "Shut Down");
  EXPECT_EQ(Form().AfterDoneIndex(), 5);
  Prefs().ComboBox1->setCurrentIndex(2);
  EXPECT_TRUE(Form().AfterDoneItems[2]->isChecked());
  EXPECT_FALSE(Form().AfterDoneItems[5]->isChecked());
  EXPECT_EQ(Form().AfterDoneIndex(), 2);
  // A new start begins with "No Action".
  CreateForm();
  EXPECT_EQ(Prefs().AfterDone(), 0);
  EXPECT_TRUE(Form().AfterDoneItems[0]->isChecked());
}
