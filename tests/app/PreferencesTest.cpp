// The preferences: read from Setup.ini when the program starts, every change written at once, "Cancel"
// writes back what the dialog showed when it opened, "Default" the built-in values, and the after-done
// choice kept in step with the main window's menu without being stored.
#include <functional>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "AppTestSupport.h"
#include "common/TestSupport.h"
#include "dialogs/PreferencesDialog.h"
#include "model/IniFile.h"

namespace {
// The values the dialog shows, in one comparable line.
std::string Shown(const TForm_Preferences& p) {
  // The fields stand in a fixed order: after-done index, thread mode, snapshot folder, format and
  // count, sound switch and file, clip mode, update switch and period. Defaults() builds its line
  // in the same order, so a field added or moved here must change there too.
  return std::to_string(p.AfterDone()) + "|" + std::to_string(p.ThreadMode()) + "|" +
         p.SnapshotFolder().toStdString() + "|" + std::to_string(p.SnapshotFormat()) + "|" +
         std::to_string(p.SnapshotCount()) + "|" + (p.SoundOn() ? "sound" : "quiet") + "|" +
         p.SoundFile().toStdString() + "|" + (p.ClipAccuracy() ? "Accuracy" : "Speed") + "|" +
         (p.UpdateOn() ? "update" : "no update") + "|" + std::to_string(p.UpdatePeriod());
}
}  // namespace

class PreferencesWindow : public TWindowTest {
protected:
  // Asked from Form() on each call, so after CreateForm() the tests reach the new window's dialog;
  // a reference taken earlier must not be used past that point.
  TForm_Preferences& Prefs() { return *Form().Form_Preferences; }
  // A fresh TIniFile for each call, so a check sees what has reached the file and not what the
  // dialog holds. A key that is absent reads as "(missing)", which matches none of the expected
  // values.
  std::string Stored(const char* key) { return TIniFile(SetupIni()).ReadString("Setup", key, "(missing)"); }
  std::string Defaults() {
    // Thread mode 3, format 0, count 0 and period 1; the two paths come from the window's own
    // Paths because they are not fixed text.
    return "0|3|" + Form().Paths.DefaultSnapshotDir() + "|0|0|sound|" + Form().Paths.DefaultSoundFile() +
           "|Accuracy|update|1";
  }
};

TEST_F(PreferencesWindow, StartsFromSetupIniOrTheDefaults) {
  EXPECT_EQ(Shown(Prefs()), Defaults());
  EXPECT_EQ(Prefs().windowTitle(), "Preferences");
  EXPECT_EQ(Prefs().AfterDoneList->itemText(3), "Exit and Open Destinaltion Folder");
  // Compared character by character, so the space at the end belongs to the expected caption.
  EXPECT_EQ(Prefs().SnapshotFormatList->itemText(4), "Graphics Interchange Format GIF ");
  EXPECT_EQ(Prefs().SoundCheck->text(), "Play sound then the conversion finished.");

  // Written before CreateForm(), since the values are read when the window is built. The numbers
  // and switches all differ from the defaults (thread mode 0 for 3, count 12 for 0, period 2 for
  // 1), so a key that was not read would show up.
  WriteTextFile(SetupIni(),
                "[Setup]\nThreadMode=0\nSnapshot=/pictures/shots\nSnapshot_format=5\nSnapshot_count=12\nSound=0\n"
                "SoundFile=/sounds/bell.wav\nClipMode=0\nUpdate=0\nAutoupdate=2\n");
  CreateForm();
  EXPECT_EQ(Shown(Prefs()), "0|0|/pictures/shots|5|12|quiet|/sounds/bell.wav|Speed|no update|2");
  EXPECT_TRUE(Prefs().SpeedButton->isChecked());
  EXPECT_FALSE(Prefs().AccuracyButton->isChecked());
  // Reading changes nothing in the file.
  EXPECT_EQ(Stored("ThreadMode"), "0");
}

