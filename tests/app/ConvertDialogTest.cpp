// The progress window's own rules: the clip label, the time texts and the clock, the "Converting" animation,
// the preview's letter-boxing and switch, and when closing asks first. Runs through the window are in
// RunTest.cpp.
#include <QCheckBox>
#include <QFontMetrics>
#include <QLayout>
#include <QSignalSpy>

#include "AppTestSupport.h"
#include "app/TrayIcon.h"
#include "dialogs/ConvertDialog.h"
#include "engine/FFEngine.h"
#include "ffbind/Bitmap24.h"
#include "widgets/FittingLabel.h"
#include "widgets/Gauge.h"
#include "widgets/PreviewImage.h"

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
  c.TotalGauge->setValue(0);
  c.CurrentGauge->setValue(0);
  c.CurrentGauge->SetText("");
  // Before any progress: the remaining time is unknown and the bars creep with "Converting" and its dots.
  const char* const busy[] = {"Converting.", "Converting..", "Converting...", "Converting", "Converting."};
  for (int tick = 1; tick <= 5; ++tick) {
    c.Timer1Timer();
    EXPECT_EQ(c.ElapsedLabel->text(), DurationText(tick * 1000000LL));
    EXPECT_EQ(c.RemainingLabel->text(), "??:??:??");
    EXPECT_EQ(c.CurrentGauge->text(), busy[tick - 1]);
    EXPECT_EQ(c.TotalGauge->text(), busy[tick - 1]);
    EXPECT_EQ(c.CurrentGauge->value(), tick);
  }
  c.CurrentGauge->setValue(99);
  c.Timer1Timer();
  EXPECT_EQ(c.CurrentGauge->value(), 1);

  // A quarter done after 7 s: three quarters take 21 s more. Real progress stops the animation.
  c.TotalGauge->setValue(25);
  c.CurrentGauge->setValue(50);
  c.CurrentGauge->SetText("50 %");
  c.Timer1Timer();
  EXPECT_EQ(c.ElapsedLabel->text(), "00:00:07");
  EXPECT_EQ(c.RemainingLabel->text(), "00:00:21");
  EXPECT_EQ(c.CurrentGauge->text(), "50 %");
  EXPECT_EQ(c.CurrentGauge->value(), 50);
  // A full total bar keeps the last estimate.
  c.TotalGauge->setValue(100);
  c.Timer1Timer();
  EXPECT_EQ(c.RemainingLabel->text(), "00:00:21");

  c.ElapsedCounter = 359999000000;
  c.Timer1Timer();
  EXPECT_EQ(c.ElapsedLabel->text(), "100:00:00");
}

TEST_F(ConvertWindow, ClosingAsksOnlyWhileARunIsActive) {
  TForm_Convert& c = *Form().Form_Convert;
  TMessageBoxAnswerer boxes(QMessageBox::Cancel);
  const struct {
    TRunState State;
    bool InTray;
    QMessageBox::StandardButton Answer;
    bool Asks;
    bool Closes;
  } cases[] = {
      {rsIdle, false, QMessageBox::Cancel, false, true},
      {rsFinished, false, QMessageBox::Cancel, false, true},
      {rsConverting, false, QMessageBox::Cancel, true, false},
      {rsPaused, false, QMessageBox::Cancel, true, false},
      {rsJoining, false, QMessageBox::Cancel, true, false},
      {rsConverting, false, QMessageBox::Ok, true, true},
      {rsConverting, true, QMessageBox::Cancel, false, true},
      // Already stopping (the tray's "Exit" stopped the batch): nothing left to ask.
      {rsStopping, false, QMessageBox::Cancel, false, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(RunStateName(k.State)) + (k.InTray ? " in tray" : ""));
    const auto asked = boxes.Texts().size();
    boxes.SetAnswer(k.Answer);
    QSignalSpy stops(&c, &TForm_Convert::StopRequested);
    c.SetProgramInTray(k.InTray);
    c.ShowRunState(k.State);
    c.Clock->start();
    EXPECT_EQ(c.FormCloseQuery(), k.Closes);
    EXPECT_EQ(boxes.Texts().size() - asked, k.Asks ? 1 : 0);
    if (k.Asks) {
      EXPECT_EQ(boxes.Texts().back(), StopQuestion);
    }
    // Stopping is only what the question's OK asks for.
    EXPECT_EQ(stops.count(), k.Asks && k.Closes ? 1 : 0);
    EXPECT_EQ(c.Clock->isActive(), !k.Closes || k.State == rsIdle || k.State == rsStopping);
    c.SetProgramInTray(false);
  }
  c.ShowRunState(rsIdle);
}

