#include "model/MediaInformation.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "ffbind/MyUtils.h"
#include "model/TextValues.h"
#include "probe/AVProbe.h"

namespace {
// Stream numbers the probe does not know come as -1: a text with a "-" in it is no value to show.
std::string UnlessUnknown(const std::string& text) { return text.find('-') == std::string::npos ? text : ""; }
}  // namespace

bool DescriptionValue(const std::string& description, const std::string& key, char terminator, std::size_t limit,
                      std::string& value) {
  const std::size_t start = description.find(key);
  if (start == std::string::npos || key.empty()) return false;
  const std::size_t end = std::min(description.size(), start + limit);
  std::size_t stop = start + key.size();
  // A value never runs into the next line, whatever its terminator.
  while (stop < end && description[stop] != terminator && description[stop] != '\r' && description[stop] != '\n')
    ++stop;
  const std::size_t from = std::min(start + key.size(), stop);
  value = description.substr(from, stop - from);
  return true;
}

TMediaInformation DescribeMedia(const std::string& description, const TVideoStreamInfo* video,
                                const TAudioStreamInfo* audio) {
  TMediaInformation info;
  std::string path;
  if (DescriptionValue(description, "File Name: ", '\r', FileNameSearchLimit, path)) {
    const std::size_t slash = path.rfind('/');
    info.FileName = slash == std::string::npos ? path : path.substr(slash + 1);
    info.Folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  }
  DescriptionValue(description, "Duration: ", '\r', DescriptionSearchLimit, info.Duration);
  std::string bitRate;
  if (DescriptionValue(description, "Bit Rate: ", '\r', DescriptionSearchLimit, bitRate))
    info.BitRate = bitRate.substr(0, bitRate.find(' ')) + " kbps";  // "370 kb/s" -> "370 kbps", "N/A" -> "N/A kbps"
  DescriptionValue(description, "File Size: ", '\r', DescriptionSearchLimit, info.FileSize);
  DescriptionValue(description, "Video: ", ',', DescriptionSearchLimit, info.VideoCodec);
  DescriptionValue(description, "Audio: ", ',', DescriptionSearchLimit, info.AudioCodec);

  if (video && video->Width > 0 && video->Height > 0)
    info.PictureSize = std::to_string(video->Width) + " X " + std::to_string(video->Height) + " pixels";
  // A music file's cover picture is a video stream of one picture: it has no rate to show.
  if (video && !video->AttachedPicture) {
    const std::string rate = FrameRateText(video->FrameRateNum, video->FrameRateDen);
    if (!rate.empty()) info.FrameRate = rate + " fps";
  }
  if (audio) {
    // The libraries know no bit rate for much of today's sound (Opus, Vorbis, FLAC, sound in Matroska) and say
    // 0: that is an unknown, shown as the overall bit rate shows one, not a rate of nothing.
    info.AudioBitRate = audio->BitRate == 0
                            ? std::string("N/A kbps")
                            : UnlessUnknown(LocalizeDecimal(DecimalText(audio->BitRate / 1000.0)) + " kbps");
    info.SampleRate = UnlessUnknown(std::to_string(audio->SampleRate) + " Hz");
    info.Channels = UnlessUnknown(std::to_string(audio->Channels));
  }
  return info;
}

std::string FrameRateText(int num, int den) {
  if (num <= 0 || den <= 0) return "";
  std::string text = FixedText(static_cast<double>(num) / den, 2);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return LocalizeDecimal(text);
}

bool FileCreationTime(const std::string& fileName, TFileTime& time) {
  struct statx facts {};
  if (::statx(AT_FDCWD, fileName.c_str(), 0, STATX_BTIME | STATX_MTIME, &facts) != 0) return false;
  // Some file systems report a birth time of 0 (the epoch itself) when they keep none.
  time.Birth = (facts.stx_mask & STATX_BTIME) != 0 && facts.stx_btime.tv_sec != 0;
  time.Seconds = time.Birth ? facts.stx_btime.tv_sec : facts.stx_mtime.tv_sec;
  return true;
}

std::string CreationTimeText(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local {};
  if (!::localtime_r(&t, &local)) return "";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d,%H:%M:%S", &local);
  return text;
}
