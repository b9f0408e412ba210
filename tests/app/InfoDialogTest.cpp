// The media information dialog of the real main window: the fields of the current file from the probe, a
// file without picture, "Open", the entries that open it, and a file the probe cannot open.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

#include <QFileInfo>

#include "AppTestSupport.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "common/TestSupport.h"
#include "dialogs/InfoDialog.h"
#include "ffbind/MyUtils.h"
#include "model/MediaInformation.h"
#include "model/TextValues.h"
#include "probe/AVProbe.h"

namespace {
namespace fs = std::filesystem;

// The dialog belongs to the main window and is the same object each time, so the tests can also
// ask it for its state when it is not showing.
class Information : public TWindowTest {
protected:
  TForm_info& Dialog() { return *Form().Form_info; }
  // A missing field is recorded as a failure and read as empty text, so the remaining fields are
  // still checked. ASSERT_NE cannot be used here, because it needs a function that returns void.
  QString Field(const char* name) {
    const auto* field = Dialog().findChild<QLineEdit*>(name);
    EXPECT_NE(field, nullptr) << name;
    return field ? field->text() : QString();
  }
  // Opens the dialog through an entry and reads its fields; inside may act before it is closed with OK.
  std::map<std::string, QString> Show(QAction* entry, const std::function<void()>& inside = {}) {
    std::map<std::string, QString> fields;
    // The script has to be in place before the entry is triggered, since it acts while the dialog
    // is up. It fills the map by reference, so the map stays empty if the dialog does not appear.
    TDialogScript script(&Dialog(), {[&] {
      for (const char* name : {"Edit1", "Edit2", "Edit3", "edit4", "edit5", "edit6", "edit7", "edit8", "edit9",
                               "edit10", "edit11", "edit12", "edit13"})
        fields[name] = Field(name);
      // Calling an empty std::function throws, and the default argument is empty.
      if (inside) inside();
      Dialog().OKButton->click();
    }});
    entry->trigger();
    Settle();
    EXPECT_EQ(script.Done(), 1) << "the dialog was not shown";
    return fields;
  }
};

TEST_F(Information, ShowsTheDetailsOfTheCurrentFile) {
  // The second of two files is selected, so a dialog that simply took the first one would fail.
  Add({"mpeg4_mp3.avi", "h264_aac.mp4"});
  SelectTasks({1});
  const QString file = Fixture("h264_aac.mp4");
  // Catches requests to open "file" addresses, so that "Open" is recorded here and does not bring
  // up the desktop's file manager.
  TUrlRecorder recorder({"file"});
  const auto f = Show(Form().findChild<QAction*>("Information1"), [&] {
    EXPECT_EQ(Dialog().windowTitle(), "Information");
    for (const QLineEdit* field : Dialog().findChildren<QLineEdit*>()) EXPECT_TRUE(field->isReadOnly());
    Dialog().findChild<QPushButton*>("bsSkinButton1")->click();  // "Open"
  });
  EXPECT_EQ(f.at("Edit1"), "h264_aac.mp4");
  EXPECT_EQ(f.at("Edit2"), "00:00:02.000");
  EXPECT_TRUE(std::regex_match(f.at("Edit3").toStdString(), std::regex(R"(\d+ kbps)"))) << f.at("Edit3").toStdString();
  EXPECT_EQ(f.at("edit4"), QFileInfo(file).absolutePath() + "/");
  // The dialog and the task list may write the size in different case, so the field is raised to
  // upper case before the comparison.
  EXPECT_EQ(f.at("edit5").toUpper().toStdString(), Task(1)->Data.SizeText);
  TFileTime made;
  // The creation time depends on when the test file was put on this machine, so the expected text
  // is made from the file itself and not written down as a constant.
  ASSERT_TRUE(FileCreationTime(file.toStdString(), made));
  EXPECT_EQ(f.at("edit6").toStdString(), CreationTimeText(made.Seconds));
  EXPECT_TRUE(f.at("edit7").startsWith("h264 (High)")) << f.at("edit7").toStdString();
  // Only the codec's name and profile belong here; what may follow after a comma in a longer
  // description has to be cut off.
  EXPECT_FALSE(f.at("edit7").contains(','));
  EXPECT_EQ(f.at("edit8"), "320 X 240 pixels");
  EXPECT_EQ(f.at("edit9"), "25 fps");
  EXPECT_TRUE(f.at("edit10").startsWith("aac")) << f.at("edit10").toStdString();
  // The sound's rate may have decimals, unlike the rate of the whole file in Edit3, which is a
  // whole number.
  EXPECT_TRUE(std::regex_match(f.at("edit11").toStdString(), std::regex(R"(\d+(\.\d+)? kbps)")))
      << f.at("edit11").toStdString();
  EXPECT_EQ(f.at("edit12"), "44100 Hz");
  EXPECT_EQ(f.at("edit13"), "2");
  ASSERT_EQ(recorder.Urls.size(), 1);
  // "Open" leads to the folder that holds the file, not to the file itself.
  EXPECT_EQ(recorder.Urls[0], QUrl::fromLocalFile(QFileInfo(file).absolutePath() + "/"));
  // The probe is left closed for the next one.
  EXPECT_EQ(Form().FileProbe->StreamCount(), -1);
}

TEST_F(Information, ASoundFileFromThePopUpMenu) {
  Add({"audio.mp3"});
  // The list's pop-up menu offers it on a node.
  const QRect row = Form().TaskTree->visualRect(Form().TreeModel->IndexOf(Task(0)));
  // The handler is called directly with a point in the middle of the task's row, in place of a
  // real right click. The row's rectangle therefore has to be taken first.
  Form().Tree1GetPopupMenu(row.center());
  QAction* entry = Form().TreePopupMenu->findChild<QAction*>("Information2");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), "Information");
  EXPECT_TRUE(entry->isEnabled());
  // The menu is closed before its entry is triggered, so that it is not still open while the
  // dialog is up.
  Form().TreePopupMenu->hide();
  const auto f = Show(entry);
  EXPECT_EQ(f.at("Edit1"), "audio.mp3");
  // Without a picture stream the three picture fields stay empty instead of showing zeros.
  EXPECT_EQ(f.at("edit7"), "");
  EXPECT_EQ(f.at("edit8"), "");
  EXPECT_EQ(f.at("edit9"), "");
  EXPECT_EQ(f.at("edit10"), "mp3");
  EXPECT_EQ(f.at("edit11"), "128 kbps");
  EXPECT_EQ(f.at("edit12"), "44100 Hz");
  EXPECT_EQ(f.at("edit13"), "2");
}

