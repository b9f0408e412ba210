/*
 * Reads the command line into a TConvertOptions and later lays those options over one task at a
 * time. The small parsers at the top each check one value; ParseConvertArguments picks the parser
 * by option name and stops at the first mistake with the reason in error. ApplyConvertOptions runs
 * for each file after the profile has filled the task, and an option that was not given leaves the
 * profile's value alone. The crop is compared with the picture only there, because parsing happens
 * before any source is known.
 */
#include "cli/ConvertOptions.h"

#include <algorithm>

#include "ffbind/FFmpegException.h"
#include "model/ConversionRun.h"
#include "model/OutputSettings.h"
#include "model/Task.h"
#include "model/TextValues.h"

namespace {
// Splits text at commas into exactly count integers of at least 0.
bool ParseEdges(const std::string& text, int (&edges)[4]) {
  std::string_view rest = text;
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = rest.find(',');
    // A comma must be missing exactly at the fourth number: "1,2,3" fails at i = 2 and "1,2,3,4,5"
    // fails at i = 3. Edges read before a failure stay written, so a caller may use them only
    // after true.
    if ((comma == std::string_view::npos) != (i == 3)) return false;
    if (!ParseInteger(rest.substr(0, comma), edges[i]) || edges[i] < 0) return false;
    if (comma != std::string_view::npos) rest.remove_prefix(comma + 1);
  }
  return true;
}

// Sets no upper limit; each caller adds its own.
bool ParsePositiveInteger(const std::string& text, std::int64_t& value) {
  return ParseInteger(text, value) && value > 0;
}

// "WxH" or "W*H" with both above 0, or "keep".
bool ParseSize(const std::string& text, std::string& boxText) {
  // Both forms are turned into the text the size box would show: "keep" becomes "Keep Original"
  // and "640x480" becomes "640*480".
  if (SameText(text, "keep")) {
    boxText = "Keep Original";
    return true;
  }
  const std::size_t at = text.find_first_of("xX*");
  std::int64_t width = 0, height = 0;
  if (at == std::string::npos || !ParsePositiveInteger(text.substr(0, at), width) ||
      !ParsePositiveInteger(text.substr(at + 1), height) || width > 16384 || height > 16384)
    return false;
  boxText = std::to_string(width) + "*" + std::to_string(height);
  return true;
}

// "Auto", "W:H" with both above 0, or a number above 0.
bool ValidAspect(const std::string& text) {
  if (SameText(text, "Auto")) return true;
  // A colon decides the form: "16:9" is read as two whole numbers, "1.85" as one decimal.
  const std::size_t colon = text.find(':');
  std::int64_t w = 0, h = 0;
  if (colon != std::string::npos)
    return ParsePositiveInteger(text.substr(0, colon), w) && ParsePositiveInteger(text.substr(colon + 1), h);
  double value = 0;
  return ParseDecimal(text, value) && value > 0;
}

// An encoder name reaches the engine as an option value: letters, digits and "_-." only.
bool ValidEncoderName(const std::string& text) {
  // The ranges are spelled out so that the locale cannot widen them. Characters such as '=', ':'
  // and spaces are refused.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

// "0:1:30.5,0:2:0" gives 90500000 and 120000000 microseconds. The options are touched only after
// both times have passed, and a clip of no length is refused.
bool ParseClip(const std::string& text, TConvertOptions& o) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  std::int64_t start = 0, end = 0;
  if (!ParseClipTime(std::string_view(text).substr(0, comma), start) ||
      !ParseClipTime(std::string_view(text).substr(comma + 1), end) || start < 0 || end <= start)
    return false;
  o.ClipOn = true;
  o.ClipStart = start;
  o.ClipEnd = end;
  return true;
}

