// The option vocabulary: one option name and its text value at a time, as the converter tool's command line
// took them (without the leading dash).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "engine/FFmpegOptions.h"
#include "engine/OptionValues.h"
#include "ffbind/FFLogger.h"
#include "ffbind/FFmpegException.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

namespace {
using THandler = std::function<void(TFFmpegOptions&, TOptionState&, const std::string& name, const std::string& value)>;
using THandlerTable = std::unordered_map<std::string_view, THandler>;

// Looks the name up by exact, case-sensitive match and runs its handler on the owner and the
// owner's Options. False means only that this table does not know the name, so the caller can try
// the next one; a handler that rejects a value throws instead of returning a failure.
bool Dispatch(const THandlerTable& table, TFFmpegOptions& owner, const std::string& name, const std::string& value) {
  // The keys are views of string literals, which live as long as the program, so the static tables
  // can hold them without copies.
  const auto it = table.find(name);
  if (it == table.end()) return false;
  it->second(owner, owner.Options, name, value);
  return true;
}

// strtol with one separator character skipped after the number (the "map" syntax).
long NextNumber(const char*& p) {
  // The number ends where the parser stops, and p is moved there, so calls in a row walk through
  // the text. For "0:1" the first call returns 0 and leaves p at "1".
  char* end = nullptr;
  const long n = CStrToL(p, &end);
  p = end;
  // At the end of the text nothing is skipped: p stays on the terminating zero and a further call
  // still reads inside the string.
  if (*p) ++p;
  return n;
}

void LogInfo(const void* sender, const std::string& text) { Logger().Log(sender, llInfo, text); }
}  // namespace

// Takes red from the lowest byte, then green, then blue, and gives full-range Y, U, V in 0..255.
// The weights are in 1/1024, so the shift by 10 divides them out. White gives (1026 * 255 + 512)
// >> 10 = 255 for Y and 128 for both colour parts.
void ColorToYUV(std::uint32_t color, int yuv[3]) {
  const int r = static_cast<int>(color & 0xFF);
  const int g = static_cast<int>((color >> 8) & 0xFF);
  const int b = static_cast<int>((color >> 16) & 0xFF);
  yuv[0] = (307 * r + 602 * g + 117 * b + 512) >> 10;
  // Rounding with 511 instead of 512 keeps the top value in a byte. Pure red gives V = ((512 * 255
  // + 511) >> 10) + 128 = 127 + 128 = 255; with 512 it would be 256. The shift of a negative sum
  // rounds downwards, so pure red has U = -43 + 128 = 85.
  yuv[1] = ((-173 * r - 340 * g + 512 * b + 511) >> 10) + 128;
  yuv[2] = ((512 * r - 429 * g - 84 * b + 511) >> 10) + 128;
}

// Gives microseconds: a duration such as "90" or "00:01:30" becomes 90000000, and a date becomes
// the time since the epoch. Text that the library cannot read throws with the option's name in the
// message, so callers need no check of their own.
std::int64_t TFFmpegOptions::ParseTime(const std::string& optionName, const std::string& text, bool isDuration) const {
  TCNumericLocale numbers;
  std::int64_t us = 0;
  if (av_parse_time(&us, text.c_str(), isDuration ? 1 : 0) < 0)
    throw FFmpegException(FormatText("Invalid %s specification for %s: %s", isDuration ? "duration" : "date",
                                     optionName.c_str(), text.c_str()));
  return us;
}

// Entry point for one option. The tables are tried in turn and the first that knows the name ends
// the search, so a name found there hides a library option of the same name. Handlers for such
// names must pass the value on themselves, as ApplyBitrate does.
void TFFmpegOptions::ApplyOption(const std::string& name, const std::string& value) {
  TCNumericLocale numbers;
  if (ApplyGeneralOption(name, value) || ApplyVideoOption(name, value) || ApplyAudioSubtitleOption(name, value))
    return;
  SetGenericOption(name, value);  // anything else is a library option or nothing at all
}

