// Progress reports: the text line of the converter tool (frame, fps, quality, size, time, bit rate, dup/drop)
// and the task's progress call. Intermediate reports are throttled by the caller (TranscodeLoop.cpp); the
// final one also gives the byte counts of the run and the stage times. In a pipelined run an intermediate
// report travels through the stages (Pipeline.h): each adds the numbers of the outputs it produces, and the
// encoding stage, which writes the outputs, finishes it.
#include <algorithm>
#include <cmath>

#include "engine/OptionValues.h"
#include "engine/Transcoder.h"
#include "ffbind/FFUtils.h"

extern "C" {
#include <libavutil/time.h>
}

namespace {
double Psnr(double d) { return -10.0 * std::log10(d); }

void Append(std::string& line, const std::string& text) {
  line += text;
  if (line.size() > 1023) line.resize(1023);
}
}  // namespace

// Where a stream stands for choosing the next input and placing a joined one, in seconds: the position of the
// pictures or samples handed to its encoder (the FIFO counts), or the end of the last packet written for a
// copy. An encoder's own delay does not hold it back. Progress reports go by what was written instead.
double TTranscoder::StreamEndTime(const TOutputStreamSetup& setup) const {
  const AVCodecContext* enc = setup.Context.get();
  if (!setup.StreamCopy && enc && setup.Opened && setup.Kind == AVMEDIA_TYPE_VIDEO)
    return static_cast<double>(setup.SyncOpts) * av_q2d(enc->time_base);
  if (!setup.StreamCopy && enc && setup.Opened && setup.Kind == AVMEDIA_TYPE_AUDIO && enc->sample_rate > 0) {
    const int buffered = setup.Fifo ? av_audio_fifo_size(setup.Fifo.get()) : 0;
    return static_cast<double>(setup.SyncOpts + buffered) / enc->sample_rate;
  }
  return setup.WrittenEnd;
}

void TTranscoder::Report(bool last, int fileIndex) {
  auto numbers = std::make_shared<TReportNumbers>();
  numbers->FileIndex = fileIndex;
  numbers->Frames.assign(Ost.size(), 0);
  numbers->Started.assign(Ost.size(), 0);
  TakeReportPart(*numbers, stRead);
  if (!Pipeline) {
    TakeReportPart(*numbers, stPicture);
    TakeReportPart(*numbers, stSound);
    FinishReport(*numbers, last);
    return;
  }
  TStageWork work{TStageWork::wkReport};
  work.Report = numbers;
  if (!Pipeline->SoundStage()) {
    Pipeline->Send(std::move(work));
    return;
  }
  auto sound = std::make_shared<TSoundWork>();
  sound->Kind = TSoundWork::swReport;
  sound->Report = numbers;
  Pipeline->SendSound(std::move(sound), std::move(work));
}

// The stage whose thread produces an output's packets or pictures and counts its frames: the picture stage for
// encoded video, the sound stage for encoded audio, the reading stage for stream copies and subtitles.
TStageId TTranscoder::Producer(const TOutputStream& ost) const {
  if (!ost.EncodingNeeded) return stRead;
  if (ost.Setup->Kind == AVMEDIA_TYPE_VIDEO) return stPicture;
  if (ost.Setup->Kind == AVMEDIA_TYPE_AUDIO) return stSound;
  return stRead;
}

void TTranscoder::TakeReportPart(TReportNumbers& numbers, TStageId stage) const {
  for (std::size_t i = 0; i < Ost.size(); ++i) {
    const TOutputStream& ost = Ost[i];
    if (Producer(ost) != stage) continue;
    numbers.Frames[i] = ost.Setup->FrameNumber;
    // Copies and subtitles have started once something was written, which the encoding stage sees itself.
    numbers.Started[i] = stage != stRead && StreamEndTime(*ost.Setup) > 0;
  }
  if (stage == stPicture) {
    numbers.DupFrames = DupFrames;
    numbers.DropFrames = DropFrames;
    numbers.DupDropEvents = DupDropEvents;
  }
}

