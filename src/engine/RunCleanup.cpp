// The end of a run and of a task's files: codecs closed under CodecLock, run tables freed, files closed, and
// outputs that stayed empty deleted (a failed setup leaves no 0-byte file behind).
#include <cstdio>
#include <mutex>

#include "engine/Transcoder.h"
#include "ffbind/FFLoader.h"
#include "ffbind/MyUtils.h"

// PrepareRun comes through here before anything is opened, so contexts not yet opened must stay:
// BuildStreamTables takes an encoded stream without a context for an output already written. The
// lock is a plain mutex, so the caller must not hold it.
void TTranscoder::CloseCodecs() {
  std::lock_guard<std::mutex> lock(CodecLock());
  for (TOutputFileEntry& output : Outputs)
    for (auto& setup : output.Streams)
      if (setup->Context && setup->Opened) {
        // The library does not free stats_in with the context, so it goes first.
        av_freep(&setup->Context->stats_in);
        setup->Context.reset();
        setup->Opened = false;
      }
  for (TInputFileEntry& input : Inputs)
    for (TInputStreamSetup& setup : input.Streams)
      if (setup.Context && setup.Opened) {
        setup.Context.reset();
        setup.Opened = false;
      }
}

void TTranscoder::FinishRun() {
  // A run that failed may still have its stage threads: they end before anything they use goes.
  Pipeline.reset();
  CloseCodecs();
  for (TOutputStream& ost : Ost) {
    // Freed before the array that holds its pointer, which would otherwise be lost.
    if (ost.Converted) av_freep(&ost.Converted[0]);
    av_freep(&ost.Converted);
    av_channel_layout_uninit(&ost.SwrInLayout);
  }
  // The entries may still point to encoders that CloseCodecs has freed.
  Ost.clear();
  for (TInputStream& ist : Ist) av_channel_layout_uninit(&ist.S16Layout);
  Ist.clear();
  InputRuns.clear();
  for (TOutputFileEntry& output : Outputs)
    for (auto& setup : output.Streams) {
      if (setup->PassLog) std::fclose(setup->PassLog);
      setup->PassLog = nullptr;
      setup->Fifo.reset();
      setup->AudioFrame.reset();
      setup->AudioFrameCapacity = 0;
      setup->Encoded.reset();
      setup->FilterContexts.clear();
      setup->FilterPackets.clear();
    }
  if (VStatsFile) std::fclose(VStatsFile);
  VStatsFile = nullptr;
  ReadPacket.reset();
  WorkPacket.reset();
  FilterPacket.reset();
  DecodedFrame.reset();
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<std::uint8_t>().swap(SubtitleBuffer);
  std::vector<std::uint8_t>().swap(SilenceBuffer);
  Prepared = false;
}

void TTranscoder::ReleaseFiles() {
  FinishRun();
  for (TOutputFileEntry& output : Outputs) {
    AVFormatContext* oc = output.Context.release();
    {
      std::lock_guard<std::mutex> lock(CodecLock());
      // Contexts never opened were left by CloseCodecs and end here, under the same lock.
      for (auto& setup : output.Streams) setup->Context.reset();
    }
    CloseOutputFile(oc);
    // The size counts only after the close, when buffered bytes have reached the file. An entry
    // without FileOpened keeps its file, even an empty one.
    if (output.FileOpened && FileSizeOf(output.FileName) == 0) std::remove(output.FileName.c_str());
  }
  Outputs.clear();
  Slots.clear();
  Join = false;
  {
    std::lock_guard<std::mutex> lock(CodecLock());
    for (TInputFileEntry& input : Inputs) input.Streams.clear();
  }
  Inputs.clear();
  for (TBitstreamFilterChain& chain : Options.BitstreamFilters) chain.clear();
  Options.VideoCodecName.clear();
  Options.AudioCodecName.clear();
  Options.SubtitleCodecName.clear();
  Options.VideoStandard.clear();
  Options.VideoLanguage.clear();
  Options.AudioLanguage.clear();
  Options.SubtitleLanguage.clear();
  Options.Metadata.clear();
}