// Applies only the lines that belong to one group. Each line falls into exactly one group from 0
// to 5, so a caller that wants the whole text applied has to call this once for each group, and
// the order of those calls decides which options take effect first.
void TFFmpegOptions::ApplyOptionText(const std::string& text, int group) {
  for (const std::string& line : SplitOptionLines(TrimText(text))) {
    // Only the first "=" separates name and value, so "metadata=title=a" gives the name "metadata"
    // and the value "title=a". Without "=" the whole line is the name and the value is empty. The
    // name is lowered, the value keeps its case.
    const std::size_t eq = line.find('=');
    const std::string name = LowerCaseText(line.substr(0, eq));
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    // Group 5 takes whatever is not named below. Going up through the groups makes streams,
    // presets and codec names come before the options that build on them. The size has a group of
    // its own ahead of the crops, because ApplyCrop checks against the frame size and reduces it.
    int lineGroup = 5;
    if (name == "newvideo" || name == "newaudio" || name == "newsubtitle")
      lineGroup = 0;
    else if (name == "apre" || name == "vpre" || name == "spre")
      lineGroup = 1;
    else if (name == "acodec" || name == "vcodec" || name == "scodec")
      lineGroup = 2;
    else if (name == "s")
      lineGroup = 3;
    else if (name == "vfilters")
      lineGroup = 4;
    // An empty line would land in group 5 with an empty name and be passed on as an unknown
    // option, so it is dropped here.
    if (lineGroup == group && !line.empty()) ApplyOption(name, value);
  }
}