// Levels are stored item by item, so after an error the earlier ones are already in effects; the
// caller gives up the whole command line then. An empty item, as after a trailing comma, counts as
// an unknown effect.
bool ParseEffects(const std::string& spec, TEffectSettings& effects, std::string& error,
                  std::vector<std::string>& warnings) {
  // Covers one --effects value only: a second --effects option adds to the levels of the first and
  // may replace them.
  std::vector<std::string> seen;
  std::string_view rest = spec;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string item(TrimText(rest.substr(0, comma)));
    // Without '=' the whole item becomes the name, so an unknown name is reported before a missing
    // level.
    const std::size_t eq = item.find('=');
    const std::string name = LowerCase(TrimText(std::string_view(item).substr(0, eq)));
    const auto& levels = EffectLevels();
    const auto info = std::find_if(levels.begin(), levels.end(), [&](const auto& l) { return name == l.Key; });
    if (info == levels.end()) {
      error = "unknown effect \"" + name + "\" in --effects (known: brightness, contrast, saturation, mosaic, blur, "
              "sharpen, emboss, noise, oldfilm, red, green, blue)";
      return false;
    }
    int level = 0;
    if (eq == std::string::npos || !ParseInteger(std::string_view(item).substr(eq + 1), level)) {
      error = "the effect \"" + name + "\" needs a whole-number level (" + name + "=LEVEL)";
      return false;
    }
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
      error = "the effect \"" + name + "\" is given twice";
      return false;
    }
    seen.push_back(name);
    // A level out of range is no error: with a range of -255..255, 300 becomes 255 and a warning
    // names both numbers.
    const int limited = std::clamp(level, info->Minimum, info->Maximum);
    if (limited != level)
      warnings.push_back(FormatText("%s=%d is limited to %d (range %d..%d)", name.c_str(), level, limited,
                                    info->Minimum, info->Maximum));
    // Level is a pointer to a member, so the table row itself says which field of the settings to
    // set.
    effects.*(info->Level) = limited;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return true;
}
}  // namespace

// --effect-area needs no test here, since the parser refuses it without --effects.
std::string TConvertOptions::VideoOnlyOption() const {
  if (Size) return "--size";
  if (VideoBitrate) return "--video-bitrate";
  if (FrameRate) return "--fps";
  if (AspectRatio) return "--aspect";
  if (VideoEncoder) return "--video-encoder";
  if (CropOn) return "--crop";
  if (EffectsOn) return "--effects";
  return "";
}

// Fills o as it goes, so after false it may be half filled and must not be used. When an option
// with a single value is repeated, the last one counts.
bool ParseConvertArguments(const std::vector<std::string>& args, TConvertOptions& o, std::string& error,
                           std::vector<std::string>& warnings) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as files; after "--" everything does.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      o.Files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Every option takes a value, as "--name VALUE" or "--name=VALUE".
    std::string name = arg, value;
    // Only the first '=' splits, so "--effects=blur=3" gives the value "blur=3".
    const std::size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, which lets a negative number through to
      // the option's own check.
      value = args[++i];
    } else {
      error = "option " + arg + " needs a value";
      return false;
    }
    // Returns false every time, so a branch can set the message and leave the parser in one
    // statement.
    auto bad = [&](const std::string& expected) {
      error = "invalid value \"" + value + "\" for " + name + " (expected " + expected + ")";
      return false;
    };
    std::int64_t number = 0;
    double decimal = 0;
    int edges[4] = {};
    if (name == "--profile") {
      if (TrimText(value).empty()) return bad("a profile index or name");
      o.Profile = value;
    } else if (name == "--output-dir") {
      if (value.empty()) return bad("a folder");
      o.OutputDir = value;
    } else if (name == "--loglevel") {
      // Stored without a check here; CliSetLogLevel judges it when the command starts.
      o.LogLevel = value;
    } else if (name == "--size") {
      std::string boxText;
      if (!ParseSize(value, boxText)) return bad("WIDTHxHEIGHT or keep");
      o.Size = boxText;
    } else if (name == "--video-bitrate") {
      if (!ParsePositiveInteger(value, number) || number > 2000000) return bad("kbit/s, a whole number above 0");
      // Built again from the number, so the text has the form of the bit-rate box: "1500" becomes
      // "1500 kbps".
      o.VideoBitrate = std::to_string(number) + " kbps";
    } else if (name == "--audio-bitrate") {
      if (!ParseDecimal(value, decimal) || decimal <= 0 || decimal > 2000000) return bad("kbit/s above 0");
      o.AudioBitrate = DecimalText(decimal) + " kbps";
    } else if (name == "--fps") {
      if (!ParseDecimal(value, decimal) || decimal < 0 || decimal > 1000)
        return bad("frames a second, or 0 for the source's rate");
      o.FrameRate = decimal;
    } else if (name == "--aspect") {
      if (!ValidAspect(value)) return bad("Auto, W:H such as 16:9, or a number such as 1.85");
      o.AspectRatio = SameText(value, "Auto") ? std::string("Auto") : value;
    } else if (name == "--sample-rate") {
      if (!ParsePositiveInteger(value, number) || number > 384000) return bad("Hz, a whole number above 0");
      o.SampleRate = number;
    } else if (name == "--channels") {
      if (!ParseInteger(value, number) || number < 1 || number > 8) return bad("1 to 8");
      o.Channels = static_cast<int>(number);
    } else if (name == "--volume") {
      if (SameText(value, "keep"))
        o.Volume = -1;
      else if (!ParseInteger(value, number) || number < 0 || number > 65535)
        return bad("keep, or 0 and up where 256 is the original volume");
      else
        o.Volume = static_cast<int>(number);
    } else if (name == "--video-encoder" || name == "--audio-encoder") {
      // Only the spelling is checked; whether such an encoder exists is not known here.
      if (!ValidEncoderName(value)) return bad("an encoder name such as x264, mpeg4, aac or mp3");
      (name == "--video-encoder" ? o.VideoEncoder : o.AudioEncoder) = value;
    } else if (name == "--clip") {
      if (!ParseClip(value, o)) return bad("START,END as H:M:S, for example 0:1:30.5,0:2:0, with START before END");
    } else if (name == "--clip-mode") {
      if (SameText(value, "accuracy"))
        o.ClipAccuracy = true;
      else if (SameText(value, "speed"))
        o.ClipAccuracy = false;
      else
        return bad("accuracy or speed");
    } else if (name == "--crop") {
      // Right and bottom are exclusive, so 0,0,320,240 is 320 by 240 pixels, and equal edges would
      // leave nothing.
      if (!ParseEdges(value, edges) || edges[2] <= edges[0] || edges[3] <= edges[1])
        return bad("LEFT,TOP,RIGHT,BOTTOM in source pixels with LEFT < RIGHT and TOP < BOTTOM");
      o.CropOn = true;
      o.CropLeft = edges[0], o.CropTop = edges[1], o.CropRight = edges[2], o.CropBottom = edges[3];
    } else if (name == "--effects") {
      if (!ParseEffects(value, o.Effects, error, warnings)) return false;
      o.EffectsOn = true;
    } else if (name == "--effect-area") {
      if (!ParseEdges(value, edges) || edges[2] <= edges[0] || edges[3] <= edges[1])
        return bad("LEFT,TOP,RIGHT,BOTTOM in source pixels with LEFT < RIGHT and TOP < BOTTOM");
      o.Effects.EffectArea = {edges[0], edges[1], edges[2], edges[3]};
      o.EffectAreaGiven = true;
    } else {
      error = "unknown option " + name;
      return false;
    }
  }
  // Tested after the loop so that the two options may come in either order.
  if (o.EffectAreaGiven && !o.EffectsOn) {
    error = "--effect-area needs --effects";
    return false;
  }
  if (o.Files.empty()) {
    error = "no file to convert";
    return false;
  }
  return true;
}