// The cases run in table order on one dialog and build on each other: Speed is clicked before
// Accuracy, and the count is set to 7 before "Zero", so that each click really changes a value.
TEST_F(PreferencesWindow, EveryChangeIsWrittenAtOnce) {
  TForm_Preferences& p = Prefs();
  const struct {
    std::function<void()> Change;
    const char* Key;
    std::string Value;
  } cases[] = {
      {[&] { p.SnapshotFormatList->setCurrentIndex(4); }, "Snapshot_format", "4"},
      {[&] { p.PriorityButtons->button(5)->click(); }, "ThreadMode", "5"},
      {[&] { p.UpdatePeriodList->setCurrentIndex(2); }, "Autoupdate", "2"},
      {[&] { p.SpeedButton->click(); }, "ClipMode", "0"},
      {[&] { p.AccuracyButton->click(); }, "ClipMode", "1"},
      {[&] { p.SoundCheck->click(); }, "Sound", "0"},
      {[&] { p.UpdateCheck->click(); }, "Update", "0"},
      {[&] { p.SnapshotFolderEdit->setText("/somewhere/shots"); }, "Snapshot", "/somewhere/shots"},
      {[&] { p.SoundFileEdit->setText("/somewhere/bell.wav"); }, "SoundFile", "/somewhere/bell.wav"},
      {[&] { p.SetSnapshotCount(7); }, "Snapshot_count", "7"},
      {[&] { p.ZeroButton->click(); }, "Snapshot_count", "0"},  // "Zero"
  };
  for (const auto& c : cases) {
    c.Change();
    EXPECT_EQ(Stored(c.Key), c.Value) << c.Key;
  }
  // Without the sound its file is kept but cannot be changed; without the check its period neither.
  EXPECT_EQ(p.SoundFile(), "/somewhere/bell.wav");
  // The table's single clicks on the two checks left both switched off; the next click on the
  // sound check turns it on again.
  EXPECT_FALSE(p.SoundFileEdit->isEnabled());
  EXPECT_FALSE(p.SoundFileButton->isEnabled());
  EXPECT_FALSE(p.UpdatePeriodList->isEnabled());
  p.SoundCheck->click();
  EXPECT_TRUE(p.SoundFileEdit->isEnabled());
  EXPECT_TRUE(p.SoundFileButton->isEnabled());
  // The run takes the clip mode from here.
  p.SpeedButton->click();
  // The table ended on Accuracy, so false here can only come from the click just made.
  EXPECT_FALSE(Form().RunSettings().ClipAccuracy);
}

