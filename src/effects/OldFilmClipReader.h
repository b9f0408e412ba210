#pragma once
// Reads the old-film clip picture by picture for the old-film effect, straight through the media libraries.
// The clip is an ordinary media file whose container is recognised by its content; its first video stream is used.
// Used by one thread at a time (the window thread, or the engine's worker thread during a run).
#include <string>

#include "effects/OldFilm.h"
#include "ffbind/FFUtils.h"
#include "ffbind/Handles.h"

class TOldFilmClipReader : public TOldFilmFrameSource {
public:
  TOldFilmClipReader() = default;
  ~TOldFilmClipReader() override;
  TOldFilmClipReader(const TOldFilmClipReader&) = delete;
  TOldFilmClipReader& operator=(const TOldFilmClipReader&) = delete;

  // Opens a clip (UTF-8 name) and its video decoder; false with the reason in LastError.
  bool OpenFile(const std::string& fileName);
  void CloseFile();
  bool IsOpen() const { return FInput != nullptr; }
  const std::string& LastError() const { return FLastError; }

  bool DecodeNextFrame() override;
  bool EndOfStream() const override { return FEndOfStream; }
  bool Rewind() override;
  bool GetBitmap(TBitmap24& bitmap) override;

private:
  bool Fail(const std::string& text);

  TInputContextPtr FInput;
  TCodecContextPtr FDecoder;
  TFramePtr FFrame;
  TPacketPtr FPacket;
  TBitmapConverter FConverter;
  int FStream = -1;
  bool FEndOfStream = false;
  bool FDraining = false;    // the file is read to its end; the decoder gives what it still holds
  bool FPictureReady = false;
  std::string FLastError;
};

// The old-film clip of a program folder: <folder>/data/oldfilm.dat.
std::string OldFilmClipPath(const std::string& programFolder);