// A crop that does not fit returns false after the output settings have already been changed, so
// the task has to be dropped then, as TConverter does.
bool ApplyConvertOptions(const TConvertOptions& o, TTree& t, std::string& error) {
  if (o.Size) TakeResolution(t, *o.Size);
  if (o.VideoBitrate) TakeVideoBitrate(t, *o.VideoBitrate);
  if (o.AudioBitrate) TakeAudioBitrate(t, *o.AudioBitrate);
  if (o.FrameRate) t.Frame_Rate = *o.FrameRate;
  if (o.AspectRatio) t.AspectRatio = *o.AspectRatio;
  if (o.SampleRate) t.Sample_Rate = *o.SampleRate;
  if (o.Channels) t.Channels = *o.Channels;
  if (o.Volume) t.Volume = *o.Volume;
  if (o.VideoEncoder) t.VideoEncoder = *o.VideoEncoder;
  if (o.AudioEncoder) t.AudioEncoder = *o.AudioEncoder;
  // Has to follow the settings above, which the estimate is based on; a clip replaces it further
  // down with one for its own length.
  t.EstimatedSize = EstimateSize(t, t.Duration);

  if (o.CropOn) {
    // An edge equal to the picture's size is allowed because it is exclusive: a 640x480 source
    // takes 0,0,640,480 but not 0,0,641,480.
    if (o.CropRight > t.SourceWidth || o.CropBottom > t.SourceHeight) {
      error = FormatText("the crop %d,%d,%d,%d lies outside the %dx%d picture", o.CropLeft, o.CropTop, o.CropRight,
                         o.CropBottom, t.SourceWidth, t.SourceHeight);
      return false;
    }
    t.CropLeft = o.CropLeft, t.CropTop = o.CropTop, t.CropRight = o.CropRight, t.CropBottom = o.CropBottom;
    t.CropOn = true;
  }
  if (o.ClipOn) {
    t.ClipStart = o.ClipStart;
    t.ClipEnd = o.ClipEnd;
    t.ClipOn = true;
    t.EstimatedSize = EstimateSize(t, t.ClipEnd - t.ClipStart);
  }
  if (o.EffectsOn) {
    // Works on a copy because the same options serve every file of the batch.
    TEffectSettings effects = o.Effects;
    effects.EffectOn = true;
    effects.EffectWholeFrame = !o.EffectAreaGiven;
    StoreEffectSettings(effects, t);
  }
  return true;
}