TEST_F(ConvertWindow, TheButtonsFollowTheRunsState) {
  TForm_Convert& c = *Form().Form_Convert;
  const struct {
    TRunState State;
    const char* Action;  // the action button's caption
    bool ActionWorks;    // it can be pressed
    bool Background;     // "Background" can be pressed
    bool ClockRuns;
  } cases[] = {
      {rsIdle, "Start", true, false, false},     {rsConverting, "Pause", true, true, true},
      {rsPaused, "Resume", true, true, false},   {rsJoining, "Pause", true, true, true},
      // While a stop is under way nothing may start, pause or resume.
      {rsStopping, "Pause", false, true, false}, {rsFinished, "Finish", true, false, false},
  };
  QSignalSpy starts(&c, &TForm_Convert::StartRequested);
  QSignalSpy pauses(&c, &TForm_Convert::PauseRequested);
  QSignalSpy resumes(&c, &TForm_Convert::ResumeRequested);
  for (const auto& k : cases) {
    SCOPED_TRACE(RunStateName(k.State));
    c.ShowRunState(k.State);
    EXPECT_EQ(c.ActionButton->text(), k.Action);
    EXPECT_EQ(c.ActionButton->isEnabled(), k.ActionWorks);
    EXPECT_EQ(c.BackgroundButton->isEnabled(), k.Background);
    EXPECT_EQ(c.Clock->isActive(), k.ClockRuns);
  }
  // The finished look: full bars, no "Cancel", the joining step's preview switch off until the window closes.
  EXPECT_EQ(c.CurrentGauge->text(), "100 %");
  EXPECT_EQ(c.TotalGauge->text(), "100 %");
  EXPECT_FALSE(c.CancelButton->isEnabled());
  EXPECT_FALSE(c.PreviewCheck->isEnabled());

  // A click asks for what the caption says; while stopping it asks for nothing.
  const struct {
    TRunState State;
    const QSignalSpy* Request;
  } clicks[] = {{rsIdle, &starts}, {rsConverting, &pauses}, {rsJoining, &pauses}, {rsPaused, &resumes},
                {rsStopping, nullptr}};
  for (const auto& k : clicks) {
    SCOPED_TRACE(RunStateName(k.State));
    const qsizetype before = starts.count() + pauses.count() + resumes.count();
    const qsizetype wanted = k.Request ? k.Request->count() : 0;
    c.ShowRunState(k.State);
    c.ActionButtonClick();
    EXPECT_EQ(starts.count() + pauses.count() + resumes.count() - before, k.Request ? 1 : 0);
    if (k.Request) {
      EXPECT_EQ(k.Request->count(), wanted + 1);
    }
  }
  c.ShowRunState(rsIdle);
  c.FormClose();
  EXPECT_TRUE(c.PreviewCheck->isEnabled());
}

TEST_F(ConvertWindow, TheClipLabelShowsTheWholeShortenedText) {
  TForm_Convert& c = *Form().Form_Convert;
  c.layout()->activate();  // the label's width as shown, without starting a run
  // The longest label the shortening leaves (63 characters and ".."), of wide letters, and one with spaces.
  const QString wide =
      ShortenClipLabel("Current Clip [10/12]: ", "/" + QString(40, 'W') + "/" + QString(60, 'M') + ".mpg");
  ASSERT_EQ(wide.size(), ClipLabelLimit + 2);
  const QString spaced =
      ShortenClipLabel("Current Clip [1/2]: ", "/home/someone/My Videos/Summer holiday at the lake (new).mpg");
  for (const QString& text : {wide, spaced}) {
    SCOPED_TRACE(text.toStdString());
    c.ClipLabel->setText(text);
    const QStringList lines = c.ClipLabel->FittedLines();
    EXPECT_LE(lines.size(), 2);
    EXPECT_EQ(lines.join(""), text);
    const QFontMetrics metrics(c.ClipLabel->FittedFont());
    for (const QString& line : lines)
      EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), c.ClipLabel->contentsRect().width());
    EXPECT_EQ(c.ClipLabel->text(), text);
  }
  // The window keeps its size, and an ordinary label keeps the window's font.
  EXPECT_EQ(c.size(), QSize(353, 474));
  c.ClipLabel->setText("Current Clip [1/1]: /videos/clip_(new).mpg");
  EXPECT_EQ(c.ClipLabel->FittedFont().pointSizeF(), c.ClipLabel->font().pointSizeF());
  EXPECT_EQ(c.ClipLabel->FittedLines().size(), 1);
}

TEST_F(ConvertWindow, ThePreviewIsLetterBoxedAndCanBeSwitchedOff) {
  TPreviewImage& preview = *Form().Form_Convert->Preview;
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

  QCheckBox& check = *Form().Form_Convert->PreviewCheck;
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
      {c.PreviewCheck, "PREVIEW_CHECK", "Show Preview"}, {c.ClipLabel, "Label1", "Current Clip [1/1]:"},
      {c.CurrentCaption, "Label2", "Current Progress:"},          {c.TotalCaption, "Label3", "Total Progress:"},
      {c.ElapsedCaption, "Label4", "Elapsed time:"},              {c.ElapsedLabel, "Label5", "00:00:00"},
      {c.TimeSeparator, "Label8", "/"},                          {c.RemainingCaption, "Label6", "Remaining time:"},
      {c.RemainingLabel, "Label7", "00:00:00"},                   {c.ActionButton, "Button_SP", "Start"},
      {c.CancelButton, "Button_cancel", "Cancel"},       {c.BackgroundButton, "Button2", "Background"},
  };
  for (const auto& k : controls) {
    EXPECT_EQ(k.Control->objectName(), k.Name);
    EXPECT_EQ(k.Control->property("text").toString(), k.Text) << k.Name;
  }
  EXPECT_FALSE(c.BackgroundButton->isEnabled());
  EXPECT_EQ(c.Clock->interval(), 1000);
  EXPECT_FALSE(c.Clock->isActive());
  // The bars show the texts written into them, never a percentage of their own.
  c.CurrentGauge->setValue(40);
  c.CurrentGauge->SetText("Converting..");
  EXPECT_EQ(c.CurrentGauge->text(), "Converting..");
  // Without a run the tray's "Pause" does nothing.
  EXPECT_FALSE(Form().Tray->PauseAction->isEnabled());
}
