// Presets: option texts applied through the generic options, from the built-in table or from a file.
#include "engine/Presets.h"

#include <fstream>
#include <sstream>

#include "engine/FFmpegOptions.h"
#include "engine/OptionValues.h"
#include "ffbind/FFmpegException.h"
#include "ffbind/MyUtils.h"

// Turns a preset name into option text and feeds that text, line by line, into the option setters.
// ApplyPreset looks the name up in the fixed table, then tries it again with the current codec
// name in front, and last takes it as the name of a file; the kind "fpre" goes straight to the
// file. Whichever source answers, the same key=value loop handles the text, so table entries and
// files obey one syntax. The codec names have to be set before a preset is applied by its short
// name, because the lookup reads them at that moment.
const std::vector<TOptionsPreset>& BuiltInPresets() {
  // Built once, on the first call, and constant afterwards, so pointers into it stay valid for
  // callers that keep them.
  static const std::vector<TOptionsPreset> presets = {
    {"libx264-baseline",
     "coder=0\nbf=0\nflags2=-wpred-dct8x8+mbtree\nwpredp=0\n"},
    {"libx264-default",
     "coder=1\nflags=+loop\ncmp=+chroma\npartitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=hex\nsubq=7\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=3\ndirectpred=1\ntrellis=1\nflags2=+mixed_refs+wpred+dct8x8+fastpskip+mbtree\nwpredp=2\n"},
    {"libx264-fastfirstpass",
     "coder=1\nflags=+loop\ncmp=+chroma\npartitions=-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8\nme_method=dia\nsubq=2\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=1\ndirectpred=3\ntrellis=0\nflags2=-bpyramid-wpred-mixed_refs-dct8x8+fastpskip+mbtree\nwpredp=2"},
    {"libx264-hq",
     "coder=1\nflags=+loop\ncmp=+chroma\npartitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=umh\nsubq=8\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=2\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=4\ndirectpred=3\ntrellis=1\nflags2=+wpred+mixed_refs+dct8x8+fastpskip+mbtree\nwpredp=2\n"},
    {"libx264-ipod320",
     "coder=0\nbf=0\nflags2=-wpred-dct8x8+mbtree\nlevel=13\nmaxrate=768000\nbufsize=3000000\nwpredp=0\n"},
    {"libx264-ipod640",
     "coder=0\nbf=0\nrefs=1\nflags2=-wpred-dct8x8+mbtree\nlevel=30\nmaxrate=10000000\nbufsize=10000000\nwpredp=0\n"},
    {"libx264-lossless_fast",
     "coder=0\nflags=+loop\ncmp=+chroma\npartitions=-parti8x8+parti4x4+partp8x8-partp4x4-partb8x8\nme_method=hex\nsubq=3\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\ndirectpred=1\nflags2=+fastpskip+mbtree\ncqp=0\nwpredp=0\n"},
    {"libx264-lossless_max",
     "coder=1\nflags=+loop\ncmp=+chroma\npartitions=+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8\nme_method=esa\nsubq=8\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nrefs=16\ndirectpred=1\nflags2=+mixed_refs+dct8x8+fastpskip+mbtree\ncqp=0\nwpredp=2\n"},
    {"libx264-lossless_medium",
     "coder=1\nflags=+loop\ncmp=+chroma\npartitions=-parti8x8+parti4x4+partp8x8+partp4x4-partb8x8\nme_method=hex\nsubq=5\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\ndirectpred=1\nflags2=+fastpskip+mbtree\ncqp=0\nwpredp=2\n"},
    {"libx264-lossless_slow",
     "coder=1\nflags=+loop\ncmp=+chroma\npartitions=+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8\nme_method=umh\nsubq=6\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nrefs=2\ndirectpred=1\nflags2=+dct8x8+fastpskip+mbtree\ncqp=0\nwpredp=2\n"},
    {"libx264-lossless_slower",
     "coder=1\nflags=+loop\ncmp=+chroma\npartitions=+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8\nme_method=umh\nsubq=8\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nrefs=4\ndirectpred=1\nflags2=+mixed_refs+dct8x8+fastpskip+mbtree\ncqp=0\nwpredp=2\n"},
    {"libx264-lossless_ultrafast",
     "coder=0\nflags=+loop\ncmp=+chroma\npartitions=-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8\nme_method=dia\nsubq=0\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\ndirectpred=1\nflags2=+fastpskip+mbtree\ncqp=0\n"},
    {"libx264-main",
     "flags2=-dct8x8+mbtree\n"},
    {"libx264-max",
     "coder=1\nflags=+loop\ncmp=+chroma\npartitions=+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8\nme_method=tesa\nsubq=10\nme_range=24\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=2\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=16\ndirectpred=3\ntrellis=2\nflags2=+wpred+mixed_refs+dct8x8-fastpskip+mbtree\nwpredp=2\n"},
    {"libx264-normal",
     "coder=1\nflags=+loop\ncmp=+chroma\npartitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=hex\nsubq=6\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=2\ndirectpred=3\ntrellis=0\nflags2=+wpred+dct8x8+fastpskip+mbtree\nwpredp=2\n"},
    {"libx264-slowfirstpass",
     "coder=1\nflags=+loop\ncmp=+chroma\npartitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=hex\nsubq=6\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=2\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=1\ndirectpred=3\ntrellis=0\nflags2=+wpred+dct8x8+fastpskip+mbtree\nwpredp=2\n"},
  };
  return presets;
}

