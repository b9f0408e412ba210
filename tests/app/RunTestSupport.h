#pragma once
// Support of the window tests that convert: the main window over a fresh settings folder with an output
// folder of its own, and a way to act while the progress window's modal wait is running.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "app/AfterDone.h"

class TForm_Convert;

// Stands in for the login manager: records the requests instead of switching anything off.
class TPowerRecorder : public TSystemPower {
public:
  explicit TPowerRecorder(std::shared_ptr<QStringList> calls) : FCalls(std::move(calls)) {}
  bool PowerOff(std::string&) override {
    *FCalls << "PowerOff";
    return true;
  }
  bool Reboot(std::string&) override {
    *FCalls << "Reboot";
    return true;
  }

private:
  std::shared_ptr<QStringList> FCalls;
};

class TRunTest : public TWindowTest {
protected:
  void SetUp() override;
  // Builds the window again (as TWindowTest::CreateForm) with the output folder and the power recorder.
  void CreateRunForm(const std::string& dataDir = "");

  // Presses the run button. While the progress window is up and its run has started, during is called from
  // inside the window's modal wait; it must let the window close (a window left open is closed with a
  // failure). Returns whether the progress window was shown.
  bool RunBatch(const std::function<void(TForm_Convert&)>& during);
  // Waits until the batch has ended (the action button reads "Finish", or an after-done action closed the window).
  bool WaitForFinish(int timeoutMs = 60000);
  // Waits until the first task reports progress.
  bool WaitForProgress(int timeoutMs = 30000);

  std::string Output(const std::string& name) const { return OutputDir + "/" + name; }
  // The codec of each stream of a file, as ffprobe reads it: "mpeg1video,mp2".
  static std::string StreamCodecs(const std::string& file);
  // The colour (blue, green, red) of the middle of the first picture of a file; {-1,-1,-1} when none is read.
  static std::array<int, 3> MiddlePixel(const std::string& file);

  std::string OutputDir;
  std::shared_ptr<QStringList> PowerCalls = std::make_shared<QStringList>();
};
