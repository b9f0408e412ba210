// Merged items made in the merge dialog, converted and joined by a run: the joined files under the items' names,
// read back by ffprobe and GStreamer; members that cannot be read; and the temporary folder afterwards.
#include <algorithm>
#include <filesystem>

#include <QComboBox>
#include <QPushButton>

#include "MergeTestSupport.h"
#include "app/TaskTreeModel.h"
#include "common/TestSupport.h"
#include "dialogs/ConvertDialog.h"
#include "dialogs/MergeDialog.h"

namespace fs = std::filesystem;

namespace {

using MergeRun = TMergeTest;

constexpr const char* MergeErrorText = "          Merge Error!          ";

// The names of the files in a folder, sorted; none when the folder is missing.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Copies fixtures into a folder of their own, so that a test may take them away.
QStringList CopiedFixtures(const std::vector<std::pair<std::string, std::string>>& copies) {
  const std::string folder = TempDir("sources");
  QStringList files;
  for (const auto& [fixture, name] : copies) {
    fs::copy_file(FixturePath(fixture), folder + "/" + name);
    files << QString::fromStdString(folder + "/" + name);
  }
  return files;
}

TEST_F(MergeRun, TwoMergedItemsGiveTwoJoinedFilesAsLongAsTheirMembers) {
  ASSERT_EQ(Add({"h264_aac.mp4", "mpeg4_mp3.avi", "flv1_mp3.flv", "wmv2_wma.asf", "theora_vorbis.ogg"}), 5);
  // Both given the same name, with a point in it: the second joined file does not overwrite the first.
  MergeTasks({{0, 1}, {2, 3, 4}}, {"Holiday 2.5", "Holiday 2.5"});
  ASSERT_EQ(TaskCount(), 2);
  // Each merge task is as long as its members together.
  double seconds[2] = {};
  for (int row = 0; row < 2; ++row) {
    std::int64_t sum = 0;
    for (const auto& member : Task(row)->Children) sum += member->Data.Duration;
    ASSERT_EQ(Task(row)->Data.Duration, sum);
    seconds[row] = static_cast<double>(sum) / 1e6;
  }
  ASSERT_NEAR(seconds[0], 4, 0.2);
  ASSERT_NEAR(seconds[1], 6, 0.2);

  TMessageBoxAnswerer boxes(QMessageBox::Ok);
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForFinish(120000));
    EXPECT_EQ(Task(0)->Data.State, "Done");
    EXPECT_EQ(Task(1)->Data.State, "Done");
    c.ActionButton->click();
  }));
  EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("; ").toStdString();
  const std::vector<std::string> joined = {"Holiday 2.5_(new).mpg", "Holiday 2.5_(new_1).mpg"};
  EXPECT_EQ(FilesIn(OutputDir), joined);
  for (std::size_t k = 0; k < joined.size(); ++k) {
    SCOPED_TRACE(joined[k]);
    const std::string file = Output(joined[k]);
    EXPECT_EQ(StreamCodecs(file), "mpeg1video,mp2");
    EXPECT_NEAR(ProbedSeconds(file), seconds[k], 0.2);
    EXPECT_NEAR(DiscoveredSeconds(file), seconds[k], 0.2);
  }
  // The converted members were only the material of the joined files.
  EXPECT_TRUE(FilesIn(MergeDir()).empty());
}

TEST_F(MergeRun, AMatroskaItemIsJoinedWithX264AndAnEmptyNameStillGetsItsOwnFile) {
  ASSERT_EQ(Add({"h264_aac.mp4", "mpeg4_mp3.avi"}), 2);
  MergeTasks({{0, 1}}, {""});
  ASSERT_EQ(TaskCount(), 1);
  EXPECT_EQ(Task(0)->Data.Caption, "");
  Form().SelectOnly(Task(0));
  Settle();
  ASSERT_EQ(Form().ApplyProfile(ProfileIndex("MKV (Matroska)")), 1);
  Form().SuppressChange = false;

  TMessageBoxAnswerer boxes(QMessageBox::Ok);
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForFinish(120000));
    c.ActionButton->click();
  }));
  EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("; ").toStdString();
  ASSERT_EQ(FilesIn(OutputDir), std::vector<std::string>{"_(new).mkv"});
  const std::string file = Output("_(new).mkv");
  EXPECT_EQ(StreamCodecs(file), "h264,vorbis");
  EXPECT_NEAR(ProbedSeconds(file), 4, 0.2);
  EXPECT_NEAR(DiscoveredSeconds(file), 4, 0.2);
  EXPECT_TRUE(FilesIn(MergeDir()).empty());
}