// Linear search that ignores case and returns the first match, or nullptr when there is none. The
// pointer refers to the static table, so the caller must not free it.
const TOptionsPreset* FindBuiltInPreset(const std::string& name) {
  for (const TOptionsPreset& preset : BuiltInPresets())
    if (SameTextIgnoringCase(preset.Name, name)) return &preset;
  return nullptr;
}

namespace {
// Returns false, leaving text untouched, when the file is missing or cannot be opened. An empty
// file counts as success and gives an empty text, which then sets no options.
bool ReadWholeFile(const std::string& fileName, std::string& text) {
  if (!FileExistsW(fileName)) return false;
  // Binary mode hands over the bytes unchanged, so line ends are left to the splitting and
  // trimming in ApplyPreset.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}
}  // namespace

// Throws FFmpegException when no source has the preset or a line is refused. Lines take effect one
// at a time, so the options before a bad line have already been set when the exception leaves.
void TFFmpegOptions::ApplyPreset(const std::string& kind, const std::string& name) {
  std::string displayName = name;
  const TOptionsPreset* preset = nullptr;
  if (kind != "fpre") {
    preset = FindBuiltInPreset(name);
    // The last branch yields a temporary, so the whole expression is a temporary string too;
    // binding it to a const reference keeps it alive to the end of this block. An unknown kind
    // gives an empty codec, which skips the second lookup.
    const std::string& codec = kind == "vpre"   ? Options.VideoCodecName
                               : kind == "apre" ? Options.AudioCodecName
                               : kind == "spre" ? Options.SubtitleCodecName
                                                : std::string();
    // The full name wins over the short one. With kind "vpre", video codec "libx264" and name
    // "hq", the first lookup fails and the second finds "libx264-hq".
    if (!preset && !codec.empty()) {
      displayName = codec + "-" + name;
      preset = FindBuiltInPreset(displayName);
    }
  }
  std::string text;
  if (preset) {
    text = preset->Text;
  } else {
    // The file is tried under the name as given, not the one with the codec in front, and the
    // error quotes that same name.
    if (!ReadWholeFile(name, text)) throw FFmpegException(FormatText("Preset \"%s\" not found", name.c_str()));
    // Undoes the codec prefix a failed second lookup may have left, so later messages name the
    // file that was really read.
    displayName = name;
  }

  for (const std::string& rawLine : SplitOptionLines(TrimText(text), false)) {
    const std::string line = TrimText(rawLine);
    // Blank lines are skipped; any other line must be a complete key=value pair.
    if (line.empty()) continue;
    // Only the first '=' separates, so a value may contain more of them.
    // "flags2=-wpred-dct8x8+mbtree" gives the key "flags2" and the value "-wpred-dct8x8+mbtree".
    const std::size_t eq = line.find('=');
    const std::string key = eq == std::string::npos ? line : line.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    // Catches a line without '=' (its value stays empty) as well as "=5" and "g=".
    if (key.empty() || value.empty())
      throw FFmpegException(FormatText("%s: Invalid syntax: \"%s\"", displayName.c_str(), line.c_str()));
    // Lower case serves only to recognise the three codec keys; other keys go to SetGenericOption
    // as written. A codec set here cannot change which preset is used, since the text was chosen
    // before the loop.
    const std::string lowerKey = LowerCaseText(key);
    if (lowerKey == "acodec")
      SetCodecName(AVMEDIA_TYPE_AUDIO, value);
    else if (lowerKey == "vcodec")
      SetCodecName(AVMEDIA_TYPE_VIDEO, value);
    else if (lowerKey == "scodec")
      SetCodecName(AVMEDIA_TYPE_SUBTITLE, value);
    else if (!SetGenericOption(key, value))
      throw FFmpegException(FormatText("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                                       displayName.c_str(), line.c_str(), key.c_str(), value.c_str()));
  }
}
