// brenlow-cli play FILE: the preview player on the command line. Plays a file with its sound (no picture window)
// and prints the position once a second; Ctrl+C stops it cleanly.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CliProgress.h"
#include "ffbind/FFLoader.h"
#include "ffbind/SoundSystem.h"
#include "model/TextValues.h"
#include "player/Player.h"

namespace {
// Reads the options of one playback, opens the file in a TFFPlayer and polls until something ends
// it. RunPlay checks the arguments, loads the libraries, sets up the player, its handlers and
// Ctrl+C, and then opens the file. The handlers merely write ended, position and fileDuration; the
// polling loop reads them, prints through TimeLine and decides when to stop. The registration
// object at the end hands RunPlay to the command list before main looks commands up.
const char* const kUsage =
    "Usage: brenlow-cli play [options] FILE\n"
    "\n"
    "Plays FILE with its sound through the preview player (pictures are decoded and timed, but no window is\n"
    "shown) and prints the position once a second as \"position / duration\". Playing ends at the end of the\n"
    "file, after --duration seconds, or with Ctrl+C; the last line is the position where it stopped.\n"
    "\n"
    "  --start T          start at T: seconds (12.5) or H:M:S (0:1:30.5); like the preview's slider, playing\n"
    "                     starts at the key picture at or before T\n"
    "  --duration S       play S seconds (12.5 allowed)\n"
    "  --volume N         volume 0 to 128 (default 128, the sound as it is)\n"
    "  --mute             play silence (the position still advances)\n"
    "  --audio-driver D   the sound driver: default (SDL's choice; SDL_AUDIODRIVER in the environment wins),\n"
    "                     pulseaudio, pipewire, alsa, dummy (no sound) or disk (writes the samples to the file\n"
    "                     named by SDL_DISKAUDIOFILE)\n"
    "  --loglevel LEVEL   print the player's log from LEVEL on (quiet, panic, fatal, error, warning, info,\n"
    "                     verbose, debug)\n"
    "\n"
    "Exit status: 0 played, 1 the file could not be played, 2 wrong arguments.\n"
    "\n"
    "Examples:\n"
    "  brenlow-cli play movie.mp4\n"
    "  brenlow-cli play --start 0:1:30 --duration 10 --volume 64 movie.mkv\n";

// Returns 2, the exit status for wrong arguments, so a caller can print the reason and leave in
// one statement.
int Usage(const std::string& error) {
  std::fprintf(stderr, "brenlow-cli play: %s (see brenlow-cli play --help)\n", error.c_str());
  return 2;
}

// Seconds as a decimal number; false for anything else.
bool ParseSeconds(const std::string& text, double& seconds) {
  // strtod turns an empty text into 0 with end on the closing zero byte, which the test below
  // would take as a valid 0.
  if (text.empty()) return false;
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  // The whole text must be used up: "12.5s" stops at the s and fails. The range also refuses
  // "nan", for which both comparisons are false, and "inf".
  return end && *end == '\0' && seconds >= 0 && seconds < 1e9;
}

// A colon selects the clock form, so 0:1:30.5 goes to ParseClipTime and 12.5 to ParseSeconds; both
// end as microseconds.
bool ParseStart(const std::string& text, std::int64_t& microseconds) {
  if (text.find(':') != std::string::npos) return ParseClipTime(text, microseconds) && microseconds >= 0;
  double seconds = 0;
  if (!ParseSeconds(text, seconds)) return false;
  // Adding 0.5 before the cut rounds to the nearest microsecond; 12.5 becomes 12500000.
  microseconds = static_cast<std::int64_t>(seconds * 1000000.0 + 0.5);
  return true;
}

bool ParseDriver(const std::string& text, TAudioDriver& driver) {
  for (TAudioDriver d : {adDefault, adPulseAudio, adPipeWire, adALSA, adDummy, adDisk}) {
    // adDefault has a word of its own, the other drivers go by AudioDriverName. The comparison is
    // exact, and driver keeps its value when nothing matches.
    if (text == (d == adDefault ? "default" : AudioDriverName(d))) {
      driver = d;
      return true;
    }
  }
  return false;
}

std::string TimeLine(std::int64_t position, std::int64_t duration) {
  // A negative position prints as zero, and a negative duration, as before the file has reported
  // one, as N/A.
  return FormatDuration(position < 0 ? 0 : position) + " / " + (duration >= 0 ? FormatDuration(duration) : "N/A");
}

int RunPlay(const std::vector<std::string>& args) {
  std::string file, logLevel;
  std::int64_t start = 0;
  // -1 means no limit; the loop below tests for a value above 0.
  double duration = -1;
  int volume = 128;
  bool mute = false;
  TAudioDriver driver = adDefault;
  bool optionsDone = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takesValue = a == "--start" || a == "--duration" || a == "--volume" || a == "--audio-driver" ||
                            a == "--loglevel" || a == "-v";
    // Checked once for the options that read args[++i] below, so none of them runs past the end; a
    // new option with a value must join takesValue.
    if (!optionsDone && takesValue && i + 1 >= args.size()) return Usage(a + " needs a value");
    if (!optionsDone && a == "--") {
      optionsDone = true;
    } else if (!optionsDone && a == "--start") {
      // The reference a stays on the option while ++i moves to its value, so args[i] in the
      // message is the refused value.
      if (!ParseStart(args[++i], start)) return Usage("--start takes seconds or H:M:S, not '" + args[i] + "'");
    } else if (!optionsDone && a == "--duration") {
      if (!ParseSeconds(args[++i], duration) || duration <= 0)
        return Usage("--duration takes a number of seconds above 0, not '" + args[i] + "'");
    } else if (!optionsDone && a == "--volume") {
      char* end = nullptr;
      const long value = std::strtol(args[++i].c_str(), &end, 10);
      // An empty value is tested by itself, since strtol reads it as 0 with nothing left over.
      if (args[i].empty() || *end || value < 0 || value > 128)
        return Usage("--volume takes a number from 0 to 128, not '" + args[i] + "'");
      volume = static_cast<int>(value);
    } else if (!optionsDone && a == "--mute") {
      mute = true;
    } else if (!optionsDone && a == "--audio-driver") {
      if (!ParseDriver(args[++i], driver)) return Usage("unknown sound driver '" + args[i] + "'");
    } else if (!optionsDone && (a == "--loglevel" || a == "-v")) {
      logLevel = args[++i];
    } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
      // A lone "-" is too short to be an option and counts as the file name, as does an argument
      // after "--".
      return Usage("unknown option '" + a + "'");
    } else if (file.empty()) {
      file = a;
    } else {
      return Usage("one file at a time");
    }
  }
  if (file.empty()) return Usage("no file given");
  if (!CliLoadLibraries()) return 1;
  std::string error;
  if (!LoadLibrariesFor(PlayerLibraries, "", error)) {
    std::fprintf(stderr, "Can not find required files, please reinstall!\n%s\n", error.c_str());
    return 1;
  }
  if (!logLevel.empty() && !CliSetLogLevel(logLevel)) return 2;

  TFFPlayer player;
  player.SetAudioVolume(volume);
  player.SetMute(mute);
  player.SetAudioDriver(driver);
  std::atomic<bool> ended{false};
  std::int64_t fileDuration = -1;
  // The handlers refer to locals of this function, so they must not be called after it returns.
  player.OnFileOpen = [&fileDuration](TCustomPlayer*, std::int64_t length, int, int, int&, int&) {
    fileDuration = length;
  };
  player.OnState = [&ended](TCustomPlayer*, TPlayState state) {
    if (state == psEnd || state == psStop) ended = true;
  };
  // The reported position: it stops at the duration at the end of the file.
  std::atomic<std::int64_t> position{0};
  player.OnPosition = [&position](TCustomPlayer*, std::int64_t pts) { position = pts; };
  CatchInterrupts();
  // Started paused when it starts later, so the first sound heard is the one at the start position.
  if (!player.Open(file, nullptr, start > 0)) {
    // The failing way out has to undo CatchInterrupts as well.
    ReleaseInterrupts();
    std::fprintf(stderr, "%s\n", player.LastError().c_str());
    return 1;
  }
  if (start > 0) {
    player.Seek(0, start);
    player.Resume();
  }
  // --duration counts real time from here, not file time: --start 90 --duration 10 ends after
  // about ten seconds on the clock, wherever the position is.
  const auto began = std::chrono::steady_clock::now();
  auto nextLine = began + std::chrono::seconds(1);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto now = std::chrono::steady_clock::now();
    if (ended || Interrupted()) break;
    if (duration > 0 && now - began >= std::chrono::duration<double>(duration)) break;
    if (now >= nextLine) {
      std::printf("%s\n", TimeLine(position, fileDuration).c_str());
      std::fflush(stdout);
      // Advances from the planned time and not from now: a line printed at 1.04 s leaves the next
      // one due at 2 s, so delays do not add up.
      nextLine += std::chrono::seconds(1);
    }
  }
  // Stopping comes before the last reading, so a position reported up to then is in the final
  // line.
  player.Stop(true);
  const std::int64_t last = position;
  ReleaseInterrupts();
  std::printf("%s\n", TimeLine(last, fileDuration).c_str());
  std::fflush(stdout);
  return 0;
}

// The closing true has main start SDL's sound before RunPlay and keep it until RunPlay returns.
const TCliCommandRegistration registration({
    "play",
    "play a media file with its sound, printing the position",
    kUsage,
    RunPlay,
    true,
});
}  // namespace