TEST_F(MergeRun, ARunLeavesTheMergeTaskAsItWas) {
  // The first member is 320 x 240, the second 160 x 120: the item has the first one's picture.
  ASSERT_EQ(Add({"h264_aac.mp4", "tiny_h264_aac.mp4"}), 2);
  MergeTasks({{0, 1}});
  ASSERT_EQ(TaskCount(), 1);
  const TTree before = Task(0)->Data;
  ASSERT_EQ(before.SourceWidth, 320);
  ASSERT_EQ(before.SourceHeight, 240);

  TMessageBoxAnswerer boxes(QMessageBox::Ok);
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForFinish(120000));
    c.ActionButton->click();
  }));
  EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("; ").toStdString();
  const TTree& after = Task(0)->Data;
  EXPECT_EQ(after.State, "Done");
  const struct {
    const char* Field;
    std::string Before, After;
  } fields[] = {
      {"SourceWidth", std::to_string(before.SourceWidth), std::to_string(after.SourceWidth)},
      {"SourceHeight", std::to_string(before.SourceHeight), std::to_string(after.SourceHeight)},
      {"Width", std::to_string(before.Width), std::to_string(after.Width)},
      {"Height", std::to_string(before.Height), std::to_string(after.Height)},
      {"VideoEncoder", before.VideoEncoder, after.VideoEncoder},
      {"AudioEncoder", before.AudioEncoder, after.AudioEncoder},
      {"EstimatedSize", before.EstimatedSize, after.EstimatedSize},
  };
  for (const auto& f : fields) EXPECT_EQ(f.After, f.Before) << f.Field;

  // What the user sees of it: "Keep Original" is the first member's size, also after the run.
  Form().SelectOnly(Task(0));
  Settle();
  const int keep = Form().VideoSizeBox->findText("Keep Original", Qt::MatchStartsWith);
  ASSERT_GE(keep, 0);
  Form().VideoSizeBox->setCurrentIndex(keep);
  EXPECT_EQ(Task(0)->Data.Width, 320);
  EXPECT_EQ(Task(0)->Data.Height, 240);
}

TEST_F(MergeRun, AMemberThatCannotBeReadIsLeftOutOfItsJoinedFile) {
  const QStringList files = CopiedFixtures({{"h264_aac.mp4", "first.mp4"}, {"mpeg4_mp3.avi", "second.avi"}});
  ASSERT_EQ(Form().AddFiles(files), 2);
  Settle();
  const std::vector<int> ids = {Task(0)->Data.TaskID, Task(1)->Data.TaskID};
  const std::int64_t firstDuration = Task(0)->Data.Duration;
  ASSERT_TRUE(WithMergeDialog([&](TForm_Merge& d) {
    ClickIds(d.FileList, ids);
    Click(d.MergeButton);
    // Gone while the dialog is up: it is a member all the same.
    fs::remove(files[1].toStdString());
    Click(d.OKButton);
  }));
  ASSERT_EQ(TaskCount(), 1);
  const TTaskNode* merge = Task(0);
  ASSERT_EQ(merge->Children.size(), 2u);
  EXPECT_EQ(merge->Children[1]->Data.Caption, "second.avi");
  EXPECT_EQ(merge->Children[1]->Data.DurationText, "");
  EXPECT_EQ(merge->Data.Duration, firstDuration);
  EXPECT_EQ(merge->Data.DurationText, "00:00:02");

  TMessageBoxAnswerer boxes(QMessageBox::Ok);
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    ASSERT_TRUE(WaitForFinish(120000));
    c.ActionButton->click();
  }));
  EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("; ").toStdString();
  EXPECT_EQ(Task(0)->Data.State, "Done");
  const std::string joined = Output("Merged Item 1_(new).mpg");
  EXPECT_EQ(StreamCodecs(joined), "mpeg1video,mp2");
  EXPECT_NEAR(ProbedSeconds(joined), 2, 0.2);
  EXPECT_TRUE(FilesIn(MergeDir()).empty());
}

TEST_F(MergeRun, AnItemWithoutAReadableMemberEndsInAMergeErrorAndLeavesNothing) {
  struct TCase {
    bool AfterAGoodItem;  // else the item is all the run has
  };
  for (const TCase c : {TCase{false}, TCase{true}}) {
    SCOPED_TRACE(c.AfterAGoodItem ? "after a good item" : "alone");
    Form().Clear1Click();
    QStringList files;
    if (c.AfterAGoodItem) files << Fixture("h264_aac.mp4") << Fixture("flv1_mp3.flv");
    const QStringList lost = CopiedFixtures({{"h264_aac.mp4", "a.mp4"}, {"mpeg4_mp3.avi", "b.avi"}});
    ASSERT_EQ(Form().AddFiles(files + lost), files.size() + 2);
    Settle();
    if (c.AfterAGoodItem)
      MergeTasks({{0, 1}, {2, 3}});
    else
      MergeTasks({{0, 1}});
    for (const QString& file : lost) fs::remove(file.toStdString());

    TMessageBoxAnswerer boxes(QMessageBox::Ok);
    const bool shown = RunBatch([&](TForm_Convert& window) {
      EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }, 120000));
    });
    EXPECT_EQ(shown, c.AfterAGoodItem);
    EXPECT_EQ(boxes.Texts(), QStringList{MergeErrorText});
    EXPECT_TRUE(FilesIn(OutputDir).empty());
    EXPECT_TRUE(FilesIn(MergeDir()).empty());
    for (int row = 0; row < TaskCount(); ++row) EXPECT_EQ(Task(row)->Data.State, "Ready");
  }
}

}  // namespace