TEST_F(PreferencesWindow, CancelWritesBackWhatTheDialogShowedWhenOpened) {
  // Moves the thread mode off its default of 3 before opening, which tells "as opened" (2) apart
  // from "built in" (3) after the cancel.
  Prefs().PriorityButtons->button(2)->click();
  const std::string before = Shown(Prefs());
  // Opened from the menu; the changes and "Cancel" happen while it is up.
  QTimer::singleShot(0, [this] {
    TForm_Preferences& p = Prefs();
    EXPECT_TRUE(p.isVisible());
    p.SnapshotFormatList->setCurrentIndex(3);
    p.PriorityButtons->button(4)->click();
    p.AfterDoneList->setCurrentIndex(5);
    // The changes are already in the file before "Cancel", so it has to write the old values back
    // and not merely drop them.
    EXPECT_EQ(Stored("Snapshot_format"), "3");
    EXPECT_EQ(Stored("ThreadMode"), "4");
    EXPECT_TRUE(Form().AfterDoneItems[5]->isChecked());
    p.CancelButton->click();
  });
  // Returns once the dialog has closed, so the timer has to be queued beforehand; its callback
  // then runs in the dialog's own event loop.
  Form().PreferencesAction->trigger();
  EXPECT_FALSE(Prefs().isVisible());
  EXPECT_EQ(Shown(Prefs()), before);
  EXPECT_EQ(Stored("Snapshot_format"), "0");
  EXPECT_EQ(Stored("ThreadMode"), "2");
  EXPECT_TRUE(Form().AfterDoneItems[0]->isChecked());

  // "OK", Escape and the title bar's close button only close: the changes stay. Only "Cancel" undoes them.
  const struct {
    const char* Way;
    std::function<void(TForm_Preferences&)> Close;
  } closings[] = {
      {"OK", [](TForm_Preferences& p) { p.OKButton->click(); }},
      {"Escape", [](TForm_Preferences& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
      {"close button", [](TForm_Preferences& p) { p.close(); }},
  };
  // Runs 1, 2, 3 over the three closings. The cancel left format 0, so each round selects an index
  // that is not yet current and the stored value shows that very round's change.
  int format = 1;
  for (const auto& closing : closings) {
    SCOPED_TRACE(closing.Way);
    // Capturing the loop's variables by reference works because trigger() below does not return
    // before the callback has closed the dialog.
    QTimer::singleShot(0, [&] {
      Prefs().SnapshotFormatList->setCurrentIndex(format);
      closing.Close(Prefs());
    });
    Form().PreferencesAction->trigger();
    EXPECT_FALSE(Prefs().isVisible());
    EXPECT_EQ(Stored("Snapshot_format"), std::to_string(format));
    EXPECT_EQ(Prefs().SnapshotFormat(), format);
    ++format;
  }
}

TEST_F(PreferencesWindow, DefaultSetsTheBuiltInValuesButKeepsTheCounter) {
  TForm_Preferences& p = Prefs();
  // Each list, switch and number is first moved away from its default, so "Default" has something
  // to restore in each of them.
  p.AfterDoneList->setCurrentIndex(4);
  p.PriorityButtons->button(0)->click();
  p.SnapshotFolderEdit->setText("/elsewhere");
  p.SnapshotFormatList->setCurrentIndex(2);
  p.SetSnapshotCount(9);
  p.SoundCheck->click();
  // The field was disabled by the click above, but that only blocks the user's input; setText()
  // still changes it.
  p.SoundFileEdit->setText("/elsewhere/bell.wav");
  p.SpeedButton->click();
  p.UpdateCheck->click();
  p.UpdatePeriodList->setCurrentIndex(0);
  p.DefaultButton->click();
  std::string expected = Defaults();
  // The count is the 0 directly before "sound", so the eight characters "|0|sound" find it and not
  // the format's 0 in front: "|0|0|sound" becomes "|0|9|sound".
  expected.replace(expected.find("|0|sound"), 8, "|9|sound");
  EXPECT_EQ(Shown(p), expected);
  EXPECT_TRUE(Form().AfterDoneItems[0]->isChecked());
  // The after-done choice has no key in this list; it is checked through the menu alone.
  const struct {
    const char* Key;
    std::string Value;
  } stored[] = {{"ThreadMode", "3"},      {"Snapshot", Form().Paths.DefaultSnapshotDir()},
                {"Snapshot_format", "0"}, {"Snapshot_count", "9"},
                {"Sound", "1"},           {"SoundFile", Form().Paths.DefaultSoundFile()},
                {"ClipMode", "1"},        {"Update", "1"},
                {"Autoupdate", "1"}};
  for (const auto& s : stored) EXPECT_EQ(Stored(s.Key), s.Value) << s.Key;
  // Restoring the two checks must also enable the fields that depend on them, which the clicks
  // above had disabled.
  EXPECT_TRUE(p.SoundFileEdit->isEnabled());
  EXPECT_TRUE(p.UpdatePeriodList->isEnabled());
}

TEST_F(PreferencesWindow, TheAfterDoneChoiceFollowsTheMenuAndIsNotKept) {
  // Menu to list first, then list to menu; item 5 must lose its mark when 2 is chosen.
  Form().AfterDoneItems[5]->trigger();
  EXPECT_EQ(Prefs().AfterDoneList->currentText(), "Shut Down");
  EXPECT_EQ(Form().AfterDoneIndex(), 5);
  Prefs().AfterDoneList->setCurrentIndex(2);
  EXPECT_TRUE(Form().AfterDoneItems[2]->isChecked());
  EXPECT_FALSE(Form().AfterDoneItems[5]->isChecked());
  EXPECT_EQ(Form().AfterDoneIndex(), 2);
  // A new start begins with "No Action".
  CreateForm();
  // Choice 2 was still set when the window was rebuilt, so 0 shows that it was not carried over.
  EXPECT_EQ(Prefs().AfterDone(), 0);
  EXPECT_TRUE(Form().AfterDoneItems[0]->isChecked());
}