// What ffprobe says of a file: one set of keys and values for the container ("FORMAT") and one for each stream
// ("STREAM"), in order; the values of a stream's side data count as the stream's.
using TValues = std::map<std::string, std::string>;
std::vector<std::pair<std::string, TValues>> Ffprobe(const std::string& file) {
  // The path is quoted because the command goes through a shell, where spaces or brackets in a
  // name would otherwise be taken apart.
  const std::string out = RunCommand(
      "ffprobe -v error -show_entries format=duration,bit_rate:stream=codec_type,width,height,r_frame_rate,bit_rate,"
      "sample_rate,channels:stream_disposition=attached_pic:stream_side_data=rotation -of default " +
      ShellQuote(file));
  std::vector<std::pair<std::string, TValues>> sections;
  std::istringstream lines(out);
  // An opening tag starts a new section, and "width=320" becomes a key and a value in the latest
  // one. Closing and side-data tags match neither form and are skipped, which is why a rotation
  // lands in its stream. If a key comes twice, emplace keeps the first value.
  for (std::string line; std::getline(lines, line);) {
    if (line == "[STREAM]" || line == "[FORMAT]")
      sections.emplace_back(line.substr(1, line.size() - 2), TValues{});
    else if (const std::size_t equals = line.find('='); equals != std::string::npos && !sections.empty())
      sections.back().second.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return sections;
}

// A missing key reads as empty text, which atoi turns into 0 and sscanf refuses. std::stoll would
// throw on it, so the values passed there must be present in ffprobe's output.
std::string Value(const TValues& values, const std::string& key) {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

// The first section of a kind: "FORMAT", or the first stream of codec_type "audio" or "video".
TValues Section(const std::vector<std::pair<std::string, TValues>>& sections, const std::string& kind) {
  // The conditional binds more loosely than &&, so the codec type is only looked at for streams.
  for (const auto& [name, values] : sections)
    if (kind == "FORMAT" ? name == kind : name == "STREAM" && Value(values, "codec_type") == kind) return values;
  // An empty map tells the caller that the file has no such stream.
  return {};
}

// A bit rate of bit/s in kbit/s, as few decimals as it takes ("125.744", "0.128", "320").
std::string KilobitText(long long bitsPerSecond) {
  std::string text = std::to_string(bitsPerSecond / 1000);
  // Adding 1000 and dropping the first digit keeps the leading zeros: for 64050 the rest is 50,
  // then 1050, then "050", and the result is 64.05 instead of 64.5.
  std::string fraction = std::to_string(1000 + bitsPerSecond % 1000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return LocalizeDecimal(fraction.empty() ? text : text + "." + fraction);
}

// The fields of the information window as ffprobe's values give them.
std::map<std::string, std::string> ExpectedFields(const std::string& file) {
  // A field that does not apply is left out of the map, and the test takes a missing entry to mean
  // an empty field in the window.
  std::map<std::string, std::string> fields;
  const auto probed = Ffprobe(file);
  const TValues format = Section(probed, "FORMAT");
  const std::string seconds = Value(format, "duration");
  if (seconds == "N/A") {
    fields["Edit2"] = "N/A";
  } else {
    // "5.239563": whole microseconds, so the text is read exactly.
    const std::size_t point = seconds.find('.');
    // Padding and cutting give exactly six digits, so "5.2" counts as 200000 microseconds. The
    // example above comes to 5 x 1000000 + 239563 = 5239563, with no floating point involved.
    const std::string micro = (seconds.substr(point + 1) + "000000").substr(0, 6);
    fields["Edit2"] = FormatDuration(std::stoll(seconds.substr(0, point)) * 1000000 + std::stoll(micro));
  }
  const std::string rate = Value(format, "bit_rate");
  // The division drops the remainder, so 128999 bit/s shows as 128 kbps. An unknown rate still
  // gets the unit: "N/A kbps".
  fields["Edit3"] = (rate == "N/A" ? rate : std::to_string(std::stoll(rate) / 1000)) + " kbps";

  const TValues video = Section(probed, "video");
  const int width = std::atoi(Value(video, "width").c_str()), height = std::atoi(Value(video, "height").c_str());
  // A turn of 90, -90 or 270 degrees leaves 90 after abs and % 180, and width and height change
  // places. At 180 degrees the remainder is 0 and they stay as stored.
  const bool sideways = std::abs(std::atoi(Value(video, "rotation").c_str())) % 180 == 90;
  if (width > 0 && height > 0)
    fields["edit8"] = std::to_string(sideways ? height : width) + " X " + std::to_string(sideways ? width : height) +
                      " pixels";
  int num = 0, den = 0;
  // A cover picture counts as a video stream: its size is shown above, but it has no frame rate.
  // The tests of num and den also keep out a rate of "0/0" before the division.
  if (Value(video, "DISPOSITION:attached_pic") != "1" &&
      std::sscanf(Value(video, "r_frame_rate").c_str(), "%d/%d", &num, &den) == 2 && num > 0 && den > 0) {
    char text[32];
    // 60000/1001 becomes "59.94". For 30/1 the text is "30.00"; the loop below takes zeros only as
    // far as the point, leaving "30.", and the point then goes separately, so the zero of 30
    // survives.
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(num) / den);
    std::string fps = text;
    while (fps.back() == '0') fps.pop_back();
    if (fps.back() == '.') fps.pop_back();
    fields["edit9"] = LocalizeDecimal(fps) + " fps";
  }

  const TValues audio = Section(probed, "audio");
  if (!audio.empty()) {
    const std::string bitRate = Value(audio, "bit_rate");
    fields["edit11"] = (bitRate == "N/A" ? bitRate : KilobitText(std::stoll(bitRate))) + " kbps";
    fields["edit12"] = Value(audio, "sample_rate") + " Hz";
    fields["edit13"] = Value(audio, "channels");
  }
  return fields;
}

TEST_F(Information, TheNumbersOfRealWorldFilesAreFfprobes) {
  SKIP_WITHOUT_MEDIA();
  // Sound without a known bit rate (Opus, FLAC, Monkey's Audio, Musepack, WavPack, Vorbis and AAC in Matroska),
  // covers, pictures stored turned, rates such as 59.94, and files without sound or without a picture.
  for (const char* name :
       {"audio_opus_ogg_48k_stereo.opus", "audio_flac_picard-tags_2covers.flac", "audio_mka_aac_44k_stereo_tagged.mka",
        "audio_ape_monkeys-audio_44k_stereo.ape", "audio_mpc_musepack-sv8_44k_stereo.mpc",
        "audio_wv_wavpack_apev2-tags_2attachments.wv", "audio_aac_he-aacv2_adts.aac", "audio_ac3_5.1_48k.ac3",
        "audio_aiff_pcm16be_id3_cover.aiff", "audio_amr-nb_8k_mono.amr", "audio_m4a_aac_iphone-voice-memo.m4a",
        "audio_mp3_id3v2-musicbrainz-tags_cover_48k.mp3", "audio_wav_float32_5.1_extensible.wav",
        "audio_wma_wmav2_44k_stereo_tagged.wma", "3gp_h263_amr-nb_176x144_phone.3gp",
        "asf_msmpeg4v3_wmav2_160x120.asf", "avi_xvid-asp_mp3_320x240_mencoder.avi", "flv_h264_aac_1080x720.flv",
        "flv_vp6f_mp3_352x288.flv", "mkv_h264_2xaac_8xsrt-subs_commentary.mkv",
        "mkv_h264_vorbis_chapters_attachment_2006.mkv", "mkv_hevc-main10_176x144_tiny.mkv",
        "mov_ipad2_h264_aac_568x320_rotate180_tags.mov", "mov_iphone14pro_hevc-main10-hlg_aac_rotate90_gps.mov",
        "mov_mjpeg_pcm-u8_640x480_camera.mov", "mp4_android-phone_h264_4k60_vfr_rotate90_aac.mp4",
        "mp4_mpeg4-asp_aac_190x240_quicktime.mp4", "mts_avchd_h264_1080i-tff_ac3.mts", "mxf_mpeg2_720x576_pal.mxf",
        "ogv_theora_vorbis_640x480.ogv", "rm_realvideo1_ac3-dnet_352x288.rm", "vob_mpeg2_mp2_dvd-navpacks_640x426.vob",
        "webm_vp8_1080p60_vorbis-5.1.webm", "webm_vp9_odd-size_161x121.webm", "webm_vp9_opus_webvtt-subs_320x180.webm",
        "wmv_wmv3_wmav2_320x240_95s.wmv"}) {
    SCOPED_TRACE(name);
    const std::string file = MediaPath(name);
    // Emptying the list first makes the new file its only task. The entry then shows it without a
    // call to SelectTasks, so this test relies on an added file being selected.
    Form().Clear1Click();
    ASSERT_EQ(Form().AddFiles({QString::fromStdString(file)}), 1);
    Settle();
    const auto shown = Show(Form().findChild<QAction*>("Information1"));
    // Show has already recorded the failure. Going on would make at() throw and end the test
    // before the remaining files were looked at.
    if (shown.empty()) continue;
    const auto expected = ExpectedFields(file);
    // Only the fields that follow from ffprobe's numbers are compared; name, folder, size,
    // creation time and codec texts are left to the other tests.
    for (const char* field : {"Edit2", "Edit3", "edit8", "edit9", "edit11", "edit12", "edit13"}) {
      const auto want = expected.find(field);
      EXPECT_EQ(shown.at(field).toStdString(), want == expected.end() ? "" : want->second) << field;
    }
  }
}

TEST_F(Information, NothingShowsWithoutASelectionOrForAFileTheProbeCannotOpen) {
  QAction* entry = Form().findChild<QAction*>("Information1");
  EXPECT_FALSE(entry->isEnabled());
  // The file is overwritten further down, so the test works on its own copy and leaves the shared
  // one as it is.
  const std::string copy = TempDir("info") + "/clip.mp4";
  fs::copy_file(FixturePath("h264_aac.mp4"), copy);
  ASSERT_EQ(Form().AddFiles({QString::fromStdString(copy)}), 1);
  Settle();
  EXPECT_TRUE(entry->isEnabled());
  // The file must still be a video when it is added, or it would not get into the list. Spoiling
  // it afterwards makes the probe fail only when the information is asked for.
  WriteTextFile(copy, "no longer a video");

  TDialogScript script(&Dialog(), {});  // fails the test if the dialog shows
  entry->trigger();
  Settle();
  EXPECT_EQ(script.Done(), 0);
  EXPECT_FALSE(Dialog().isVisible());
  // The reason for the failure stays readable in the dialog even though it was not shown, and the
  // failed attempt must leave the probe closed as well.
  EXPECT_FALSE(Dialog().LastError().isEmpty());
  EXPECT_EQ(Form().FileProbe->StreamCount(), -1);

  // The task is still in the list, so it is the missing selection alone that disables the entry
  // here.
  SelectTasks({});
  EXPECT_FALSE(entry->isEnabled());
}

}  // namespace