// Handles options that are not tied to one kind of stream: files, times, stream maps, sync,
// presets and bitstream filters. Returns false for a name it does not know and leaves Options
// alone in that case.
bool TFFmpegOptions::ApplyGeneralOption(const std::string& name, const std::string& value) {
  // The table is built once, on the first call, and shared by all objects. That works because the
  // handlers capture nothing: the object and its state arrive as arguments with each call.
  static const THandlerTable table = [] {
    THandlerTable t;
    // These names are accepted and only logged. Without an entry they would fall through to
    // SetGenericOption and be treated as library options.
    for (const char* n : {"L", "h", "version", "formats", "codecs", "bsfs", "protocols", "filters", "i", "y", "benchmark"})
      t[n] = [](TFFmpegOptions& self, TOptionState&, const std::string& name, const std::string&) {
        LogInfo(&self, "Do nothing: option - " + name);
      };
    t["loglevel"] = [](TFFmpegOptions&, TOptionState&, const std::string&, const std::string& v) {
      Logger().SetLogLevelByName(v);
    };
    t["v"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.Verbose = StrToInt(v); };
    t["timelimit"] = [](TFFmpegOptions& self, TOptionState&, const std::string&, const std::string&) {
      Logger().Log(&self, llWarning, "Warning: -timelimit not implemented on Windows");
    };
    t["threads"] = [](TFFmpegOptions&, TOptionState&, const std::string& name, const std::string&) {
      throw FFmpegException("TODO: option - " + name);
    };
    // Naming the option is enough: its value is not looked at, so it can only be switched on here.
    // The same goes for copyts, while the options read with FlagValue depend on their value.
    t["xerror"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string&) { o.ExitOnError = true; };
    t["f"] = [](TFFmpegOptions& self, TOptionState& o, const std::string&, const std::string& v) {
      // The old name is translated into the image2 format plus a separate mode flag, so
      // ForcedFormat never holds "pgmyuv" itself.
      if (v == "pgmyuv") {
        o.ForcedFormat = "image2";
        o.PgmYuvMode = true;
        LogInfo(&self, "pgmyuv format is deprecated, use image2");
      } else {
        o.ForcedFormat = v;
      }
    };
    // The syntax is file:stream, optionally followed by :file:stream of the stream to synchronise
    // with. "0:1:2:0" maps stream 1 of file 0 and synchronises it with stream 0 of file 2; "0:1"
    // makes the stream its own sync source.
    t["map"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      TStreamMap m;
      const char* p = v.c_str();
      m.FileIndex = static_cast<int>(NextNumber(p));
      char* end = nullptr;
      // Read without skipping the separator, because the character left at p tells whether a sync
      // part follows.
      m.StreamIndex = static_cast<int>(CStrToL(p, &end));
      p = end;
      if (*p) {
        ++p;
        m.SyncFileIndex = static_cast<int>(NextNumber(p));
        m.SyncStreamIndex = static_cast<int>(CStrToL(p, &end));
      } else {
        m.SyncFileIndex = m.FileIndex;
        m.SyncStreamIndex = m.StreamIndex;
      }
      // Maps beyond the limit are dropped without an error; the earlier ones stay.
      if (o.StreamMaps.size() < MaxStreamMaps) o.StreamMaps.push_back(m);
    };
    t["map_meta_data"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      TMetadataMap m;
      const char* p = v.c_str();
      // The output file comes first and the input file second, so "0:1" gives OutFile 0 and InFile
      // 1. As with map, entries beyond the limit are dropped silently.
      m.OutFile = static_cast<int>(NextNumber(p));
      char* end = nullptr;
      m.InFile = static_cast<int>(CStrToL(p, &end));
      if (o.MetadataMaps.size() < MaxFiles) o.MetadataMaps.push_back(m);
    };
    t["t"] = [](TFFmpegOptions& self, TOptionState& o, const std::string& n, const std::string& v) {
      o.RecordingTime = self.ParseTime(n, v, true);
      // The progress total follows the recording time, so a new "t" replaces both together.
      o.ProgressTotal = o.RecordingTime;
    };
    t["fs"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.LimitFileSize = StrToInt64(v); };
    t["ss"] = [](TFFmpegOptions& self, TOptionState& o, const std::string& n, const std::string& v) {
      o.StartTime = self.ParseTime(n, v, true);
    };
    // The offset is parsed as a duration, for which the library accepts a leading minus: "-1.5"
    // gives -1500000 microseconds.
    t["itsoffset"] = [](TFFmpegOptions& self, TOptionState& o, const std::string& n, const std::string& v) {
      o.InputTsOffset = self.ParseTime(n, v, true);
    };
    // The syntax is stream:scale. "1:0.5" stores 0.5 for stream 1. The stream index is checked
    // before it is used as a column of the table.
    t["itsscale"] = [](TFFmpegOptions& self, TOptionState& o, const std::string&, const std::string& v) {
      const char* p = v.c_str();
      const long stream = NextNumber(p);
      const double scale = CStrToD(p, nullptr);
      // A negative index would address outside the table just as a large one does.
      if (stream >= MaxStreams || stream < 0) throw FFmpegException(FormatText("stream index over MAX_STREAMS(%d)", MaxStreams));
      // The number of inputs so far serves as the row, so with files counted from 0 the scale
      // belongs to the input that is added next. The option therefore has to come before its file.
      // When the file table is full the scale is ignored.
      const int file = self.InputFileCount();
      if (file >= 0 && file < MaxFiles) o.InputTsScale[file][stream] = scale;
    };
    t["timestamp"] = [](TFFmpegOptions& self, TOptionState& o, const std::string& n, const std::string& v) {
      // Parsed as a date, not as a duration, so the microseconds count from the epoch; the
      // division turns them into whole seconds.
      o.RecordingTimestamp = RoundHalfEven(static_cast<double>(self.ParseTime(n, v, false)) / 1000000.0);
    };
    t["metadata"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      // The first "=" ends the key, so the value may contain more of them: "title=a=b" stores
      // "a=b" under "title". Pairs are appended, so a key given twice is kept twice, and an empty
      // value is allowed.
      const std::size_t eq = v.find('=');
      if (eq == std::string::npos) throw FFmpegException("Missing =");
      o.Metadata.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    };
    t["vframes"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.MaxFrames[0] = StrToInt(v); };
    t["aframes"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.MaxFrames[1] = StrToInt(v); };
    t["dframes"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.MaxFrames[2] = StrToInt(v); };
    t["dump"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.DoPktDump = FlagValue(v); };
    t["hex"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.DoHexDump = FlagValue(v); };
    t["re"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.RateEmu = FlagValue(v); };
    t["loop_input"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.LoopInput = FlagValue(v); };
    t["loop_output"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.LoopOutput = StrToInt(v); };
    t["target"] = [](TFFmpegOptions& self, TOptionState&, const std::string&, const std::string& v) {
      // A norm in front of the target is cut off and passed separately: "pal-dvd" calls
      // ApplyTarget with "dvd" and "pal". A target without one of these prefixes goes on whole,
      // with an empty norm.
      for (const char* norm : {"pal", "ntsc", "film"}) {
        const std::string prefix = std::string(norm) + "-";
        if (v.compare(0, prefix.size(), prefix) == 0) {
          self.ApplyTarget(v.substr(prefix.size()), norm, "ntsc");
          return;
        }
      }
      self.ApplyTarget(v, "", "ntsc");
    };
    t["vsync"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.VideoSyncMethod = StrToInt(v); };
    t["async"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.AudioSyncMethod = StrToInt(v); };
    t["adrift_threshold"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      o.AudioDriftThreshold = static_cast<float>(StrToFloat(v));
    };
    t["dts_delta_threshold"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      o.DtsDeltaThreshold = static_cast<float>(StrToFloat(v));
    };
    t["vglobal"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.VideoGlobalHeader = StrToInt(v); };
    t["copyts"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string&) { o.CopyTs = true; };
    t["shortest"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.OptShortest = FlagValue(v); };
    t["programid"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.ProgramId = StrToInt(v); };
    t["copyinkf"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      o.CopyInitialNonKeyframes = StrToInt(v);
    };
    t["isync"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.InputSync = FlagValue(v); };
    t["muxdelay"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      o.MuxMaxDelay = static_cast<float>(StrToFloat(v));
    };
    t["muxpreload"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      o.MuxPreload = static_cast<float>(StrToFloat(v));
    };
    // One handler serves all three names and passes the name on, since ApplyBitstreamFilter
    // chooses the chain by its first letter.
    for (const char* n : {"absf", "vbsf", "sbsf"})
      t[n] = [](TFFmpegOptions& self, TOptionState&, const std::string& name, const std::string& v) {
        self.ApplyBitstreamFilter(name, v);
      };
    for (const char* n : {"apre", "vpre", "spre", "fpre"})
      t[n] = [](TFFmpegOptions& self, TOptionState&, const std::string& name, const std::string& v) { self.ApplyPreset(name, v); };
    return t;
  }();
  return Dispatch(table, *this, name, value);
}

