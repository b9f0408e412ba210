#pragma once
// Reads the old-film clip picture by picture for the old-film effect, with the media probe. The clip is an
// ordinary media file whose container is recognised by its content; its first video stream is used.
// Used by one thread at a time (the window thread, or the engine's worker thread during a run).
#include <string>

#include "effects/OldFilm.h"
#include "probe/AVProbe.h"

class TOldFilmClipReader : public TOldFilmFrameSource {
public:
  TOldFilmClipReader() = default;
  TOldFilmClipReader(const TOldFilmClipReader&) = delete;
  TOldFilmClipReader& operator=(const TOldFilmClipReader&) = delete;

  // Opens a clip (UTF-8 name); false with the reason in LastError (also for a file without pictures).
  bool OpenFile(const std::string& fileName);
  void CloseFile() { FProbe.CloseFile(); }
  bool IsOpen() const { return FProbe.IsOpen(); }
  const std::string& LastError() const { return FLastError.empty() ? FProbe.LastError() : FLastError; }

  bool DecodeNextFrame() override { return FProbe.DecodeNextFrame(-1); }
  bool EndOfStream() const override { return FProbe.EndOfStream(); }
  bool Rewind() override { return FProbe.Seek(0, 0); }
  bool GetBitmap(TBitmap24& bitmap) override { return FProbe.GetBitmap(bitmap); }

private:
  TAVProbe FProbe;
  std::string FLastError;
};

// The old-film clip of a program folder: <folder>/data/oldfilm.dat.
std::string OldFilmClipPath(const std::string& programFolder);
