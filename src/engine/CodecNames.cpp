#include "engine/CodecNames.h"

#include <cstring>

const std::vector<TLegacyCodecName>& LegacyCodecNames() {
  static const std::vector<TLegacyCodecName> names = {
      // AAC through libfaac/libfaad: the native coder is no longer experimental and reads the same streams.
      {"libfaac", "aac", "aac"},
      {"libfaad", "aac", "aac"},
      {"mpeg4aac", "aac", "aac"},
      // AMR: the native decoders remain; no AMR encoder is built, and AAC is what 3GP players take instead.
      {"libopencore_amrnb", "aac", "amrnb"},
      {"libopencore_amrwb", "aac", "amrwb"},
      {"libamr_nb", "aac", "amrnb"},
      {"libamr_wb", "aac", "amrwb"},
      // Windows Media Video 9 never had an encoder; version 8 is the closest that has one.
      {"wmv3", "wmv2", "wmv3"},
      // Dirac through libdirac/libschroedinger: the native VC-2 encoder and Dirac decoder.
      {"libdirac", "vc2", "dirac"},
      {"libschroedinger", "vc2", "dirac"},
      // The MPEG-4 v1 variant lost its encoder; v2 is the nearest.
      {"msmpeg4v1", "msmpeg4v2", "msmpeg4v1"},
      // JPEG 2000 through libopenjpeg decodes natively now.
      {"libopenjpeg", "libopenjpeg", "jpeg2000"},
      // Hardware decoders of the time: the software decoders of the same formats.
      {"h264_vdpau", nullptr, "h264"},
      {"mpeg_vdpau", nullptr, "mpeg2video"},
      {"mpeg1video_vdpau", nullptr, "mpeg1video"},
      {"mpeg4_vdpau", nullptr, "mpeg4"},
      {"wmv3_vdpau", nullptr, "wmv3"},
      {"vc1_vdpau", nullptr, "vc1"},
      {"mpegvideo_xvmc", nullptr, "mpeg2video"},
      // Short names of today's encoders, as profiles and users write them. Where this build has an encoder
      // of the very name that is still experimental (Opus, Vorbis), the library encoder is taken instead.
      {"x265", "libx265", nullptr},
      {"h265", "libx265", "hevc"},
      {"hevc", "libx265", "hevc"},
      {"vp8", "libvpx", "vp8"},
      {"vp9", "libvpx-vp9", "vp9"},
      {"svt-av1", "libsvtav1", nullptr},
      {"av1", "libsvtav1", nullptr},
      {"opus", "libopus", "opus"},
      {"vorbis", "libvorbis", "vorbis"},
  };
  return names;
}

namespace {
const TLegacyCodecName* FindLegacy(const std::string& name) {
  for (const TLegacyCodecName& legacy : LegacyCodecNames())
    if (name == legacy.Name) return &legacy;
  return nullptr;
}
}  // namespace

const AVCodec* FindEncoderByName(const std::string& name) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
  // An experimental encoder refuses to open without being asked for explicitly; the table's is used instead.
  if (codec && !(codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL)) return codec;
  const TLegacyCodecName* legacy = FindLegacy(name);
  if (legacy && legacy->Encoder)
    if (const AVCodec* replacement = avcodec_find_encoder_by_name(legacy->Encoder)) return replacement;
  return codec;
}

const AVCodec* FindDecoderByName(const std::string& name) {
  if (const AVCodec* codec = avcodec_find_decoder_by_name(name.c_str())) return codec;
  const TLegacyCodecName* legacy = FindLegacy(name);
  return legacy && legacy->Decoder ? avcodec_find_decoder_by_name(legacy->Decoder) : nullptr;
}

const AVCodec* FindEncoderById(AVCodecID id) {
  if (const AVCodec* codec = avcodec_find_encoder(id)) return codec;
  if (id == AV_CODEC_ID_AMR_NB || id == AV_CODEC_ID_AMR_WB) return avcodec_find_encoder_by_name("aac");
  return nullptr;
}
