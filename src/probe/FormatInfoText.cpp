/*
 * Turns an open AVFormatContext into a text description of several lines. FormatInfoText drives
 * it: container facts come first, then each program with its streams, then the streams that no
 * program listed. The helpers either return one line or append to a shared vector, and line breaks
 * are put between the lines only at the end. Unknown values are printed as "N/A" or left out,
 * depending on the field. No state is kept between calls, and the context is only read.
 */
#include "probe/FormatInfoText.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "ffbind/DisplayRotation.h"
#include "ffbind/FFUtils.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/Handles.h"
#include "ffbind/MyUtils.h"
#include "ffbind/UnicodeProtocol.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/parseutils.h>
}

namespace {
constexpr const char* kLineBreak = "\r\n";

// Breaks go between lines only, so the text does not end with one and an empty list gives an empty
// string.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += kLineBreak;
    text += lines[i];
  }
  return text;
}

std::string TimeStampLine(std::int64_t seconds) {
  const std::tm t = UnixTimeToLocal(seconds);
  char text[64];
  // A date with a four-digit year takes 19 characters, well within the buffer.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
  return std::string("Time Stamp: ") + text;
}

// The codec context of a stream as the text helpers of the libraries want it. Streams carry only codec
// parameters; a context made from them holds everything the one-line description prints.
TCodecContextPtr DescriptionContext(const AVStream* st) {
  TCodecContextPtr ctx(avcodec_alloc_context3(nullptr));
  // Returns null when either the allocation or the copy fails. StreamLine then prints the stream
  // without a codec description and carries on.
  if (ctx && avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) ctx.reset();
  return ctx;
}
}  // namespace

std::int64_t CreationTimeSeconds(const AVDictionary* metadata) {
  const std::string text = MetadataText(metadata, "creation_time", "");
  std::int64_t microseconds = 0;
  // The parser delivers microseconds: "1970-01-02T00:00:00Z" gives 86400000000, which becomes
  // 86400 seconds. Text it cannot read counts as no time.
  if (text.empty() || av_parse_time(&microseconds, text.c_str(), 0) < 0) return 0;
  return microseconds / 1000000;
}

std::string DurationLine(std::int64_t microseconds) {
  // Zero is a known duration and is printed as a time.
  if (microseconds == AV_NOPTS_VALUE || microseconds < 0) return "Duration: N/A";
  return "Duration: " + TimeText(microseconds);
}

std::string StartTimeText(std::int64_t microseconds) {
  // A stream may start before zero (encoder delay, edit lists); the sign goes in front of the whole number
  // rather than into the fraction.
  const char* sign = microseconds < 0 ? "-" : "";
  // The magnitude is formed in unsigned arithmetic, because negating the smallest 64-bit value
  // would overflow a signed type. For -1500000 it is 1500000, which prints as "-1.500000".
  const std::uint64_t magnitude =
      microseconds < 0 ? 0 - static_cast<std::uint64_t>(microseconds) : static_cast<std::uint64_t>(microseconds);
  // The fraction is padded to six digits, without which 5 microseconds would read as "0.5" and not
  // "0.000005".
  return FormatText("%s%llu.%.6d", sign, static_cast<unsigned long long>(magnitude / 1000000),
                    static_cast<int>(magnitude % 1000000));
}

std::string RateText(AVRational rate, const char* suffix) {
  if (rate.num == 0 || rate.den == 0) return "";
  const double r = av_q2d(rate);
  // Works in whole hundredths to choose the shortest form. 30000/1001 gives 2997, which has a
  // fraction and prints as "29.97". 25 gives 2500 and prints as "25". 90000 gives 9000000, a
  // multiple of 100000, and prints as "90k".
  const auto v = static_cast<long long>(std::nearbyint(r * 100));
  // The only form with a decimal point, and so the only one that goes through LocalizeDecimal.
  if (v % 100 != 0) return LocalizeDecimal(FormatText(", %3.2f %s", r, suffix));
  if (v % 100000 != 0) return FormatText(", %1.0f %s", r, suffix);
  return FormatText(", %1.0fk %s", r / 1000, suffix);
}

