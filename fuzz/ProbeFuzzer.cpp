// The media probe on bytes from anywhere: open them as a file (through a memory reader), ask every question
// the program asks of an added file, describe it, and decode and convert its first pictures, rewind and
// decode again.
#include <cstddef>
#include <cstdint>

#include "FuzzLogs.h"
#include "FuzzSupport.h"
#include "ffbind/Bitmap24.h"
#include "ffbind/MemoryReader.h"
#include "probe/AVProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QuietLogs();
  static const bool loaded = TAVProbe().LoadLibraries();
  if (!loaded) return 0;

  TMemoryReader reader(data, size);
  if (!reader.Context()) return 0;
  TAVProbe probe;
  // A damaged file must fail within this, not hang the program.
  probe.SetTimeLimit(3000);
  if (!probe.OpenReader(reader.Context(), "fuzz-input")) return 0;

  TFileStreamInfo file;
  probe.GetFileStreamInfo(file);
  for (int s = 0; s < probe.StreamCount(); ++s) {
    TAudioStreamInfo audio;
    TVideoStreamInfo video;
    probe.GetAudioStreamInfoByIndex(s, audio);
    probe.GetVideoStreamInfoByIndex(s, video);
  }
  (void)probe.GetFormatInfoText();

  if (probe.VideoStreamCount() > 0) {
    TBitmap24 bitmap;
    for (int k = 0; k < 3 && probe.DecodeNextFrame(); ++k) probe.GetBitmap(bitmap);
    if (probe.Seek(0, 0) && probe.DecodeNextFrame()) probe.GetBitmap(bitmap);
  }
  probe.CloseFile();
  return 0;
}
