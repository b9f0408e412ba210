#include "RunTestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "app/RunController.h"
#include "common/TestSupport.h"
#include "dialogs/ConvertDialog.h"
#include "engine/FFEngine.h"
#include "ffbind/Bitmap24.h"
#include "probe/AVProbe.h"
#include "widgets/Gauge.h"

void TRunTest::SetUp() {
  TWindowTest::SetUp();
  OutputDir = TempDir("output");
  CreateRunForm();
}

void TRunTest::CreateRunForm(const std::string& dataDir) {
  CreateForm(dataDir);
  if (Form().StartupFailed()) return;
  Form().SetOutputFolder(QString::fromStdString(OutputDir));
  Form().SystemPower = std::make_unique<TPowerRecorder>(PowerCalls);
}

bool TRunTest::RunBatch(const std::function<void(TForm_Convert&)>& during) {
  bool shown = false;
  // during runs in the progress window's own wait, never inside a message box the run opened on top of it
  // (a task that fails at once): waiting there for the batch's end would hold up the end itself, since the
  // window handles the ends of tasks one after another.
  const int outerLoopLevel = QThread::currentThread()->loopLevel();
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TForm_Convert& window = *Form().Form_Convert;
    if (shown || !window.isVisible() || QThread::currentThread()->loopLevel() != outerLoopLevel + 1) return;
    shown = true;
    poll.stop();
    // The window starts its run once it is up.
    EXPECT_TRUE(WaitFor([&] { return window.ActionButton->text() != "Start"; }, 5000));
    during(window);
    if (window.isVisible()) {
      ADD_FAILURE() << "the progress window was left open";
      Form().Controller->Stop(true);
      window.close();
    }
  });
  poll.start();
  Form().YCLButton_RUNClick();
  poll.stop();
  Settle();
  return shown;
}

bool TRunTest::WaitForFinish(int timeoutMs) {
  // An after-done action may close the window as the batch ends.
  const TForm_Convert& window = *Form().Form_Convert;
  return WaitFor([&] { return window.ActionButton->text() == "Finish" || !window.isVisible(); }, timeoutMs);
}

bool TRunTest::WaitForProgress(int timeoutMs) {
  return WaitFor([this] { return Form().Form_Convert->CurrentGauge->text().endsWith(" %"); }, timeoutMs);
}

std::string TRunTest::StreamCodecs(const std::string& file) {
  int status = -1;
  std::string text = RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + ShellQuote(file),
                                &status);
  if (status != 0) return "ffprobe failed";
  for (char& c : text)
    if (c == '\n') c = ',';
  while (!text.empty() && text.back() == ',') text.pop_back();
  return text;
}

std::array<int, 3> TRunTest::MiddlePixel(const std::string& file) {
  TAVProbe probe;
  TBitmap24 bitmap;
  if (!probe.OpenFile(file) || !probe.DecodeNextFrame(-1) || !probe.GetBitmap(bitmap) || bitmap.Empty())
    return {-1, -1, -1};
  const std::uint8_t* pixel = bitmap.ScanLine(bitmap.Height() / 2) + 3 * (bitmap.Width() / 2);
  return {pixel[0], pixel[1], pixel[2]};
}
