// The progress window's own rules: the clip label, the time texts and the clock, the "Converting" animation,
// the preview's letter-boxing and switch, and when closing asks first. Runs through the window are in
// RunTest.cpp.
#include <QCheckBox>

#include "AppTestSupport.h"
#include "app/TrayIcon.h"
#include "dialogs/ConvertDialog.h"
#include "engine/FFEngine.h"
#include "ffbind/Bitmap24.h"

namespace {
constexpr const char* StopQuestion =
    "Are you sure to stop converting?\nUnfinished-conversion file in some formats cannot be played properly.";
}  // namespace

TEST(ClipLabel, FoldsTheFoldersNearestTheFileNameOneARound) {
  const QString prefix = "Current Clip [1/1]: ";
  const struct {
    QString Prefix;
    QString Path;
    QString Expected;
  } cases[] = {
      // Short enough: unchanged.
      {prefix, "/videos/clip.avi", prefix + "/videos/clip.avi"},
      // Day1-Morning goes, then Holiday2009 (the ".." of the first round joins it), then Videos.
      {prefix, "/home/someone/Videos/Holiday2009/Day1-Morning/clip_of_the_day.avi",
       prefix + "/home/someone/Videos/../clip_of_the_day.avi"},
      // The counter's "/" is no folder; the root and the file name stay.
      {"Current Clip [10/12]: ", "/a-very-long-folder-name/another-long-folder-name/name.mp4",
       "Current Clip [10/12]: /a-very-long-folder-name/../name.mp4"},
      // No two separators to fold between: only cut at 63 characters.
      {prefix, "/" + QString(60, 'n') + ".avi", (prefix + "/" + QString(60, 'n')).left(63) + ".."},
      {prefix, "/../" + QString(50, 'n') + ".avi", (prefix + "/../" + QString(50, 'n')).left(63) + ".."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path.toStdString());
    EXPECT_EQ(ShortenClipLabel(c.Prefix, c.Path), c.Expected);
  }

  // A path of 200 characters: at most 63 kept plus "..", still ending in the file name.
  QString path;
  while (path.size() < 190) path += "/folder" + QString::number(path.size());
  path += "/name.mp4";
  const QString label = ShortenClipLabel(prefix, path);
  EXPECT_LE(label.size(), 65);
  EXPECT_TRUE(label.endsWith("/../name.mp4")) << label.toStdString();
  EXPECT_TRUE(label.startsWith(prefix + "/folder0/"));
}

