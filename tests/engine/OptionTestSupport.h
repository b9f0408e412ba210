#pragma once
// A transcoder stand-in for the option tests: it answers the option state's questions about files with values
// the test sets, records the streams and hook modules asked for, and collects the log lines of the run.
#include <string>
#include <vector>

#include "engine/FFmpegOptions.h"
#include "ffbind/FFLogger.h"
#include "ffbind/FFmpegException.h"

class TTestOptions : public TFFmpegOptions {
public:
  int Inputs = 0;                        // files "opened" so far
  std::vector<AVRational> TimeBases;     // video time bases of those files
  bool HasOutput = false;                // an output was "created"
  std::vector<AVMediaType> NewStreams;   // "newvideo" ... requests
  std::vector<std::string> HookWords;    // the last "vhook" request
  int HookResult = 0;                    // what adding a module answers

protected:
  int InputFileCount() const override { return Inputs; }
  std::vector<AVRational> InputVideoTimeBases() const override { return TimeBases; }
  void NewOutputStream(AVMediaType kind) override;
  int AddFrameHookModule(const std::vector<std::string>& words) override;
};

// Collects the log sink's lines while alive (level and text), with the sink at the given level.
class TLogCapture {
public:
  explicit TLogCapture(TLogLevel level = llDebug);
  ~TLogCapture();
  struct TLine {
    TLogLevel Level;
    std::string Text;
  };
  std::vector<TLine> Lines;
  bool Contains(const std::string& text, TLogLevel level) const;
  bool Contains(const std::string& text) const;

private:
  TLogLevel FOldLevel;
};

// The message of the FFmpegException that fn throws ("" when it does not throw; any other exception is
// marked as such).
template <typename F>
std::string ErrorOf(F&& fn) {
  try {
    fn();
  } catch (const FFmpegException& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("not an FFmpegException: ") + e.what();
  }
  return {};
}

// Encodes a few small frames with libx264, set up from the option state as the engine sets up an encoder.
struct TX264Encode {
  std::string Settings;  // the settings text x264 writes into the stream ("cabac=1 ref=3 ...")
  int Level = 0;         // level_idc of the stream's sequence parameter set
  int OpenResult = 0;    // avcodec_open2's result
};
TX264Encode EncodeWithX264(TFFmpegOptions& options);
// One "name=value" field of x264's settings text ("" when absent).
std::string X264Field(const std::string& settings, const std::string& name);