std::string TranslateTagKey(const std::string& key) {
  static const struct {
    const char* from;
    const char* to;
  } table[] = {
      {"TALB", "album"},     {"TAL", "album"},     {"TCOM", "composer"},  {"TCON", "genre"},
      {"TCO", "genre"},      {"TCOP", "copyright"}, {"TDRL", "date"},     {"TENC", "encoder"},
      {"TEN", "encoder"},    {"TIT2", "title"},    {"TT2", "title"},      {"TLAN", "language"},
      {"TPE1", "artist"},    {"TP1", "artist"},    {"TPOS", "disc"},      {"TPUB", "publisher"},
      {"TRCK", "track"},     {"TRK", "track"},     {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
      {"TSOT", "titlesort"}, {"TYER", "year"},
  };
  // The comparison is exact and case-sensitive, so "talb" is returned as it stands.
  for (const auto& t : table)
    if (key == t.from) return t.to;
  return key;
}

void AppendTagBlock(std::vector<std::string>& lines, const AVDictionary* tags, const std::string& prefix) {
  const int count = av_dict_count(tags);
  if (count == 0) return;
  // The loop below skips "language", so without this test a stream with no other tag would get a
  // heading with nothing under it.
  if (count == 1 && av_dict_get(tags, "language", nullptr, AV_DICT_MATCH_CASE)) return;
  lines.push_back(prefix + "Metadata:");
  const AVDictionaryEntry* e = nullptr;
  // Handing the previous entry back makes av_dict_get continue after it, and null ends the walk.
  while ((e = av_dict_get(tags, "", e, AV_DICT_IGNORE_SUFFIX))) {
    const std::string key = e->key;
    if (key == "language") continue;
    // One tag per line: a value with line breaks continues on lines of its own, so the description never
    // mixes line-break styles and no tag text can pose as a line of its own kind.
    std::string value = e->value ? e->value : "";
    std::string head = FormatText("%s  %-16s: ", prefix.c_str(), TranslateTagKey(key).c_str());
    // As wide as the head of a key of up to 16 characters, so continued values line up below the
    // first.
    const std::string continuation = FormatText("%s  %-16s: ", prefix.c_str(), "");
    std::size_t start = 0;
    // Splits at "\r", "\n" or "\r\n". For "one\r\ntwo\n" it adds "one", steps over both break
    // characters, adds "two" and stops, since nothing follows the last break. A blank line in the
    // middle is kept, and an empty value still gets its one line.
    while (true) {
      const std::size_t stop = value.find_first_of("\r\n", start);
      lines.push_back(head + value.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
      if (stop == std::string::npos) break;
      start = stop + 1;
      if (value[stop] == '\r' && start < value.size() && value[start] == '\n') ++start;
      if (start >= value.size()) break;
      head = continuation;
    }
  }
}

// The index is not checked here, so the caller must pass one below nb_streams.
std::string StreamLine(const AVFormatContext* ic, int index) {
  const AVStream* st = ic->streams[index];
  const AVCodecParameters* par = st->codecpar;
  std::string line = FormatText("Stream #%d", index);
  // Ids are shown only for formats that declare them meaningful, such as transport streams, where
  // the id is the packet identifier.
  if (ic->iformat && (ic->iformat->flags & AVFMT_SHOW_IDS)) line += FormatText("[0x%x]", st->id);
  if (const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, AV_DICT_MATCH_CASE))
    line += FormatText("(%s)", lang->value);
  std::int64_t gcd = av_gcd(st->time_base.num, st->time_base.den);
  // A time base of 0/0 has a common divisor of 0; using 1 avoids dividing by zero below. Normally
  // the division shortens the fraction, so 2/180000 prints as 1/90000.
  if (gcd == 0) gcd = 1;
  line += FormatText(", %d/%d", static_cast<int>(st->time_base.num / gcd), static_cast<int>(st->time_base.den / gcd));

  TCodecContextPtr ctx = DescriptionContext(st);
  // Zero-filled so that it reads as empty text when there is no codec context. Longer descriptions
  // are cut to fit.
  char description[256] = {};
  if (ctx) avcodec_string(description, sizeof description, ctx.get(), 0);
  line += ": ";
  line += description;

  // The codec description already carries the codec's own sample shape, so the container's is
  // added only when it is set and differs.
  if (st->sample_aspect_ratio.num && av_cmp_q(st->sample_aspect_ratio, par->sample_aspect_ratio) != 0) {
    AVRational dar{0, 1};
    // Widened to 64 bits before multiplying so that large pictures do not overflow. 720x576 with
    // 16:15 gives 11520:8640, reduced to 4:3.
    av_reduce(&dar.num, &dar.den, static_cast<std::int64_t>(par->width) * st->sample_aspect_ratio.num,
              static_cast<std::int64_t>(par->height) * st->sample_aspect_ratio.den, 1024 * 1024);
    line = FormatText("%s, PAR %d:%d DAR %d:%d", line.c_str(), st->sample_aspect_ratio.num,
                      st->sample_aspect_ratio.den, dar.num, dar.den);
  }

  if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    line += RateText(st->avg_frame_rate, "fps");
    line += RateText(st->r_frame_rate, "tbr");
    // The time base is turned upside down to read as ticks per second: 1/90000 becomes 90000 and
    // prints as "90k tbn".
    line += RateText(AVRational{st->time_base.den, st->time_base.num}, "tbn");
    // The codec's own time base is known only inside an opened decoder; a context made from the stream's
    // parameters has none, and then the rule leaves "tbc" out, as it does for any unknown rate.
    if (ctx) line += RateText(AVRational{ctx->time_base.den, ctx->time_base.num}, "tbc");
  }

  // An unknown start is left out, while an unknown duration is printed as "N/A". Negative starts
  // do appear here, unlike in the container's own line.
  if (st->start_time != AV_NOPTS_VALUE)
    line += ", StartTime: " + StartTimeText(av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q));
  if (st->duration != AV_NOPTS_VALUE)
    line += ", Duration: " + TimeText(av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q));
  else
    line += ", Duration: N/A";
  return line;
}

