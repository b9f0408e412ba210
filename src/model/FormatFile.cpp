// Reading format.dat. The file is read line by line and each line is taken by its position in an entry,
// not by its element name, so the layout is binding:
//   first line                          not read
//   per entry:
//     <... Number="" Extension="" SubType="" IconName="" categoryid="">   five quoted attributes
//     Name, (not read), Description, SizeList, FrameRateList, VideoBitrateList, AudioBitrateList,
//     SampleRateList, ChannelList                                         one value line each
//     optional <AudioEnclist>, optional <VideoEnclist>
//     (not read), Width, (not read), Height
//     Video_Bitrate, Frame_Rate (x 1000), Sample_Rate, Audio_Bitrate, Channels, Interpolation,
//     ResizeStyle, Zoom
//     optional <AudioEncoder>, <VideoEncoder>, <Norm>, <Formate>
//     two lines not read
//   a line containing </Product> ends the catalogue.
#include <string_view>

#include "model/IniFile.h"
#include "model/ProfileCatalogue.h"
#include "model/TextValues.h"

namespace {
// Splits the text into lines once, then walks them with the cursor Pos. The reading helpers take a
// line and move Pos past it, so the order of calls in ReadEntry is the file layout itself. Adding,
// dropping or moving one call shifts the lines that follow.
class TFormatReader {
public:
  explicit TFormatReader(const std::string& text) {
    std::string_view rest(text);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      Lines.emplace_back(line);
      // The last line may lack its newline. When it has one, rest is empty after the cut and no
      // extra line is stored: "a\nb\n" and "a\nb" both give two lines.
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }

  std::vector<TFormat> ReadAll() {
    if (Lines.empty()) throw TCatalogueError(1, "the file is empty");
    std::vector<TFormat> entries;
    Pos = 1;
    while (true) {
      if (Pos >= Lines.size())
        throw TCatalogueError(static_cast<int>(Pos) + 1, "the closing </Product> line is missing");
      // Looked for only between entries. Inside an entry the lines are taken by count, so the
      // closing line has to come directly after a complete entry.
      if (Lines[Pos].find("</Product>") != std::string::npos) break;
      entries.push_back(ReadEntry());
    }
    if (entries.empty()) throw TCatalogueError(static_cast<int>(Pos) + 1, "the catalogue holds no profile");
    return entries;
  }

private:
  TFormat ReadEntry() {
    TFormat f;
    // Cleared first, so that a bad attribute line is not reported under the name of the profile
    // before it.
    Entry.clear();
    ReadAttributes(f);
    f.Name = Value("Name");
    Entry = f.Name;
    Skip("a line before Description");
    f.Description = Value("Description");
    f.SizeList = Value("SizeList");
    f.FrameRateList = Value("FrameRateList");
    f.VideoBitrateList = Value("VideoBitrateList");
    f.AudioBitrateList = Value("AudioBitrateList");
    f.SampleRateList = Value("SampleRateList");
    f.ChannelList = Value("ChannelList");
    // An absent optional element leaves Pos where it is, and the next call then sees the same
    // line.
    OptionalText("AudioEnclist", f.AudioEnclist);
    OptionalText("VideoEnclist", f.VideoEnclist);
    Skip("a line before Width");
    f.Width = static_cast<int>(Number("Width"));
    Skip("a line before Height");
    f.Height = static_cast<int>(Number("Height"));
    f.Video_Bitrate = Number("Video_Bitrate");
    // The file holds thousandths: 29970 becomes 29.97.
    f.Frame_Rate = static_cast<double>(Number("Frame_Rate")) / 1000.0;
    f.Sample_Rate = Number("Sample_Rate");
    f.Audio_Bitrate = Number("Audio_Bitrate");
    f.Channels = static_cast<int>(Number("Channels"));
    f.Interpolation = static_cast<int>(Number("Interpolation"));
    f.ResizeStyle = static_cast<int>(Number("ResizeStyle"));
    f.Zoom = static_cast<int>(Number("Zoom"));
    // These four are recognised only in this order. With <Norm> ahead of <AudioEncoder>, the two
    // skips below would use up the <AudioEncoder> line and one closing line, and the next entry
    // would start on the other closing line.
    OptionalText("AudioEncoder", f.AudioEncoder);
    OptionalText("VideoEncoder", f.VideoEncoder);
    OptionalNumber("Norm", f.Norm);
    OptionalNumber("Formate", f.Formate);
    Skip("the first closing line of the entry");
    Skip("the second closing line of the entry");
    return f;
  }

  // index counts from 0 as Pos does, while the message counts lines from 1. The profile is named
  // once its Name line has been read.
  [[noreturn]] void Fail(std::size_t index, const std::string& message) const {
    std::string where = Entry.empty() ? std::string() : " (profile \"" + Entry + "\")";
    throw TCatalogueError(static_cast<int>(index) + 1, message + where);
  }

