#pragma once
// The pieces of the probe's text description. Kept apart from the probe so each rule can be checked alone.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

// The whole description of an open context, lines joined with "\r\n".
std::string FormatInfoText(const AVFormatContext* ic, std::int64_t fileSize);

// The container's creation time from its "creation_time" tag, seconds since 1970 (UTC); 0 when there is none.
std::int64_t CreationTimeSeconds(const AVDictionary* metadata);
// "Duration: hh:mm:ss.mmm", or "Duration: N/A" when unknown or negative.
std::string DurationLine(std::int64_t microseconds);
// Seconds with six decimals, "%d.%.6d" (a negative time keeps its sign in front).
std::string StartTimeText(std::int64_t microseconds);
// ", 29.97 fps" / ", 25 tbr" / ", 90k tbn"; empty when either term of the rate is 0.
std::string RateText(AVRational rate, const char* suffix);
// Tag keys of older ID3 frames as the usual names ("TALB" -> "album"); other keys unchanged.
std::string TranslateTagKey(const std::string& key);
// A "Metadata:" block with one "key: value" line per tag, each line starting with prefix. Adds nothing when
// there are no tags or the only one is "language" (shown in the stream line already).
void AppendTagBlock(std::vector<std::string>& lines, const AVDictionary* tags, const std::string& prefix);
// "Stream #1[0x101](eng), 1/90000: Audio: ..., StartTime: 1.400000, Duration: 00:00:02.000".
std::string StreamLine(const AVFormatContext* ic, int index);