// Handles the picture options: rate, size, aspect, crop, padding, quantiser, codec and rotation.
// Works like ApplyGeneralOption, with a table of its own that is built on first use.
bool TFFmpegOptions::ApplyVideoOption(const std::string& name, const std::string& value) {
  static const THandlerTable table = [] {
    THandlerTable t;
    for (const char* n : {"b", "vb"})
      t[n] = [](TFFmpegOptions& self, TOptionState&, const std::string& name, const std::string& v) { self.ApplyBitrate(name, v); };
    // An empty value keeps the rate set before; s, aspect and vfilters treat it the same way. The
    // text may be a number, a fraction such as "30000/1001" or a library name such as "ntsc". It
    // is parsed into a local first, so a bad rate changes nothing.
    t["r"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      if (v.empty()) return;
      AVRational rate{0, 0};
      if (av_parse_video_rate(&rate, v.c_str()) < 0) throw FFmpegException("Incorrect frame rate");
      o.FrameRate = rate;
    };
    t["s"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      if (v.empty()) return;
      int w = 0, h = 0;
      // Accepts "640x480" as well as library names such as "vga". Width and height are stored only
      // when both could be read.
      if (av_parse_video_size(&w, &h, v.c_str()) < 0) throw FFmpegException("Incorrect frame size");
      o.FrameWidth = w;
      o.FrameHeight = h;
    };
    t["aspect"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      if (v.empty()) return;
      // Zero stands for "not valid" until the end. "16:9" gives 16 / 9 = 1.777..., and a text
      // without a colon is taken as the ratio itself. Text that is not a number becomes 0, and so
      // does a second part of 0, which would otherwise be divided by; all of these end in the
      // exception.
      double ratio = 0;
      const std::size_t colon = v.find(':');
      if (colon != std::string::npos) {
        const int a = StrToIntDef(v.substr(0, colon), 0);
        const int b = StrToIntDef(v.substr(colon + 1), 0);
        ratio = b > 0 ? static_cast<double>(a) / b : 0;
      } else {
        ratio = StrToFloatDef(v, 0);
      }
      if (ratio == 0) throw FFmpegException("Incorrect aspect ratio specification.");
      o.FrameAspectRatio = ratio;
    };
    t["pix_fmt"] = [](TFFmpegOptions& self, TOptionState& o, const std::string&, const std::string& v) {
      // "list" is a query: it logs every pixel format the library knows and leaves the chosen one
      // as it was.
      if (v == "list") {
        for (const AVPixFmtDescriptor* d = av_pix_fmt_desc_next(nullptr); d; d = av_pix_fmt_desc_next(d))
          LogInfo(&self, FormatText("%-16s components: %d, bits per pixel: %d", d->name, d->nb_components,
                                    av_get_bits_per_pixel(d)));
        return;
      }
      const AVPixelFormat format = av_get_pix_fmt(v.c_str());
      if (format == AV_PIX_FMT_NONE) throw FFmpegException(FormatText("Unknown pixel format requested: %s", v.c_str()));
      o.FramePixFmt = format;
    };
    for (const char* n : {"croptop", "cropbottom", "cropleft", "cropright"})
      t[n] = [](TFFmpegOptions& self, TOptionState&, const std::string& name, const std::string& v) { self.ApplyCrop(name, v); };
    // A negative padding is ignored and the earlier value stays; this holds for all four sides.
    t["padtop"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      if (const int n = StrToInt(v); n >= 0) o.FramePadTop = n;
    };
    t["padbottom"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      if (const int n = StrToInt(v); n >= 0) o.FramePadBottom = n;
    };
    t["padleft"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      if (const int n = StrToInt(v); n >= 0) o.FramePadLeft = n;
    };
    t["padright"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      if (const int n = StrToInt(v); n >= 0) o.FramePadRight = n;
    };
    t["padcolor"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      // The number holds red in its lowest byte, so "255" means pure red and is stored as Y 76, U
      // 85, V 255.
      ColorToYUV(static_cast<std::uint32_t>(StrToInt(v)), o.PadColor);
    };
    t["intra"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.IntraOnly = FlagValue(v); };
    t["vn"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.VideoDisable = FlagValue(v); };
    t["vdt"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.VideoDiscard = StrToInt(v); };
    t["qscale"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      const double q = StrToFloat(v);
      // Checked in double before the value is narrowed to float, so 0 and anything above 255 never
      // reach VideoQScale.
      if (q <= 0 || q > 255) throw FFmpegException("qscale must be > 0.0 and <= 255");
      o.VideoQScale = static_cast<float>(q);
    };
    t["rc_override"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.VideoRcOverride = v; };
    t["vcodec"] = [](TFFmpegOptions& self, TOptionState&, const std::string&, const std::string& v) {
      self.SetCodecName(AVMEDIA_TYPE_VIDEO, v);
    };
    t["me_threshold"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.MeThreshold = StrToInt(v); };
    t["sameq"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.SameQuality = FlagValue(v); };
    t["pass"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      const int pass = StrToInt(v);
      if (pass != 1 && pass != 2) throw FFmpegException("pass number can be only 1 or 2");
      o.DoPass = pass;
    };
    t["passlogfile"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.PassLogFileName = v; };
    t["deinterlace"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.DoDeinterlace = FlagValue(v); };
    t["psnr"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.DoPsnr = FlagValue(v); };
    // Ignores its value and makes up a log name from the local time: at 09:05:07 the file is
    // vstats_090507.log. The folder and the name are joined without a separator, so
    // ProgramFolder() has to end with one. Use vstats_file to set the name directly.
    t["vstats"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string&) {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      // The variant with a caller-supplied buffer is used, since plain localtime shares one result
      // between threads.
      localtime_r(&now, &local);
      char clock[16];
      std::snprintf(clock, sizeof clock, "%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
      o.VStatsFileName = FormatText("%svstats_%s.log", ProgramFolder().c_str(), clock);
    };
    t["vstats_file"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.VStatsFileName = v; };
    t["vhook"] = [](TFFmpegOptions& self, TOptionState&, const std::string&, const std::string& v) { self.ApplyFrameHook(v); };
    t["vfilters"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      if (!v.empty()) o.VideoFilters = v;
    };
    for (const char* n : {"intra_matrix", "inter_matrix"})
      t[n] = [](TFFmpegOptions& self, TOptionState&, const std::string& name, const std::string& v) { self.ApplyMatrix(name, v); };
    t["top"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.TopFieldFirst = StrToInt(v); };
    t["dc"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.IntraDcPrecision = StrToInt(v); };
    t["vtag"] = [](TFFmpegOptions& self, TOptionState&, const std::string&, const std::string& v) {
      self.ApplyTag(AVMEDIA_TYPE_VIDEO, v);
    };
    t["newvideo"] = [](TFFmpegOptions& self, TOptionState&, const std::string&, const std::string&) {
      self.NewOutputStream(AVMEDIA_TYPE_VIDEO);
    };
    t["vlang"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.VideoLanguage = v; };
    t["qphist"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.QpHist = FlagValue(v); };
    t["force_fps"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.ForceFps = FlagValue(v); };
    t["vc"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.VideoChannel = StrToInt(v); };
    t["tvstd"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.VideoStandard = v; };
    t["autorotate"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      o.AutoRotate = FlagValue(v);
    };
    // Stores the opposite of its flag in the same field as autorotate, so whichever of the two
    // comes last decides.
    t["noautorotate"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      o.AutoRotate = !FlagValue(v);
    };
    return t;
  }();
  return Dispatch(table, *this, name, value);
}

// Handles the audio and subtitle options and is the last table asked. A false from here sends the
// name to SetGenericOption.
bool TFFmpegOptions::ApplyAudioSubtitleOption(const std::string& name, const std::string& value) {
  static const THandlerTable table = [] {
    THandlerTable t;
    t["ab"] = [](TFFmpegOptions& self, TOptionState&, const std::string& name, const std::string& v) { self.ApplyBitrate(name, v); };
    t["aq"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      o.AudioQScale = static_cast<float>(StrToFloat(v));
    };
    t["ar"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      // Zero and negative numbers are ignored. The Given flag is set together with the number, so
      // a rate chosen by option can be told from one that was merely there; ac does the same for
      // channels.
      if (const int n = StrToInt(v); n > 0) o.AudioSampleRate = n, o.AudioSampleRateGiven = true;
    };
    t["ac"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) {
      if (const int n = StrToInt(v); n > 0) o.AudioChannels = n, o.AudioChannelsGiven = true;
    };
    t["an"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.AudioDisable = FlagValue(v); };
    t["acodec"] = [](TFFmpegOptions& self, TOptionState&, const std::string&, const std::string& v) {
      self.SetCodecName(AVMEDIA_TYPE_AUDIO, v);
    };
    t["atag"] = [](TFFmpegOptions& self, TOptionState&, const std::string&, const std::string& v) {
      self.ApplyTag(AVMEDIA_TYPE_AUDIO, v);
    };
    t["vol"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.AudioVolume = StrToInt(v); };
    t["newaudio"] = [](TFFmpegOptions& self, TOptionState&, const std::string&, const std::string&) {
      self.NewOutputStream(AVMEDIA_TYPE_AUDIO);
    };
    t["alang"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.AudioLanguage = v; };
    t["sample_fmt"] = [](TFFmpegOptions& self, TOptionState& o, const std::string&, const std::string& v) {
      if (v == "list") {
        char line[128];
        // Starts at -1 because the library answers a negative format with the heading of the list;
        // the formats follow from 0.
        for (int f = -1; f < AV_SAMPLE_FMT_NB; ++f)
          LogInfo(&self, av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(f)));
        return;
      }
      o.AudioSampleFmt = av_get_sample_fmt(v.c_str());  // an unknown name gives "none"
    };
    t["sn"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.SubtitleDisable = FlagValue(v); };
    t["scodec"] = [](TFFmpegOptions& self, TOptionState&, const std::string&, const std::string& v) {
      self.SetCodecName(AVMEDIA_TYPE_SUBTITLE, v);
    };
    t["newsubtitle"] = [](TFFmpegOptions& self, TOptionState&, const std::string&, const std::string&) {
      self.NewOutputStream(AVMEDIA_TYPE_SUBTITLE);
    };
    t["slang"] = [](TFFmpegOptions&, TOptionState& o, const std::string&, const std::string& v) { o.SubtitleLanguage = v; };
    t["stag"] = [](TFFmpegOptions& self, TOptionState&, const std::string&, const std::string& v) {
      self.ApplyTag(AVMEDIA_TYPE_SUBTITLE, v);
    };
    return t;
  }();
  return Dispatch(table, *this, name, value);
}