  const std::string& Need(const char* what) {
    if (Pos >= Lines.size()) Fail(Pos, std::string("the file ends where ") + what + " was expected");
    return Lines[Pos];
  }

  void Skip(const char* what) {
    Need(what);
    ++Pos;
  }

  // Takes the text between successive pairs of quotes and ignores the attribute names, so their
  // order decides which field gets what. An empty pair of quotes counts as a value.
  void ReadAttributes(TFormat& f) {
    const std::string& line = Need("a profile");
    std::vector<std::string> values;
    std::size_t at = 0;
    while (values.size() < 5) {
      const std::size_t open = line.find('"', at);
      // A missing opening quote is passed on as npos, so the one test below covers both quotes.
      const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
      if (close == std::string::npos)
        Fail(Pos, "a profile must start with a line of five quoted attributes (Number, Extension, SubType, "
                  "IconName, categoryid)");
      values.push_back(line.substr(open + 1, close - open - 1));
      at = close + 1;
    }
    if (!ParseInteger(values[0], f.Number)) Fail(Pos, "the Number attribute \"" + values[0] + "\" is not a number");
    f.Extension = values[1];
    f.SubType = values[2];
    f.IconName = values[3];
    if (!ParseInteger(values[4], f.categoryid))
      Fail(Pos, "the categoryid attribute \"" + values[4] + "\" is not a number");
    // Moved on only after both numbers have parsed, so that Fail reports this line and not the
    // next.
    ++Pos;
  }

  // The text between the first ">" and the next "<" of the line.
  std::string ValueOf(const std::string& line, const char* what) const {
    // For "<Width>320</Width>" open is 6 and close is 10, which gives the three characters "320".
    // A line that ends at its first ">" gives an empty text.
    const std::size_t open = line.find('>');
    if (open == std::string::npos) Fail(Pos, std::string("expected the ") + what + " line, found \"" + line + "\"");
    const std::size_t close = line.find('<', open + 1);
    return line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  }

  std::string Value(const char* what) {
    std::string v = ValueOf(Need(what), what);
    ++Pos;
    return v;
  }

  std::int64_t Number(const char* what) {
    const std::string v = ValueOf(Need(what), what);
    std::int64_t n = 0;
    if (!ParseInteger(v, n)) Fail(Pos, std::string(what) + " \"" + v + "\" is not a number");
    ++Pos;
    return n;
  }

  // False past the last line, which leaves the error to the next required line.
  bool Has(const std::string& piece) const {
    return Pos < Lines.size() && Lines[Pos].find(piece) != std::string::npos;
  }

  // "<X>" supplies the text, "<X/>" empties the field and uses up its line, and anything else
  // leaves both field and cursor alone.
  void OptionalText(const std::string& element, std::string& field) {
    if (Has("<" + element + ">")) {
      field = Value(element.c_str());
    } else if (Has("<" + element + "/>")) {
      field.clear();
      ++Pos;
    }
  }

  void OptionalNumber(const std::string& element, int& field) {
    if (!Has("<" + element + ">")) return;
    field = static_cast<int>(Number(element.c_str()));
  }

  std::vector<std::string> Lines;
  std::size_t Pos = 0;
  std::string Entry;  // name of the entry being read, for the messages
};
}  // namespace

TCatalogueError::TCatalogueError(int line, const std::string& message)
    : std::runtime_error(line > 0 ? "format.dat, line " + std::to_string(line) + ": " + message
                                  : "format.dat: " + message),
      Line(line) {}

// Exchanges neighbours until a pass changes nothing: 3, 1, 2 becomes 1, 2, 3 in the first pass and
// the second confirms it. The strict comparison keeps profiles of equal categoryid in file order.
void SortByCategory(std::vector<TFormat>& profiles) {
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (std::size_t i = 0; i + 1 < profiles.size(); ++i) {
      if (profiles[i + 1].categoryid < profiles[i].categoryid) {
        std::swap(profiles[i], profiles[i + 1]);
        exchanged = true;
      }
    }
  }
}

void TProfileCatalogue::ParseBuiltIn(const std::string& text) {
  TFormatReader reader(text);
  // Parsed into a local list, so a TCatalogueError thrown here leaves the catalogue as it was.
  std::vector<TFormat> entries = reader.ReadAll();
  SortByCategory(entries);
  Profiles = std::move(entries);
  BuiltInCount = static_cast<int>(Profiles.size());
  UserSlots.fill(-1);
}

void TProfileCatalogue::LoadBuiltIn(const std::string& formatDatFile) {
  std::string text;
  if (!ReadWholeFile(formatDatFile, text)) throw TCatalogueError(0, "cannot read " + formatDatFile);
  ParseBuiltIn(text);
}