namespace {
// A video stored sideways or upside down (a phone held upright): the turn that shows it and the size then.
void AppendRotationLine(std::vector<std::string>& lines, const AVStream* st) {
  if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return;
  const int degrees = DisplayRotation(st);
  if (!degrees) return;
  const TDisplayedSize shown =
      DisplayedSize(st->codecpar->width, st->codecpar->height, st->codecpar->sample_aspect_ratio, degrees);
  lines.push_back(FormatText("  Rotation: %d degrees clockwise, shown as %dx%d", degrees, shown.Width, shown.Height));
}
}  // namespace

std::string FormatInfoText(const AVFormatContext* ic, std::int64_t fileSize) {
  std::vector<std::string> lines;
  const AVInputFormat* format = ic->iformat;
  lines.push_back("File Name: " + WideFileName(ic->url ? ic->url : ""));
  lines.push_back(std::string("Format Name: ") + (format && format->name ? format->name : ""));
  lines.push_back(std::string("Format Long Name: ") + (format && format->long_name ? format->long_name : ""));
  lines.push_back("File Size: " + FormatFileSize(fileSize));
  lines.push_back(DurationLine(ic->duration));
  if (ic->start_time != AV_NOPTS_VALUE && ic->start_time >= 0) lines.push_back("StartTime: " + StartTimeText(ic->start_time));
  // Whole kilobits, rounded down: 128500 prints as "128 kb/s".
  if (ic->bit_rate >= 1)
    lines.push_back(FormatText("Bit Rate: %lld kb/s", static_cast<long long>(ic->bit_rate / 1000)));
  else
    lines.push_back("Bit Rate: N/A");
  // CreationTimeSeconds returns 0 for a missing tag, so 0 and earlier times produce no line.
  if (const std::int64_t stamp = CreationTimeSeconds(ic->metadata); stamp > 0) lines.push_back(TimeStampLine(stamp));
  AppendTagBlock(lines, ic->metadata, "");

  // Marks the streams shown under a program so that the last loop adds only the rest. The marks do
  // not hold back the program loop, so a stream that belongs to two programs appears under both.
  std::vector<bool> printed(ic->nb_streams, false);
  for (unsigned p = 0; p < ic->nb_programs; ++p) {
    const AVProgram* program = ic->programs[p];
    // Transport streams name the provider and the service "service_provider" and "service_name".
    const std::string provider = MetadataText(program->metadata, "provider_name",
                                              MetadataText(program->metadata, "service_provider", "N/A"));
    const std::string name = MetadataText(program->metadata, "name", MetadataText(program->metadata, "service_name", "N/A"));
    lines.push_back(FormatText("Program %d %s@%s", program->id, provider.c_str(), name.c_str()));
    AppendTagBlock(lines, program->metadata, "  ");
    for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
      const unsigned index = program->stream_index[k];
      // An index beyond the stream list would read past both the streams and the marks.
      if (index >= ic->nb_streams) continue;
      lines.push_back(StreamLine(ic, static_cast<int>(index)));
      AppendRotationLine(lines, ic->streams[index]);
      AppendTagBlock(lines, ic->streams[index]->metadata, "  ");
      printed[index] = true;
    }
  }
  // For a container without programs, this loop prints all the streams.
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    if (printed[i]) continue;
    lines.push_back(StreamLine(ic, static_cast<int>(i)));
    AppendRotationLine(lines, ic->streams[i]);
    AppendTagBlock(lines, ic->streams[i]->metadata, "  ");
  }
  return Join(lines);
}
