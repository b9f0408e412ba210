// The media information dialog of the real main window: the fields of the current file from the probe, a
// file without picture, "Open", the entries that open it, and a file the probe cannot open.
#include <filesystem>
#include <map>
#include <regex>

#include <QFileInfo>

#include "AppTestSupport.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "common/TestSupport.h"
#include "dialogs/InfoDialog.h"
#include "model/MediaInformation.h"
#include "probe/AVProbe.h"

namespace {
namespace fs = std::filesystem;

class Information : public TWindowTest {
protected:
  TForm_info& Dialog() { return *Form().Form_info; }
  QString Field(const char* name) {
    const auto* field = Dialog().findChild<QLineEdit*>(name);
    EXPECT_NE(field, nullptr) << name;
    return field ? field->text() : QString();
  }
  // Opens the dialog through an entry and reads its fields; inside may act before it is closed with OK.
  std::map<std::string, QString> Show(QAction* entry, const std::function<void()>& inside = {}) {
    std::map<std::string, QString> fields;
    TDialogScript script(&Dialog(), {[&] {
      for (const char* name : {"Edit1", "Edit2", "Edit3", "edit4", "edit5", "edit6", "edit7", "edit8", "edit9",
                               "edit10", "edit11", "edit12", "edit13"})
        fields[name] = Field(name);
      if (inside) inside();
      Dialog().OKButton->click();
    }});
    entry->trigger();
    Settle();
    EXPECT_EQ(script.Done(), 1) << "the dialog was not shown";
    return fields;
  }
};

TEST_F(Information, ShowsTheDetailsOfTheCurrentFile) {
  Add({"mpeg4_mp3.avi", "h264_aac.mp4"});
  SelectTasks({1});
  const QString file = Fixture("h264_aac.mp4");
  TUrlRecorder recorder({"file"});
  const auto f = Show(Form().findChild<QAction*>("Information1"), [&] {
    EXPECT_EQ(Dialog().windowTitle(), "Information");
    for (const QLineEdit* field : Dialog().findChildren<QLineEdit*>()) EXPECT_TRUE(field->isReadOnly());
    Dialog().findChild<QPushButton*>("bsSkinButton1")->click();  // "Open"
  });
  EXPECT_EQ(f.at("Edit1"), "h264_aac.mp4");
  EXPECT_EQ(f.at("Edit2"), "00:00:02.000");
  EXPECT_TRUE(std::regex_match(f.at("Edit3").toStdString(), std::regex(R"(\d+ kbps)"))) << f.at("Edit3").toStdString();
  EXPECT_EQ(f.at("edit4"), QFileInfo(file).absolutePath() + "/");
  EXPECT_EQ(f.at("edit5").toUpper().toStdString(), Task(1)->Data.SizeText);
  TFileTime made;
  ASSERT_TRUE(FileCreationTime(file.toStdString(), made));
  EXPECT_EQ(f.at("edit6").toStdString(), CreationTimeText(made.Seconds));
  EXPECT_TRUE(f.at("edit7").startsWith("h264 (High)")) << f.at("edit7").toStdString();
  EXPECT_FALSE(f.at("edit7").contains(','));
  EXPECT_EQ(f.at("edit8"), "320 X 240 pixels");
  EXPECT_EQ(f.at("edit9"), "25 fps");
  EXPECT_TRUE(f.at("edit10").startsWith("aac")) << f.at("edit10").toStdString();
  EXPECT_TRUE(std::regex_match(f.at("edit11").toStdString(), std::regex(R"(\d+(\.\d+)? kbps)")))
      << f.at("edit11").toStdString();
  EXPECT_EQ(f.at("edit12"), "44100 Hz");
  EXPECT_EQ(f.at("edit13"), "2");
  ASSERT_EQ(recorder.Urls.size(), 1);
  EXPECT_EQ(recorder.Urls[0], QUrl::fromLocalFile(QFileInfo(file).absolutePath() + "/"));
  // The probe is left closed for the next one.
  EXPECT_EQ(Form().FileProbe->StreamCount(), -1);
}

TEST_F(Information, ASoundFileFromThePopUpMenu) {
  Add({"audio.mp3"});
  // The list's pop-up menu offers it on a node.
  const QRect row = Form().TaskTree->visualRect(Form().TreeModel->IndexOf(Task(0)));
  Form().Tree1GetPopupMenu(row.center());
  QAction* entry = Form().TreePopupMenu->findChild<QAction*>("Information2");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), "Information");
  EXPECT_TRUE(entry->isEnabled());
  Form().TreePopupMenu->hide();
  const auto f = Show(entry);
  EXPECT_EQ(f.at("Edit1"), "audio.mp3");
  EXPECT_EQ(f.at("edit7"), "");
  EXPECT_EQ(f.at("edit8"), "");
  EXPECT_EQ(f.at("edit9"), "");
  EXPECT_EQ(f.at("edit10"), "mp3");
  EXPECT_EQ(f.at("edit11"), "128 kbps");
  EXPECT_EQ(f.at("edit12"), "44100 Hz");
  EXPECT_EQ(f.at("edit13"), "2");
}

TEST_F(Information, NothingShowsWithoutASelectionOrForAFileTheProbeCannotOpen) {
  QAction* entry = Form().findChild<QAction*>("Information1");
  EXPECT_FALSE(entry->isEnabled());
  const std::string copy = TempDir("info") + "/clip.mp4";
  fs::copy_file(FixturePath("h264_aac.mp4"), copy);
  ASSERT_EQ(Form().AddFiles({QString::fromStdString(copy)}), 1);
  Settle();
  EXPECT_TRUE(entry->isEnabled());
  WriteTextFile(copy, "no longer a video");

  TDialogScript script(&Dialog(), {});  // fails the test if the dialog shows
  entry->trigger();
  Settle();
  EXPECT_EQ(script.Done(), 0);
  EXPECT_FALSE(Dialog().isVisible());
  EXPECT_FALSE(Dialog().LastError().isEmpty());
  EXPECT_EQ(Form().FileProbe->StreamCount(), -1);

  SelectTasks({});
  EXPECT_FALSE(entry->isEnabled());
}

}  // namespace
