// The output settings below the task list: the boxes filled from the selected task's profile, a picked item
// written into the task, the estimated size, and the output folder.
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "AppTestSupport.h"
#include "app/TaskTreeModel.h"
#include "common/TestSupport.h"
#include "model/CatalogueFixture.h"
#include "model/IniFile.h"

namespace {

// Profile 0 "Video A" (640*480 in its list, 29.97 fps), profile 1 "Video B" (720*576, not in its list),
// profile 2 "Sound" (audio only).
std::string SettingsCatalogue() {
  TEntryText a;
  a.Name = "Video A";
  a.SizeList = "Keep Original Size,320*240,640*480";
  a.FrameRateList = "25 fps,29.97 fps";
  a.VideoBitrateList = "768 kbps,1000 kbps,1500 kbps";
  a.AudioBitrateList = "96.5 kbps,128 kbps";
  TEntryText b = a;
  b.Name = "Video B";
  b.SizeList = "320*240,640*480";
  b.Width = 720;
  b.Height = 576;
  return CatalogueText(EntryText(a) + EntryText(b) + EntryText(AudioOnlyEntry("Sound", ".mp3")));
}

class OutputSettings : public TWindowTest {
protected:
  void SetUp() override {
    TWindowTest::SetUp();
    DataDir = TempDir("data");
    WriteTextFile(DataDir + "/format.dat", SettingsCatalogue());
    CreateForm(DataDir);
    ASSERT_FALSE(Form().StartupFailed());
  }
  static void Pick(QComboBox* box, const QString& item) {
    const int index = box->findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    box->setCurrentIndex(index);
  }
  std::string DataDir;
};

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

TEST_F(OutputSettings, TheBoxesShowTheSelectedTasksProfile) {
  Add({"h264_aac.mp4"});
  EXPECT_EQ(Items(Form().VideoSizeBox), QStringList({"Keep Original Size", "320*240", "640*480"}));
  EXPECT_EQ(Form().VideoSizeBox->currentText(), "640*480");
  EXPECT_EQ(Form().VideoBitrateBox->currentText(), "1000 kbps");
  EXPECT_EQ(Form().AudioBitrateBox->currentText(), "128 kbps");
  EXPECT_EQ(Form().Boxes.Video_FrameRate.Text(), "29.97 fps");
  EXPECT_TRUE(Form().AdvancedButton->isEnabled());

  // A sound-only profile has no picture boxes.
  SelectTasks({0});
  Form().ApplyProfile(2);
  Form().SuppressChange = false;
  EXPECT_EQ(Form().VideoSizeBox->count(), 0);
  EXPECT_EQ(Form().VideoBitrateBox->count(), 0);
  EXPECT_GT(Form().AudioBitrateBox->count(), 0);
}

TEST_F(OutputSettings, APickedItemIsWrittenIntoTheTask) {
  Add({"h264_aac.mp4"});
  TTree& t = Task(0)->Data;
  t.State = "Done";

  Pick(Form().VideoSizeBox, "Keep Original Size");
  EXPECT_EQ(t.Width, 320);
  EXPECT_EQ(t.Height, 240);
  EXPECT_EQ(t.State, "Ready");
  EXPECT_EQ(Form().Boxes.Video_size1.ItemIndex, 0);  // the settings dialog's twin follows
  Pick(Form().VideoSizeBox, "640*480");
  EXPECT_EQ(t.Width, 640);
  EXPECT_EQ(t.Height, 480);
  Pick(Form().VideoBitrateBox, "1500 kbps");
  EXPECT_EQ(t.Video_Bitrate, 1500000);
  Pick(Form().AudioBitrateBox, "96.5 kbps");
  EXPECT_EQ(t.Audio_Bitrate, 96500);

  // What the other boxes hold was taken over unchanged: 29.97 fps stays 29.97, the original volume stays.
  EXPECT_DOUBLE_EQ(t.Frame_Rate, 29.97);
  EXPECT_EQ(t.Volume, -1);
  EXPECT_EQ(t.Sample_Rate, 44100);
  EXPECT_EQ(t.Channels, 2);
  // The volume is the settings dialog's: a change of a main-window box keeps what that list shows.
  Pick(Form().findChild<QComboBox*>("Audio_Volume"), "150");
  EXPECT_EQ(t.Volume, 150);
  Pick(Form().AudioBitrateBox, "128 kbps");
  EXPECT_EQ(t.Volume, 150);

  // 60 s at 1000 + 128 kbit/s: 60 x (125 + 16) / 1000 MB.
  t.Duration = 60000000;
  Pick(Form().VideoBitrateBox, "1000 kbps");
  EXPECT_EQ(t.EstimatedSize, "8.46 MB");
  EXPECT_EQ(Form().TreeModel->data(Form().TreeModel->IndexOf(Task(0), TTaskTreeModel::ColEstimatedSize)).toString(),
            "8.46 MB");
}

TEST_F(OutputSettings, OnlyTheFirstSelectedTaskTakesAChangeAndNoneWithoutASelection) {
  Add({"h264_aac.mp4", "mpeg4_mp3.avi"});
  SelectTasks({0, 1});
  Pick(Form().VideoBitrateBox, "768 kbps");
  EXPECT_EQ(Task(0)->Data.Video_Bitrate, 768000);
  EXPECT_EQ(Task(1)->Data.Video_Bitrate, 1000000);

  SelectTasks({});
  Form().SuppressChange = false;
  Form().Video_sizeChange(TSettingBox::video_quality);
  EXPECT_EQ(Task(0)->Data.Video_Bitrate, 768000);
  EXPECT_EQ(Task(1)->Data.Video_Bitrate, 1000000);
}

TEST_F(OutputSettings, ASizeMissingFromTheListShowsTheLastItemButIsKept) {
  Add({"h264_aac.mp4"});
  SelectTasks({0});
  Form().ApplyProfile(1);
  Form().SuppressChange = false;
  TTree& t = Task(0)->Data;
  EXPECT_EQ(Form().VideoSizeBox->currentText(), "640*480");
  EXPECT_EQ(t.Width, 720);
  Pick(Form().AudioBitrateBox, "96.5 kbps");  // another box: the size is not taken from the list
  EXPECT_EQ(t.Width, 720);
  EXPECT_EQ(t.Height, 576);
  Pick(Form().VideoSizeBox, "320*240");
  EXPECT_EQ(t.Width, 320);
}

TEST_F(OutputSettings, TheOutputFolderIsShownChosenAndOpened) {
  EXPECT_EQ(Form().OutputFolderEdit->text().toStdString(), BinDir() + "/Output");
  EXPECT_TRUE(Form().OutputFolderEdit->isReadOnly());
  const std::string chosen = TempDir("out");
  Form().SetOutputFolder(QString::fromStdString(chosen));
  EXPECT_EQ(TIniFile(SetupIni()).ReadString("Setup", "OutputDir", ""), chosen);

  TUrlRecorder recorder({"file"});
  Form().OpenOutputFolderButton->click();
  ASSERT_EQ(recorder.Urls.size(), 1);
  EXPECT_EQ(recorder.Urls[0], QUrl::fromLocalFile(QString::fromStdString(chosen)));

  CreateForm(DataDir);  // the next start shows it
  EXPECT_EQ(Form().OutputFolderEdit->text().toStdString(), chosen);
}

}  // namespace
