#include "model/OptionBuilder.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/CodecNames.h"
#include "ffbind/MyUtils.h"
#include "model/Task.h"
#include "model/TextValues.h"

namespace {
constexpr const char* AudioOnlyExtensions = "aac ac3 mp2 mp3 wav wma mka au aiff flac";
constexpr const char* X264Preset = "libx264-default";

// The codec an encoder name leads to, as the engine resolves it; none for an empty name or "copy".
AVCodecID CodecOfEncoder(const std::string& name) {
  if (name.empty() || name == "copy") return AV_CODEC_ID_NONE;
  const AVCodec* codec = FindEncoderByName(name);
  return codec ? codec->id : AV_CODEC_ID_NONE;
}

bool IsOneOf(AVCodecID id, std::initializer_list<AVCodecID> ids) {
  for (const AVCodecID candidate : ids)
    if (id == candidate) return true;
  return false;
}

// The pictures of today's codecs (HEVC, VP8, VP9, AV1), which the older containers' rules know nothing of.
bool IsTodaysVideoCodec(AVCodecID id) {
  return IsOneOf(id, {AV_CODEC_ID_HEVC, AV_CODEC_ID_VP8, AV_CODEC_ID_VP9, AV_CODEC_ID_AV1});
}

// A sub-type that names one of today's video encoders ("x265", "svt-av1", "vp9"): the codec that a Matroska
// or WebM profile writes where the task names none the container rules accept (and in the joining step).
std::string SubTypeVideoEncoder(const std::string& subType) {
  return IsTodaysVideoCodec(CodecOfEncoder(LowerCase(subType))) ? LowerCase(subType) : std::string();
}

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The standard picture sizes of H.263, which the 3GP rule leaves to the chosen encoder.
bool IsH263Size(const std::string& frameSize) {
  for (const char* size : {"128x96", "176x144", "352x288", "704x576", "1408x1152"})
    if (frameSize == size) return true;
  return false;
}

// The rules by the output's container (first match wins).
void ApplyContainerRules(const TTree& t, std::string& ext, TOutputOptions& o) {
  if (ext == ".flv" || ext == ".swf") {
    // These containers carry MP3 only at 11025, 22050 or 44100 Hz.
    if (o.AudioSampleRate != 11025 && o.AudioSampleRate != 22050 && o.AudioSampleRate != 44100)
      o.AudioSampleRate = 22050;
  } else if (ext == ".ogg") {
  } else if (ContainsText(t.ProfileName, "PSP") || ContainsText(t.ProfileName, "PS3")) {
    o.FileFormat = "psp";
  } else if (ext == ".mp4" && t.VideoEncoder.empty()) {
    if (t.ProfileSubType == "PS3 ") o.FileFormat = "psp";
  } else if (ext == ".rm10") {
    o.VideoCodec = "rv10";
    ext = "_rv10.rm";
  } else if (ext == ".rm20") {
    o.VideoCodec = "rv20";
    ext = "_rv20.rm";
  } else if (ext == ".mp4" && t.AudioEncoder.empty()) {
    o.AudioCodec = "libfaac";
  } else if (ext == ".wmv") {
    o.VideoCodec = t.VideoEncoder.empty() ? "wmv2" : t.VideoEncoder;
    o.AudioCodec = t.AudioEncoder.empty() ? "wmav2" : t.AudioEncoder;
  } else if (ext == ".mkv" && !SubTypeVideoEncoder(t.ProfileSubType).empty()) {
    // A Matroska profile of today's codecs: the task's encoder when it is one of them, else the profile's.
    if (!IsTodaysVideoCodec(CodecOfEncoder(o.VideoCodec))) {
      o.VideoCodec = SubTypeVideoEncoder(t.ProfileSubType);
      o.VideoPreset.clear();  // the H.264 encoder's, when that was named
    }
  } else if (ext == ".mkv") {
    o.VideoCodec = "libx264";
    o.VideoPreset = X264Preset;
  } else if (ext == ".wma") {
    o.DisableVideo = true;
    o.AudioCodec = "wmav2";
  } else if (ext == ".asf") {
  } else if (ext == ".3gp" || ext == ".3g2") {
    // H.263 only knows a few picture sizes; anything else is written as MPEG-4 with AAC.
    if (o.VideoCodec != "mpeg4" && !IsH263Size(o.FrameSize)) {
      o.VideoCodec = "mpeg4";
      o.AudioCodec = "libfaac";
      o.AudioBitrate = 128000;
      o.AudioSampleRate = 44100;
    }
    // What stays H.263 gets the narrow-band sound of a phone.
    if (o.VideoCodec != "mpeg4") {
      o.AudioChannels = 1;
      o.AudioSampleRate = 8000;
      if (o.AudioBitrate > 12200) o.AudioBitrate = 12200;
    }
  } else if (ext == ".mpg") {
    if (t.ProfileSubType == "mpg1" || t.ProfileSubType == "MPG1")
      o.VideoCodec = "mpeg1video";
    else if (t.ProfileSubType == "mpg2" || t.ProfileSubType == "MPG2")
      o.VideoCodec = "mpeg2video";
  } else if (ext == ".webm") {
    // WebM takes VP8, VP9 or AV1 pictures and Vorbis or Opus sound: any other codec becomes the profile's own
    // (named by its sub-type) or VP9, and Opus.
    const auto webmVideo = [](const std::string& name) {
      return IsOneOf(CodecOfEncoder(name), {AV_CODEC_ID_VP8, AV_CODEC_ID_VP9, AV_CODEC_ID_AV1});
    };
    if (!webmVideo(o.VideoCodec)) {
      const std::string own = SubTypeVideoEncoder(t.ProfileSubType);
      o.VideoCodec = webmVideo(own) ? own : "libvpx-vp9";
      o.VideoPreset.clear();
    }
    if (!IsOneOf(CodecOfEncoder(o.AudioCodec), {AV_CODEC_ID_VORBIS, AV_CODEC_ID_OPUS})) o.AudioCodec = "libopus";
  } else if (ext == ".opus") {
    o.DisableVideo = true;
    o.AudioCodec = "libopus";
  }
}

// The container the engine will write: the forced format, else the one of the file name.
const AVOutputFormat* OutputFormat(const TOutputOptions& o) {
  return o.FileFormat.empty() ? av_guess_format(nullptr, o.FileName.c_str(), nullptr)
                              : av_guess_format(o.FileFormat.c_str(), nullptr, nullptr);
}

// The codec of one kind that the output will be written with: the named one, else the container's default.
AVCodecID OutputCodec(const TOutputOptions& o, const std::string& named, AVMediaType kind) {
  if (!named.empty()) return CodecOfEncoder(named);
  const AVOutputFormat* format = OutputFormat(o);
  return format ? av_guess_codec(format, nullptr, o.FileName.c_str(), nullptr, kind) : AV_CODEC_ID_NONE;
}

// Rules by the codecs the output is written with, whatever its container.
void ApplyCodecRules(TOutputOptions& o) {
  const AVCodecID audio = o.DisableAudio ? AV_CODEC_ID_NONE : OutputCodec(o, o.AudioCodec, AVMEDIA_TYPE_AUDIO);
  // Opus runs at 48000 Hz and a few lower rates only.
  if (audio == AV_CODEC_ID_OPUS) {
    const int r = o.AudioSampleRate;
    if (r != 48000 && r != 24000 && r != 16000 && r != 12000 && r != 8000) o.AudioSampleRate = 48000;
  }
  if (o.DisableVideo) return;
  const AVCodecID video = OutputCodec(o, o.VideoCodec, AVMEDIA_TYPE_VIDEO);
  // 8-bit 4:2:0 is what phones, televisions, browsers and hardware decoders play. These encoders would
  // otherwise keep a 10-bit or 4:4:4 source's format and write a stream few players decode (High 10 H.264).
  if (IsOneOf(video, {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_VP9, AV_CODEC_ID_AV1}))
    o.ExtOptions += "pix_fmt=yuv420p\r\n";
  // Apple's players take HEVC in MPEG-4 files only under the tag that puts the parameter sets in the header.
  if (video == AV_CODEC_ID_HEVC && o.VideoTag.empty()) {
    const AVOutputFormat* format = OutputFormat(o);
    const std::string name = format ? format->name : "";
    if (name == "mp4" || name == "mov" || name == "ipod" || name == "psp") o.VideoTag = "hvc1";
  }
}
}  // namespace

