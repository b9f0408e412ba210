// Join mode: the inputs of a task are written one after another into one output. When input k ends, its
// decoders give out what they still hold; the encoders, their sample FIFOs and their counters are shared by
// every slot of the output and simply go on with the next input, whose timestamps are moved behind the end of
// what input k wrote. Encoders are not closed and opened again between inputs: today's encoders cannot be
// restarted within one stream without a new header, and the muxer has already written the first one.
#include <algorithm>
#include <cmath>

#include "engine/Transcoder.h"

bool TTranscoder::NextJoinedInput(int& k) {
  for (TInputStream& ist : Ist)
    if (ist.FileIndex == k && ist.DecodingNeeded && !ist.Flushed) FlushInputStream(ist);
  for (TOutputStream& ost : Ost)
    if (ost.FileIndex == k && ost.EncodingNeeded && ost.Setup->Kind == AVMEDIA_TYPE_AUDIO)
      HandSoundWork(TSoundWork::swDrainResampler, ost);
  if (k + 1 >= static_cast<int>(Inputs.size())) return true;
  // Where the next input goes depends on everything before it: every stage finishes this input first.
  if (Pipeline) Pipeline->Barrier();
  double end = 0;
  for (TOutputStream& ost : Ost)
    if (ost.FileIndex == k) end = std::max(end, StreamEndTime(*ost.Setup));
  // The streams of the ended input stop counting for the progress report; the last input's keep counting
  // for the final one.
  for (TOutputStream& ost : Ost)
    if (ost.FileIndex == k) ost.CountsForReport = false;
  const std::int64_t placement = std::llrint(end * AV_TIME_BASE);
  TInputFileEntry& next = Inputs[k + 1];
  next.TsOffset += placement;
  if (next.ClipStart != NoPts) next.ClipStart += placement;
  ++k;
  return false;
}