void TTranscoder::FinishReport(const TReportNumbers& numbers, bool last) {
  const int fileIndex = numbers.FileIndex;
  TCNumericLocale cNumbers;
  // 1. the size of the first output
  std::int64_t totalSize = 0;
  if (!Slots.empty()) {
    AVFormatContext* oc = OutputContext(0);
    if (oc->pb) {
      totalSize = avio_size(oc->pb);
      if (totalSize < 0) totalSize = avio_tell(oc->pb);
    }
  }

  // 2. the streams
  std::string line;
  bool video = false;
  int frameNumber = 0, fps = 0;
  float quality = 0;
  double time = 1e10;
  for (std::size_t i = 0; i < Ost.size(); ++i) {
    const TOutputStream& ost = Ost[i];
    if (!ost.CountsForReport) continue;
    const TOutputStreamSetup& setup = *ost.Setup;
    const AVCodecContext* enc = ost.Enc;
    if (setup.Kind == AVMEDIA_TYPE_VIDEO) {
      const float q = setup.StreamCopy ? -1 : setup.Quality / LambdaPerQuantiser;
      if (video) {
        Append(line, FormatText("q=%2.1f ", q));
      } else {
        const double elapsed = static_cast<double>(av_gettime_relative() - TimerStart) / 1000000.0;
        frameNumber = numbers.Frames[i];
        // Nothing to tell before the first picture is out.
        if (!last && frameNumber < 1) return;
        fps = elapsed > 1 ? static_cast<int>(frameNumber / elapsed + 0.5) : 0;
        quality = q;
        Append(line, FormatText("frame=%5d fps=%3d q=%3.1f ", frameNumber, fps, q));
        if (last) Append(line, "L");
        if (Options.QpHist) {
          for (int j = 0; j < 32; ++j)
            Append(line, FormatText("%X", static_cast<int>(std::lrint(std::log2(setup.QpHistogram[j] + 1.0)))));
        }
        if (enc && (enc->flags & AV_CODEC_FLAG_PSNR)) {
          static const char planes[3] = {'Y', 'U', 'V'};
          double errorSum = 0, scaleSum = 0;
          Append(line, "PSNR=");
          for (int j = 0; j < 3; ++j) {
            double error, scale;
            if (last) {
              error = static_cast<double>(enc->error[j]);
              scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0 * frameNumber;
            } else {
              error = static_cast<double>(setup.FrameError[j]);
              scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
            }
            if (j) scale /= 4;
            errorSum += error;
            scaleSum += scale;
            Append(line, FormatText("%c:%2.2f ", planes[j], Psnr(error / scale)));
          }
          Append(line, FormatText("*:%2.2f ", Psnr(errorSum / scaleSum)));
        }
        video = true;
      }
    }
    // The time of what the file holds: the end of the last packet written, never what an encoder still keeps.
    // A stream whose encoder has taken something but given nothing back yet holds the time at the start.
    const double end = std::max(setup.WrittenEnd, 0.0);
    if ((end > 0 || numbers.Started[i]) && end < time) time = end;
  }
  if (time < 0.01) time = 0.01;

  // 3. size, time, bit rate; the task's report
  const bool connected = Task.ProgressConnected();
  if (connected || Options.Verbose > 0 || last) {
    const double bitrate = static_cast<double>(totalSize) * 8 / time / 1000.0;
    Append(line, FormatText("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", static_cast<double>(totalSize) / 1024,
                            time, bitrate));
    if (numbers.DupFrames || numbers.DropFrames)
      Append(line, FormatText(" dup=%d drop=%d", numbers.DupFrames, numbers.DropFrames));
    // A duplicate or drop since the last line logged brings this line into the log.
    if (numbers.DupDropEvents > DupDropLogged && Options.Verbose >= 0 && connected) {
      Log(llVerbose, line);
      DupDropLogged = numbers.DupDropEvents;
    }
    if (connected)
      RunOnReader([&] {
        Task.ProgressReport(fileIndex, Options.ProgressTotal, static_cast<std::int64_t>(time * 1000000), totalSize,
                            static_cast<float>(bitrate), quality, fps, frameNumber);
      });
    else if (Options.Verbose >= 0)
      Log(llVerbose, line);
  }

  // 4. the byte counts
  if (last && Options.Verbose >= 0) {
    const double sum = static_cast<double>(VideoSize + AudioSize + ExtraSize);
    const double overhead = sum > 0 ? (static_cast<double>(totalSize) - sum) * 100.0 / sum : 0;
    Log(llVerbose, FormatText("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                              static_cast<double>(VideoSize) / 1024.0, static_cast<double>(AudioSize) / 1024.0,
                              static_cast<double>(ExtraSize) / 1024.0, overhead));
    for (const std::string& stageLine : Times.Lines()) Log(llVerbose, stageLine);
  }
}