std::string VideoCodecForEncoder(const std::string& encoder) {
  if (encoder == "divx") return "mpeg4";
  if (encoder == "xvid") return "libxvid";
  if (encoder == "wmv3") return "wmv2";
  if (encoder == "x264" || encoder == "h264") return "libx264";
  return encoder;
}

std::string AudioCodecForEncoder(const std::string& encoder) {
  if (encoder == "aac") return "libfaac";
  if (encoder == "mp3") return "libmp3lame";
  if (encoder == "mp2a") return "mp2";
  if (encoder == "wma7") return "wmav2";
  return encoder;  // "ac3", "flac" and every other name stand for themselves
}

TInputOptions BuildInputOptions(const TTree& t, const TRunSettings& run) {
  TInputOptions in;
  InitInputOptions(in);
  in.FileName = t.SourceFile;
  std::string ext = std::filesystem::path(t.SourceFile).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  if (ContainsText(AudioOnlyExtensions, LowerCase(ext))) in.ExtOptions = "vn=1";
  if (t.ClipOn && !run.ClipAccuracy) in.StartTime = t.ClipStart;
  return in;
}

TPadding KeepShapePadding(int width, int height, int sourceWidth, int sourceHeight) {
  TPadding p;
  p.Width = width;
  p.Height = height;
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return p;
  const double m = static_cast<double>(sourceWidth) / static_cast<double>(sourceHeight);
  auto padTopBottom = [&](int band) {
    p.PadTop = p.PadBottom = 2 * band;
    p.PadLeft = p.PadRight = 0;
    p.Height = height - 4 * band;
  };
  auto padLeftRight = [&](int band) {
    p.PadLeft = p.PadRight = 2 * band;
    p.PadTop = p.PadBottom = 0;
    p.Width = width - 4 * band;
  };
  if (sourceWidth > sourceHeight) {
    const std::int64_t n = RoundHalfEven(width / m);
    if (n <= height)
      padTopBottom(static_cast<int>((height - n) / 4));
    else
      padLeftRight(static_cast<int>((width - RoundHalfEven(height * m)) / 4));
  } else {
    const std::int64_t x = RoundHalfEven(height * m);
    if (x > width)
      padTopBottom(static_cast<int>((height - RoundHalfEven(width / m)) / 4));
    else
      padLeftRight(static_cast<int>((width - x) / 4));
  }
  return p;
}