// Lets the library parse the text first and then reads the number back, so suffixes are already
// worked out: "128k" is 128000 and passes, while a plain "128" brings the warning. The warning
// does not change the value. When SetGenericOption returns false there is nothing to check.
void TFFmpegOptions::ApplyBitrate(const std::string& name, const std::string& value) {
  if (!SetGenericOption(name, value)) return;
  std::int64_t bitrate = 0;
  // Only "ab" starts with an "a"; "b" and "vb" both mean the video bitrate.
  av_opt_get_int(CodecSet(name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO), "b", 0, &bitrate);
  if (bitrate < 1000)
    Logger().Log(this, llWarning,
                 "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

// Stores one edge's crop and takes it off the frame size, so each later crop is measured against
// what is left. With 640x480, croptop=20 leaves a height of 460 and cropbottom=40 then leaves 420.
// Negative values are ignored.
void TFFmpegOptions::ApplyCrop(const std::string& name, const std::string& value) {
  const int crop = StrToInt(value);
  if (crop < 0) return;
  const bool vertical = name == "croptop" || name == "cropbottom";
  // A reference, so that the check and the subtraction below work on the right dimension for all
  // four names.
  int& size = vertical ? Options.FrameHeight : Options.FrameWidth;
  // At least one row or column must remain. The size has to be set beforehand: with a size of 0
  // even a crop of 0 is refused. The check comes before any change, so a refused crop leaves
  // Options as it was.
  if (crop >= size)
    throw FFmpegException(vertical ? "Vertical crop dimensions are outside the range of the original image.\n"
                                     "Remember to crop first and scale second."
                                   : "Horizontal crop dimensions are outside the range of the original image.\n"
                                     "Remember to crop first and scale second.");
  if (name == "croptop") Options.FrameTopBand = crop;
  if (name == "cropbottom") Options.FrameBottomBand = crop;
  if (name == "cropleft") Options.FrameLeftBand = crop;
  if (name == "cropright") Options.FrameRightBand = crop;
  size -= crop;
}

// Packs four characters into one number with the first in the lowest byte, as FFmpeg's own tags
// are built. An empty value keeps the earlier tag; any other length than 4 throws.
void TFFmpegOptions::ApplyTag(AVMediaType kind, const std::string& value) {
  if (value.empty()) return;
  if (value.size() != 4)
    throw FFmpegException(kind == AVMEDIA_TYPE_AUDIO   ? "audio tag parameter must be 4 chars"
                          : kind == AVMEDIA_TYPE_VIDEO ? "video tag parameter must be 4 chars"
                                                       : "subtitle tag parameter must be 4 chars");
  std::uint32_t tag = 0;
  // Runs from the last character to the first, so the first ends up lowest: "DIVX" becomes
  // 0x58564944. The cast to unsigned char keeps characters above 127 from spreading their sign
  // over the other bytes.
  for (int i = 3; i >= 0; --i) tag = (tag << 8) | static_cast<unsigned char>(value[i]);
  (kind == AVMEDIA_TYPE_AUDIO ? Options.AudioCodecTag : kind == AVMEDIA_TYPE_VIDEO ? Options.VideoCodecTag
                                                                                   : Options.SubtitleCodecTag) = tag;
}

// Reads 64 numbers separated by commas. They are collected in a local array and copied to Options
// only when all are there, so a faulty text leaves the earlier matrix in place.
void TFFmpegOptions::ApplyMatrix(const std::string& name, const std::string& value) {
  std::array<std::uint16_t, 64> matrix{};
  const char* p = value.c_str();
  for (int i = 0;; ++i) {
    matrix[i] = static_cast<std::uint16_t>(std::atoi(p));
    // Leaves before looking for another comma, since none is needed after the last number; text
    // behind it is not read.
    if (i == 63) break;
    p = std::strchr(p, ',');
    // The index is that of the last number read: "16,11" fails at coeff 1, because no comma
    // follows the 11.
    if (!p) throw FFmpegException(FormatText("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i));
    ++p;
  }
  (name == "intra_matrix" ? Options.IntraMatrix : Options.InterMatrix) = matrix;
}

// Splits "name=args" at the first "=", looks the filter up and adds it to the chain of its stream
// kind. "noise=amount=3" gives the name "noise" and the arguments "amount=3"; without "=" the
// arguments are empty.
void TFFmpegOptions::ApplyBitstreamFilter(const std::string& name, const std::string& value) {
  // A value that starts with "=" has no filter name and is ignored like an empty one.
  if (name.empty() || value.empty() || value[0] == '=') return;
  const std::size_t eq = value.find('=');
  TBitstreamFilterSpec spec;
  spec.Name = eq != std::string::npos && eq >= 1 ? value.substr(0, eq) : value;
  spec.Args = eq != std::string::npos && eq >= 1 ? value.substr(eq + 1) : std::string();
  // The result points to the library's own constant description, so the entry does not own it and
  // nothing has to be freed.
  spec.Filter = av_bsf_get_by_name(spec.Name.c_str());
  if (!spec.Filter) throw FFmpegException(FormatText("Unknown bitstream filter %s", TrimText(value).c_str()));
  // Chain 0 is video, 1 audio and 2 subtitles, chosen by the first letter of vbsf, absf or sbsf.
  // Repeated options add to the chain in the order they come.
  const int chain = name[0] == 'v' ? 0 : name[0] == 'a' ? 1 : 2;
  Options.BitstreamFilters[chain].push_back(std::move(spec));
}

void TFFmpegOptions::ApplyFrameHook(const std::string& value) {
  // Words are split on "|" when the value has one (module paths with blanks), else on blanks; empty words
  // vanish as with strtok.
  const char separator = value.find('|') != std::string::npos ? '|' : ' ';
  // Both the full value and its words are kept. "/my dir/a.so|5" gives the words "/my dir/a.so"
  // and "5", where splitting on blanks would have torn the path apart.
  TFrameHookSpec spec;
  spec.Value = value;
  std::string word;
  // Runs one step past the last character, so the end of the text closes the final word just as a
  // separator does.
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == separator) {
      // Words after the 64th are dropped without an error.
      if (!word.empty() && spec.Words.size() < 64) spec.Words.push_back(word);
      word.clear();
    } else {
      word += value[i];
    }
  }
  // The module is added before the options are touched: if that fails, neither the list nor
  // UsingFrameHooks changes.
  if (AddFrameHookModule(spec.Words) != 0) throw FFmpegException("Failed to add video hook function: " + value);
  Options.FrameHookModules.push_back(std::move(spec));
  Options.UsingFrameHooks = true;
}

// Picks the name field of the stream kind; any kind other than audio and video counts as
// subtitles. The name is stored as given, without checking here that such a codec exists.
void TFFmpegOptions::SetCodecName(AVMediaType kind, const std::string& name) {
  std::string& codec = kind == AVMEDIA_TYPE_AUDIO   ? Options.AudioCodecName
                       : kind == AVMEDIA_TYPE_VIDEO ? Options.VideoCodecName
                                                    : Options.SubtitleCodecName;
  // Cleared first, so that "copy" leaves an empty name and only the stream copy flag speaks for
  // it; a codec name set earlier does not survive.
  codec.clear();
  if (name == "copy")
    (kind == AVMEDIA_TYPE_AUDIO ? Options.AudioStreamCopy : kind == AVMEDIA_TYPE_VIDEO ? Options.VideoStreamCopy
                                                                                       : Options.SubtitleStreamCopy) = true;
  else
    codec = name;
}
