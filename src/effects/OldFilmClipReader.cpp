/*
 * Opens a media file with the probe and keeps it open only when it has a video stream, and builds
 * the clip's path below a folder.
 */
#include "effects/OldFilmClipReader.h"

bool TOldFilmClipReader::OpenFile(const std::string& fileName) {
  // A text left from an earlier failure would hide the probe's own error in LastError.
  FLastError.clear();
  if (!FProbe.OpenFile(fileName)) return false;
  if (FProbe.VideoStreamCount() <= 0) {
    FProbe.CloseFile();
    FLastError = fileName + ": no video stream.";
    return false;
  }
  return true;
}

std::string OldFilmClipPath(const std::string& programFolder) {
  std::string folder = programFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "data/oldfilm.dat";
}
