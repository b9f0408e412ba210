#pragma once
// Where the preview player's pictures go. The player draws nothing itself: a display of the user interface (the
// main window's preview panel, the clip dialog's picture area) implements this interface and shows each 4:2:0
// picture scaled into the rectangle the player computed, with black around it. The player never includes the
// windowing toolkit; the desktop program implements the display with a widget, the tests with a recorder.
//
// The course of one file: Open calls Attach (the display may refuse: Open then fails with "Could not initialize SDL
// with ScreenHandle(%u): %s", Handle() and the reason) and, when the program left the player's ScreenWidth and
// ScreenHeight at 0, ClientSize; then the play thread calls SetMode with the size to draw in and ShowPicture for
// every picture (and for the waveform of a file without pictures); closing the file calls Detach.
//
// What the widget does with it: it copies each picture it is given (the planes are the player's), paints it
// scaled into the rectangle with black around it, and repaints from its copy whenever the toolkit asks (so a
// paused picture survives being covered). It reports a new size of its area with DisplayResized and, when it has
// no picture to paint, asks for one with DisplayExposed. A click on it gives it the keyboard focus.
//
// Threads: Attach, ClientSize and Handle are called on the thread that opens the file (the main thread);
// SetMode and ShowPicture on the player's play thread; Detach on the play thread, or on the thread that stops
// the player when a stop has to force the file closed. None of them may wait for the main thread: the main
// thread may itself be waiting for the player (Stop, Open), and it then runs only the calls handed over through
// RunInMainThread, not the toolkit's queued calls. The TPlayerDisplayEvents calls may come from any thread; they
// only queue a request for the play thread.
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

// A picture in planar YUV 4:2:0 (Y full size, U and V half size in both directions), studio range, BT.601.
// The planes are valid only during the call that hands them over; pitches may be negative (rows bottom up).
struct TDisplayPicture {
  const std::uint8_t* Planes[3] = {};  // Y, U (Cb), V (Cr)
  int Pitches[3] = {};
  int Width = 0;  // even
  int Height = 0;  // even
  std::int64_t Time = -1;  // presentation time in microseconds from the start of the file; -1 for the waveform
};

// A rectangle inside the display area, in pixels from its top-left corner.
struct TDisplayRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TDisplayRect&) const = default;
};

// What the display tells the player about its area. The player implements it; Attach hands it over, and after
// Detach the display must not call it any more.
class TPlayerDisplayEvents {
public:
  virtual ~TPlayerDisplayEvents() = default;
  // The area needs its picture again (it was uncovered or repainted); while paused the player shows the paused
  // picture once more.
  virtual void DisplayExposed() = 0;
  // The area got a new size in pixels: the player shows its pictures in that size from now on.
  virtual void DisplayResized(int width, int height) = 0;
};

class TPlayerDisplay {
public:
  virtual ~TPlayerDisplay() = default;
  // The player takes the display for a file. False with a reason in error when the display cannot be used.
  virtual bool Attach(TPlayerDisplayEvents* events, std::string& error) = 0;
  // The file was closed: forget the events object and show the area black.
  virtual void Detach() = 0;
  // A number that names the display in messages (a window id), 0 when there is none.
  virtual std::uint32_t Handle() const { return 0; }
  // The size of the area in pixels.
  virtual void ClientSize(int& width, int& height) const = 0;
  // The player draws into an area of this size from now on (the area's own size unless the program set another).
  // False when the display cannot take that size.
  virtual bool SetMode(int width, int height) = 0;
  // Shows the picture scaled into rect; the rest of the area is black.
  virtual void ShowPicture(const TDisplayPicture& picture, const TDisplayRect& rect) = 0;
};

// The rectangle a picture of the given size and sample aspect ratio takes in a display area: as high as the area,
// or as wide when that is too wide, centred, each side made even. aspectRatio > 0 forces that width/height ratio;
// aspectRatio < 0 fills the area.
TDisplayRect PictureRect(int displayWidth, int displayHeight, int pictureWidth, int pictureHeight,
                         AVRational sampleAspectRatio, float aspectRatio);
