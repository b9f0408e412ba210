#pragma once
// The technical details of a media file as the information window shows them: values cut out of the probe's
// description text (GetFormatInfoText) and taken from its stream records, and the file's creation time.
#include <cstddef>
#include <cstdint>
#include <string>

struct TAudioStreamInfo;
struct TVideoStreamInfo;

// How far the value of a key is looked for, from the start of the key.
inline constexpr std::size_t DescriptionSearchLimit = 51;
// A file name runs to the end of its line: a path on this system may be as long as PATH_MAX (4096).
inline constexpr std::size_t FileNameSearchLimit = 11 + 4096;

// The text after the first occurrence of key in description, up to the first terminator found at most limit
// characters from the start of the key (the value ends at that limit when there is none). False, with value
// untouched, when the key does not occur.
bool DescriptionValue(const std::string& description, const std::string& key, char terminator, std::size_t limit,
                      std::string& value);

struct TMediaInformation {
  std::string FileName;      // without its folder
  std::string Duration;      // "00:00:02.000"
  std::string BitRate;       // overall bit rate, "370 kbps" ("N/A kbps" when unknown)
  std::string Folder;        // with its trailing separator
  std::string FileSize;      // "90.36 KB"
  std::string VideoCodec;    // the description's codec of the first video stream, "h264 (High) (avc1 / 0x31637661)"
  std::string PictureSize;   // "320 X 240 pixels"
  std::string FrameRate;     // "29.97 fps"
  std::string AudioCodec;    // "aac (LC) (mp4a / 0x6134706D)"
  std::string AudioBitRate;  // "128 kbps" ("N/A kbps" when unknown)
  std::string SampleRate;    // "44100 Hz"
  std::string Channels;      // "2"
};

// The details from a description and the first video and audio streams (nullptr: the file has none). A key
// the description lacks leaves its field empty, and so does a stream number that is unknown.
TMediaInformation DescribeMedia(const std::string& description, const TVideoStreamInfo* video,
                                const TAudioStreamInfo* audio);

// A frame rate with at most two decimals and no trailing zeros ("29.97", "25"); "" when num/den is no rate.
std::string FrameRateText(int num, int den);

// When the file was made: its birth time where the file system keeps one, else the time it was last
// modified. Seconds since 1970 (UTC); false when the file cannot be examined.
struct TFileTime {
  std::int64_t Seconds = 0;
  bool Birth = false;  // the birth time (else the modification time)
};
bool FileCreationTime(const std::string& fileName, TFileTime& time);
// Seconds since 1970 as local time, "yyyy-mm-dd,hh:mm:ss".
std::string CreationTimeText(std::int64_t seconds);