TEST(DurationText, HoursAreNotWrapped) {
  const struct {
    std::int64_t Microseconds;
    const char* Text;
  } cases[] = {
      {0, "00:00:00"},           {999999, "00:00:00"},        {59999999, "00:00:59"},
      {3661000000, "01:01:01"},  {86400000000, "24:00:00"},   {360000000000, "100:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.Microseconds), c.Text) << c.Microseconds;
}

using ConvertWindow = TWindowTest;

TEST_F(ConvertWindow, TheClockCountsTicksAndEstimatesTheRest) {
  TForm_Convert& c = *Form().Form_Convert;
  c.Main_Gauge->setValue(0);
  c.Gauge->setValue(0);
  c.Gauge->SetText("");
  // Before any progress: the remaining time is unknown and the bars creep with "Converting" and its dots.
  const char* const busy[] = {"Converting.", "Converting..", "Converting...", "Converting", "Converting."};
  for (int tick = 1; tick <= 5; ++tick) {
    c.Timer1Timer();
    EXPECT_EQ(c.Label5->text(), DurationText(tick * 1000000LL));
    EXPECT_EQ(c.Label7->text(), "??:??:??");
    EXPECT_EQ(c.Gauge->text(), busy[tick - 1]);
    EXPECT_EQ(c.Main_Gauge->text(), busy[tick - 1]);
    EXPECT_EQ(c.Gauge->value(), tick);
  }
  c.Gauge->setValue(99);
  c.Timer1Timer();
  EXPECT_EQ(c.Gauge->value(), 1);

  // A quarter done after 7 s: three quarters take 21 s more. Real progress stops the animation.
  c.Main_Gauge->setValue(25);
  c.Gauge->setValue(50);
  c.Gauge->SetText("50 %");
  c.Timer1Timer();
  EXPECT_EQ(c.Label5->text(), "00:00:07");
  EXPECT_EQ(c.Label7->text(), "00:00:21");
  EXPECT_EQ(c.Gauge->text(), "50 %");
  EXPECT_EQ(c.Gauge->value(), 50);
  // A full total bar keeps the last estimate.
  c.Main_Gauge->setValue(100);
  c.Timer1Timer();
  EXPECT_EQ(c.Label7->text(), "00:00:21");

  c.ElapsedCounter = 359999000000;
  c.Timer1Timer();
  EXPECT_EQ(c.Label5->text(), "100:00:00");
}

TEST_F(ConvertWindow, ClosingAsksOnlyWhileARunIsActive) {
  TForm_Convert& c = *Form().Form_Convert;
  TMessageBoxAnswerer boxes(QMessageBox::Cancel);
  const struct {
    const char* Caption;
    bool InTray;
    QMessageBox::StandardButton Answer;
    bool Asks;
    bool Closes;
  } cases[] = {
      {"Start", false, QMessageBox::Cancel, false, true},
      {"Finish", false, QMessageBox::Cancel, false, true},
      {"Pause", false, QMessageBox::Cancel, true, false},
      {"Resume", false, QMessageBox::Cancel, true, false},
      {"Pause", false, QMessageBox::Ok, true, true},
      {"Pause", true, QMessageBox::Cancel, false, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.Caption) + (k.InTray ? " in tray" : ""));
    const auto asked = boxes.Texts().size();
    boxes.SetAnswer(k.Answer);
    Form().StoppedByUser = false;
    if (k.InTray) Form().HideInTray();
    c.Button_SP->setText(k.Caption);
    c.Timer1->start();
    EXPECT_EQ(c.FormCloseQuery(), k.Closes);
    EXPECT_EQ(boxes.Texts().size() - asked, k.Asks ? 1 : 0);
    if (k.Asks) {
      EXPECT_EQ(boxes.Texts().back(), StopQuestion);
    }
    // Stopping is only what the question's OK does.
    EXPECT_EQ(Form().StoppedByUser, k.Asks && k.Closes);
    EXPECT_EQ(Form().StopRequested, k.Asks && k.Closes);
    EXPECT_EQ(c.Timer1->isActive(), !k.Closes || std::string(k.Caption) == "Start");
    if (k.InTray) Form().RestoreFromTray();
    Form().StopRequested = false;
  }
}

TEST_F(ConvertWindow, ThePreviewIsLetterBoxedAndCanBeSwitchedOff) {
  TPreviewImage& preview = *Form().Form_Convert->Image_preview;
  ASSERT_EQ(preview.Picture().size(), QSize(278, 210));
  const struct {
    int Width, Height;
    QRect Picture;  // where the frame lands; the rest stays black
  } cases[] = {
      // 200 x 100 into 278 x 210: full width, 139 rows high, round(35.5) = 36 rows above and below.
      {200, 100, QRect(0, 36, 278, 138)},
      // 100 x 200: full height, 105 columns wide, round(86.5) = 86 columns left and right.
      {100, 200, QRect(86, 0, 106, 210)},
      {278, 210, QRect(0, 0, 278, 210)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    TBitmap24 frame(c.Width, c.Height);
    frame.Fill(255, 255, 255);
    preview.DrawFrame(frame);
    const QImage& picture = preview.Picture();
    const QRect& r = c.Picture;
    EXPECT_EQ(picture.pixelColor(r.center()), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(r.left() + 1, r.top() + 1), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(r.right() - 1, r.bottom() - 1), QColor(Qt::white));
    // Outside it, black (the far edges are checked where the frame leaves a band).
    const QColor outside[] = {
        r.top() > 0 ? picture.pixelColor(r.center().x(), r.top() - 1) : QColor(Qt::black),
        r.left() > 0 ? picture.pixelColor(r.left() - 1, r.center().y()) : QColor(Qt::black),
        r.bottom() < 209 ? picture.pixelColor(r.center().x(), r.bottom() + 2) : QColor(Qt::black),
    };
    for (const QColor& colour : outside) EXPECT_EQ(colour, QColor(Qt::black));
  }
  // A frame with no pixels is not drawn.
  preview.DrawFrame(TBitmap24());
  EXPECT_EQ(preview.Picture().pixelColor(139, 105), QColor(Qt::white));
  preview.FillBlack();
  EXPECT_EQ(preview.Picture().pixelColor(139, 105), QColor(Qt::black));

  QCheckBox& check = *Form().Form_Convert->PREVIEW_CHECK;
  EXPECT_TRUE(check.isChecked());
  EXPECT_TRUE(Form().FFEngine->PreviewBitmap());
  check.click();
  EXPECT_FALSE(Form().FFEngine->PreviewBitmap());
  EXPECT_TRUE(preview.isHidden());
  check.click();
  EXPECT_TRUE(Form().FFEngine->PreviewBitmap());
  EXPECT_FALSE(preview.isHidden());
}

TEST_F(ConvertWindow, TheControlsReadAsTheyShould) {
  TForm_Convert& c = *Form().Form_Convert;
  EXPECT_EQ(c.windowTitle(), "Converting");
  EXPECT_EQ(c.size(), QSize(353, 474));
  const struct {
    QWidget* Control;
    const char* Name;
    const char* Text;
  } controls[] = {
      {c.PREVIEW_CHECK, "PREVIEW_CHECK", "Show Preview"}, {c.Label1, "Label1", "Current Clip [1/1]:"},
      {c.Label2, "Label2", "Current Progress:"},          {c.Label3, "Label3", "Total Progress:"},
      {c.Label4, "Label4", "Elapsed time:"},              {c.Label5, "Label5", "00:00:00"},
      {c.Label8, "Label8", "/"},                          {c.Label6, "Label6", "Remaining time:"},
      {c.Label7, "Label7", "00:00:00"},                   {c.Button_SP, "Button_SP", "Start"},
      {c.Button_cancel, "Button_cancel", "Cancel"},       {c.Button2, "Button2", "Background"},
  };
  for (const auto& k : controls) {
    EXPECT_EQ(k.Control->objectName(), k.Name);
    EXPECT_EQ(k.Control->property("text").toString(), k.Text) << k.Name;
  }
  EXPECT_FALSE(c.Button2->isEnabled());
  EXPECT_EQ(c.Timer1->interval(), 1000);
  EXPECT_FALSE(c.Timer1->isActive());
  // The bars show the texts written into them, never a percentage of their own.
  c.Gauge->setValue(40);
  c.Gauge->SetText("Converting..");
  EXPECT_EQ(c.Gauge->text(), "Converting..");
  // Without a run the tray's "Pause" does nothing.
  EXPECT_FALSE(Form().Tray->Pause1->isEnabled());
}
