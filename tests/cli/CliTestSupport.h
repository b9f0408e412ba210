#pragma once
// Running "brenlow-cli convert" as a user does, and reading what it wrote.
#include <string>
#include <vector>

struct TCliResult {
  int Status = -1;
  std::vector<std::string> Lines;  // standard output, a line each (the output paths)
  std::string Err;                 // standard error
};

// Runs "brenlow-cli convert ARGS" inside the folder dir. settingsDir holds Setup.ini and User.ini; empty: a
// fresh folder (so the catalogue's first profile is the default). program: another copy of brenlow-cli.
TCliResult RunConvert(const std::string& args, const std::string& dir, const std::string& settingsDir = "",
                      const std::string& program = "");

class TProfileCatalogue;
struct TMediaFacts;

// The catalogue of the program folder (built-in profiles only).
const TProfileCatalogue& ShippedCatalogue();
// The profile's index in the shipped catalogue (-1 when there is none of that name).
int ShippedProfileIndex(const std::string& name);

// What ffprobe should find in an output: the first video stream (none when video is empty; the codec tag is
// checked when given) and the first audio stream.
struct TExpectedStreams {
  std::string Video, Tag;
  int Width = 0, Height = 0;
  double Fps = 0;
  std::string Audio;
  int SampleRate = 0, Channels = 0;
};
void ExpectStreams(const TMediaFacts& facts, const TExpectedStreams& expected);

// The first picture of a file, its colour values averaged over a rectangle (left, top inclusive; right, bottom
// exclusive; in picture coordinates); -1 when no picture can be read.
struct TPictureMean {
  double Blue = -1, Green = -1, Red = -1;
  double Spread = -1;  // the difference of each pixel's largest and smallest channel, averaged: its colourfulness
  double Grey() const { return (Blue + Green + Red) / 3; }
};
TPictureMean FirstPictureMean(const std::string& file, int left, int top, int right, int bottom);
// The same over the whole picture; width and height receive its size.
TPictureMean FirstPictureMean(const std::string& file, int* width = nullptr, int* height = nullptr);