std::string UniqueOutputName(const std::string& folder, const std::string& base, const std::string& ext) {
  const std::string stem = WithSeparator(folder) + base;
  std::string name = stem + "_(new)" + ext;
  for (int n = 1; FileExistsW(name); ++n) name = stem + "_(new_" + std::to_string(n) + ")" + ext;
  return name;
}

bool BuildOutputOptions(TTree& t, const TRunSettings& run, TOutputOptions& result) {
  if (t.ProfileName == NoValueText || t.State == StateDone) return false;
  TOutputOptions o;
  InitOutputOptions(o);
  o.Join = run.JoinNext;
  o.UserTag = t.TaskID;
  std::string ext = LowerCase(t.OutputExt);

  if (t.Norm >= 0 && t.Norm <= 2) o.TVNorm = t.Norm;
  if (t.Channels > 0) o.AudioChannels = t.Channels;
  if (t.Volume != -1) o.AudioVolume = t.Volume;
  if (t.Sample_Rate > 0) o.AudioSampleRate = static_cast<int>(t.Sample_Rate);
  if (t.Width > 0 && t.Height > 0) o.FrameSize = std::to_string(t.Width) + "x" + std::to_string(t.Height);
  if (t.Frame_Rate > 0) o.FrameRate = DecimalText(t.Frame_Rate);
  if (!t.AspectRatio.empty() && t.AspectRatio != "Auto") o.FrameAspect = t.AspectRatio;
  if (t.Video_Bitrate > 0) o.VideoBitrate = static_cast<int>(t.Video_Bitrate);
  if (t.Audio_Bitrate > 0) o.AudioBitrate = static_cast<int>(t.Audio_Bitrate);

  if (SameText(t.VideoEncoder, "Default")) t.VideoEncoder.clear();
  if (SameText(t.AudioEncoder, "Default")) t.AudioEncoder.clear();
  t.VideoEncoder = LowerCase(t.VideoEncoder);
  t.AudioEncoder = LowerCase(t.AudioEncoder);

  if (!t.VideoEncoder.empty()) {
    o.VideoCodec = VideoCodecForEncoder(t.VideoEncoder);
    if (t.VideoEncoder == "divx") o.VideoTag = "DIVX";
    if (o.VideoCodec == "libx264") o.VideoPreset = X264Preset;
  }
  if (!t.AudioEncoder.empty()) o.AudioCodec = AudioCodecForEncoder(t.AudioEncoder);

  ApplyContainerRules(t, ext, o);

  int sourceWidth = t.SourceWidth;
  int sourceHeight = t.SourceHeight;
  if (t.CropOn) {
    o.ExtOptions = "croptop=" + std::to_string(t.CropTop) + "\r\ncropbottom=" +
                   std::to_string(t.SourceHeight - t.CropBottom) + "\r\ncropleft=" + std::to_string(t.CropLeft) +
                   "\r\ncropright=" + std::to_string(t.SourceWidth - t.CropRight) + "\r\n";
    sourceWidth = t.CropRight - t.CropLeft;
    sourceHeight = t.CropBottom - t.CropTop;
  }

  if (t.Width + t.Height == 0) {
    o.DisableVideo = true;
  } else if (t.AspectRatio.empty() || t.AspectRatio == "Auto") {
    if (t.Height != 0) o.FrameAspect = DecimalText(static_cast<double>(t.Width) / static_cast<double>(t.Height));
    const TPadding p = KeepShapePadding(t.Width, t.Height, sourceWidth, sourceHeight);
    o.PadTop = p.PadTop;
    o.PadBottom = p.PadBottom;
    o.PadLeft = p.PadLeft;
    o.PadRight = p.PadRight;
    o.PadColor = 0;
    if (p.Width > 0 && p.Height > 0) o.FrameSize = std::to_string(p.Width) + "x" + std::to_string(p.Height);
  }
  // 4:2:0 pictures have even sizes (the H.264 encoder refuses a "Keep Original" of 353x241): an odd width or
  // height loses its last column or row.
  int frameWidth = 0, frameHeight = 0;
  if (std::sscanf(o.FrameSize.c_str(), "%dx%d", &frameWidth, &frameHeight) == 2 &&
      ((frameWidth | frameHeight) & 1) && frameWidth > 1 && frameHeight > 1)
    o.FrameSize = std::to_string(frameWidth & ~1) + "x" + std::to_string(frameHeight & ~1);

  std::string folder;
  std::string base;
  if (t.IsMerge) {
    folder = run.MergeDir;
    base = "Merge_Temp";
  } else if (run.StopRequested) {
    // A joined output is named after its merged item, whose name the user gave and which is no file name: a
    // point in it starts no extension ("Trip 2.5" stays whole). Only its last part is taken, so a name with
    // separators never leads out of the output folder.
    folder = run.OutputDir;
    base = std::filesystem::path(t.OutputName).filename().string();
  } else {
    folder = run.OutputDir;
    base = std::filesystem::path(t.OutputName).stem().string();
  }
  o.FileName = UniqueOutputName(folder, base, ext);
  o.FileExt = ext;
  ApplyCodecRules(o);

  if (t.ClipOn) {
    if (run.ClipAccuracy) o.StartTime = t.ClipStart;
    o.RecordingTime = t.ClipEnd - t.ClipStart;
  }
  o.DisableSubtitle = true;
  if (run.StopRequested) {
    if (t.Width > 0 && t.Height > 0)
      o.FrameAspect = DecimalText(static_cast<double>(t.Width) / static_cast<double>(t.Height));
  } else {
    o.CustomHook = t.EffectOn;
  }
  result = std::move(o);
  return true;
}
